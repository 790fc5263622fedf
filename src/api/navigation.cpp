// Element navigation (not yet built: nothing is found).
#include "frame/context.h"
#include "quillmar.h"

using namespace qm;

extern "C" {

QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETELEMENT(uint32_t, uint32_t, const char*) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLGETCHILD(uint32_t, uint32_t, const char*) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLCHILDELEMENT(uint32_t, uint32_t) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLNEXTELEMENT(uint32_t, uint32_t) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDIT(uint32_t) { return 0; }
QUILLMAR_API uint32_t QUILLMAR_CALL XMLFINDITNONAME(uint32_t) { return 0; }

}  // extern "C"
