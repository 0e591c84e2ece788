/*
 * Joins what the build says of a program with the program's own declaration, and hands both to
 * RunHosted, whose result becomes the exit code.
 */
#include "main/program_main.h"

#include <filesystem>

#include "MCGA/MCGA.h"
#include "host/data_dir.h"
#include "host/launcher.h"
#include "host/module_dirs.h"
#include "platform/program.h"

namespace {

// MCGA's globals are cleared first, then the program's own if it declares a function for them.
void ZeroGlobals() {
  MCGA_ZeroGlobals();
  if (platform::kDeclaredBy_SCALER_PROGRAM.zero_globals)
    platform::kDeclaredBy_SCALER_PROGRAM.zero_globals();
}

// A field given and not empty: one left out of the braces is null.
bool Given(const char* text) {
  return text && *text;
}

// Makes an empty string and an omitted field look the same to the host: null.
const char* OrNull(const char* text) {
  return Given(text) ? text : nullptr;
}

}  // namespace

int ProgramMain(int argc, char** argv, const ProgramPlace& place) {
  if (Given(place.module_dir)) host::SetPackageModuleDir(place.module_dir);
  const host::ProgramInfo info{platform::kDeclaredBy_SCALER_PROGRAM.name, OrNull(place.picture),
                               OrNull(place.summary), OrNull(place.keys), OrNull(place.manual)};
  const platform::Program program{ZeroGlobals, MCGA_StartUp,
                                  platform::kDeclaredBy_SCALER_PROGRAM.main_sequence};
  // A share of "plasma" gives share/plasma/C under the install root; none gives an empty path.
  const std::filesystem::path shipped = Given(place.share)
                                            ? host::InstallRoot() / "share" / place.share / "C"
                                            : std::filesystem::path();
  return host::RunHosted(argc, argv, info, program, shipped);
}
