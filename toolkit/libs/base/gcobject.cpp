#include "toolkit/libs/base/gcobject.h"

#include "toolkit/libs/base/exception.h"

namespace p2ptoolkit::gc {

void throwNullException() { P2P_THROW(NullException); }

}  // namespace p2ptoolkit::gc
