// Seed corpora for the fuzz targets: each target makes its own seeds when
// run as `TARGET --make-seeds DIR`, so the corpus is built from the code it
// exercises and nothing binary is kept in the repository.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;
// File name (without folder) and contents.
using Seeds = std::vector<std::pair<std::string, Bytes>>;

Bytes ToBytes(const std::string& text);

// Writes the seeds into `dir` (created if missing); 0 on success.
int WriteSeeds(const char* dir, const Seeds& seeds);

// From LLVMFuzzerInitialize: with `--make-seeds DIR` among the arguments,
// writes make() into DIR and exits with its status.
void MakeSeedsIfAsked(int argc, char** argv, Seeds (*make)());

}  // namespace fuzz
