// The shipped libraries' fault injection: nothing can arm it.
#include "platform/faults.h"

namespace qm {

bool fault_hit(Fault) { return false; }

}  // namespace qm
