// Taking "/"-separated paths apart and putting them together, as text only
// (nothing is looked up on the disk).
#pragma once

#include <string>

namespace p2ptoolkit {

// The folder part of `path`: what comes before its last '/' ("/" when that
// is the first character, "." when it has none).
std::string folderOf(const std::string& path);

// The name part of `path`: what comes after its last '/' (all of it when it
// has none).
std::string nameOf(const std::string& path);

// `folder` + "/" + `name`, without doubling a '/' that ends `folder`. An empty
// folder gives `name` as it is.
std::string joinPath(const std::string& folder, const std::string& name);

}  // namespace p2ptoolkit
