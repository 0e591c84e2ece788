#include "host/data_dir.h"

#include <system_error>

namespace host {

std::filesystem::path InstallRoot() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path().parent_path();
}

std::filesystem::path DataDir() {
  return InstallRoot() / "share" / "scaler-demos";
}

}  // namespace host
