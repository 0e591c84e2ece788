// Where the programs look for their modules (module_loader.h), in order:
// lib/scaler-demos beside the program's folder (the demos, installed or in
// the build tree), then the module folder of the installed package a
// program of its own was built against, which its main() names.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace host {

std::vector<std::filesystem::path> ModuleDirs();

// The package's module folder; empty: none.
void SetPackageModuleDir(std::filesystem::path dir);

// The first of ModuleDirs() that holds `file`, or the last folder when none
// does (the package's, where a program of its own expects it), so that a
// message names where it was looked for; empty when there is no folder.
std::filesystem::path FindModuleFile(const std::string& file);

}  // namespace host
