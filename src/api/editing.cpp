// Tree editing (not yet built: nothing is added or removed).
#include "frame/context.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDATTRIBUTE(uint32_t, uint32_t, uint32_t, const char*, const void*) {
  return 0;
}
QUILLMAR_API uint32_t QUILLMAR_CALL XMLADDCHILDELMNT(uint32_t, uint32_t, uint8_t, uint32_t, const char*,
                                                     const void*) {
  return 0;
}
QUILLMAR_API uint32_t QUILLMAR_CALL XMLINSCHILDELMNT(uint32_t, uint32_t, uint8_t, uint32_t, const char*,
                                                     const void*) {
  return 0;
}
QUILLMAR_API uint32_t QUILLMAR_CALL XMLDELELEMENTS(uint32_t, uint32_t, const char*) { return 0; }

}  // extern "C"
