// XMLLOAD and XMLELEMENT (not yet built: they load nothing).
#include "frame/context.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLLOAD(const char*, uint16_t*) {
  ensure_initialised();
  return 0;
}

QUILLMAR_API uint32_t QUILLMAR_CALL XMLELEMENT(const uint32_t*, uint8_t*) { return 0; }

}  // extern "C"
