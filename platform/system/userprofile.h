// Where the user's files go, and who the user is: the profile folder (the
// home folder), the temporary folder and the login name.
#pragma once

#include <string>

namespace p2ptoolkit::platform {

// The user's profile folder: $HOME when it is set and not empty, else the
// home folder of the password database's entry for the effective user.
// Trailing '/' are dropped (the root folder stays "/"). False, with `folder`
// emptied, when neither gives one.
bool userProfileFolder(std::string& folder);

// The user's data folder: $XDG_DATA_HOME when it is set to an absolute path,
// else ".local/share" in the profile folder. False, with `folder` emptied,
// when there is no profile folder either.
bool userDataFolder(std::string& folder);

// The client's own folder in the user's data folder ("korvelconnect"),
// made with every missing level on its way, each 0700 (an existing level is
// left as it is). False, with `folder` emptied, when it cannot be made.
bool clientDataFolder(std::string& folder);

// Makes `path` and each missing folder above it, 0700 each; true when `path`
// is a folder afterwards.
bool makePrivateFolders(const std::string& path);

// The folder for temporary files: $TMPDIR when it is set and not empty, else
// "/tmp"; trailing '/' are dropped (the root folder stays "/").
std::string tempFolder();

// The login name of the effective user from the password database, as UTF-8;
// empty when it cannot be had.
std::string userName();

}  // namespace p2ptoolkit::platform
