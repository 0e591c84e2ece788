// scaler_module_digest MODULE: writes the digest of a module's contents into
// it, once it is linked (cmake/scaler_module.cmake; host/module_file.h).
#include <cstdio>

#include "host/exit_codes.h"
#include "host/module_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: scaler_module_digest MODULE\n", stderr);
    return host::ToInt(host::ExitCode::kUsage);
  }
  try {
    host::WriteModuleDigest(argv[1]);
    return host::ToInt(host::ExitCode::kOk);
  } catch (const scaler::Error& e) {
    std::fprintf(stderr, "scaler_module_digest: %s\n", e.what());
    return host::ToInt(host::ExitCode::kFailure);
  }
}
