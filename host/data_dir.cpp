/*
 * Derives the data folders at run time, the shipped one from the path of the running executable,
 * the user's from the environment. A failed lookup gives an empty path, not an exception.
 */
#include "host/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace host {

std::filesystem::path InstallRoot() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Drops the file name, then its folder: /opt/x/bin/prog gives /opt/x.
  return exe.parent_path().parent_path();
}

std::filesystem::path DataDir() {
  return InstallRoot() / "share" / "scaler-demos";
}

std::filesystem::path UserDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "scaler-demos";
  const char* home = std::getenv("HOME");
  // Without HOME, the password entry of the effective user decides.
  if (!home || home[0] == '\0') {
    const passwd* user = ::getpwuid(::geteuid());
    home = user ? user->pw_dir : nullptr;
  }
  if (!home || home[0] == '\0') return {};
  return std::filesystem::path(home) / ".local" / "share" / "scaler-demos";
}

}  // namespace host
