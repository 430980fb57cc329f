// The program's modules: shared objects of the layer that the program loads
// when it first needs them (see platform/modules/CMakeLists.txt). They lie
// in a folder found from the program's own path, so that the build tree and
// an installed tree work alike.
#pragma once

#include <string>

namespace p2ptoolkit::platform {

// <folder of the running program>/<the modules' folder relative to it>.
std::string moduleFolder();

// Loads module `name` of moduleFolder() with every symbol bound at once;
// loading it again gives the same handle. Null on failure, and `error` says why.
void* openModule(const std::string& name, std::string& error);

// The function `entry` of module `name` (`what` names the module for the
// user, as in "the desktop module"), the module loaded by openModule. When
// the module cannot be loaded or lacks the entry: null, after one line on
// standard error that names the module, the file tried and why.
void* moduleEntry(const char* what, const std::string& name, const char* entry);

}  // namespace p2ptoolkit::platform
