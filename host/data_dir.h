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

}  // namespace host
