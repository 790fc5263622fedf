// Names, attributes and data (not yet built: nothing is found).
#include "frame/context.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENTNAME(uint32_t, uint32_t, char*) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETATTRIB(uint32_t, uint32_t, const char*) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELTDATA(uint32_t, uint32_t, const char*) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETNEXTELTDATA(uint32_t) { return 0; }

}  // extern "C"
