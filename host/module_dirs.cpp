/*
 * The search list is rebuilt on every call from the install root and one process-wide package
 * folder, so SetPackageModuleDir affects only lookups made after it.
 */
#include "host/module_dirs.h"

#include <string>
#include <system_error>

#include "host/data_dir.h"

namespace host {
namespace {

std::filesystem::path& PackageModuleDir() {
  static std::filesystem::path dir;
  return dir;
}

}  // namespace

std::vector<std::filesystem::path> ModuleDirs() {
  std::vector<std::filesystem::path> dirs;
  if (const std::filesystem::path root = InstallRoot(); !root.empty())
    dirs.push_back(root / "lib" / "scaler-demos");
  // Equal paths are listed once, so a program run from the package's own tree does not search that
  // folder twice.
  if (!PackageModuleDir().empty() && (dirs.empty() || dirs.front() != PackageModuleDir()))
    dirs.push_back(PackageModuleDir());
  return dirs;
}

void SetPackageModuleDir(std::filesystem::path dir) {
  PackageModuleDir() = std::move(dir);
}

std::filesystem::path FindModuleFile(const std::string& file) {
  const std::vector<std::filesystem::path> dirs = ModuleDirs();
  for (const std::filesystem::path& dir : dirs) {
    std::error_code ec;
    // With `ec`, a folder that is missing or unreadable counts as no match instead of throwing.
    if (std::filesystem::is_regular_file(dir / file, ec)) return dir / file;
  }
  return dirs.empty() ? std::filesystem::path() : dirs.back() / file;
}

}  // namespace host
