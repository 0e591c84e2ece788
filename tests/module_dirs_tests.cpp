// Where a module is looked for: beside the program's folder first (the
// demos'), then in the package a program of its own was built against;
// when neither holds it, the package's place, which the message names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/data_dir.h"
#include "host/module_dirs.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

namespace fs = std::filesystem;

TEST(ModuleDirs, BesideTheProgramThenThePackage) {
  // This test's own folder lies in the build tree, beside its modules.
  const fs::path beside = host::InstallRoot() / "lib" / "scaler-demos";
  std::string built;  // a module of this build
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(beside, ec))
    if (entry.path().extension() == ".so") built = entry.path().filename().string();
  if (built.empty()) SCALER_SKIP() << "no module is built";
  testing_support::TempDir package;
  for (const std::string& file : {built, std::string("libscaler-own.so")})
    std::ofstream(package / file) << "";
  struct Case {
    bool package_named;
    std::string file;
    fs::path found;
  } cases[] = {
      {true, built, beside / built},
      {true, "libscaler-own.so", package / "libscaler-own.so"},
      {true, "libscaler-none.so", package / "libscaler-none.so"},
      {false, "libscaler-own.so", beside / "libscaler-own.so"},
  };
  for (const Case& c : cases) {
    host::SetPackageModuleDir(c.package_named ? package.path() : fs::path());
    EXPECT_EQ(host::FindModuleFile(c.file), c.found) << c.file;
  }
  host::SetPackageModuleDir({});
}

}  // namespace
