#include "toolkit/libs/xmlrpc/servermethod.h"

namespace p2ptoolkit::xmlrpc {

ServerMethod::~ServerMethod() = default;

}  // namespace p2ptoolkit::xmlrpc
