#include "host/data_dir.h"

#include <system_error>

namespace host {

std::filesystem::path DataDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "share/scaler-demos";
  return exe.parent_path().parent_path() / "share" / "scaler-demos";
}

}  // namespace host
