// Where the programs find what ships with them: drive C: and its pictures,
// the console font. It lies beside the executable's folder, as
// ../share/scaler-demos, both when installed (bin/ and share/) and in the
// build tree (demos/ and share/), so no build path is compiled in.
#pragma once

#include <filesystem>

namespace host {

// The folder above the running executable's: the install prefix, or the
// build tree. Empty when it cannot be found.
std::filesystem::path InstallRoot();

// The folder `share/scaler-demos` next to the running executable's folder.
std::filesystem::path DataDir();

// The user's own data: $XDG_DATA_HOME/scaler-demos, or, where that is not
// set to an absolute path, ~/.local/share/scaler-demos. Empty when there is
// no home folder to be found.
std::filesystem::path UserDataDir();

}  // namespace host
