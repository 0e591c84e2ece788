/*
 * Turns named byte strings into the files of a starting corpus. MakeSeedsIfAsked scans the
 * arguments, calls make() only once the flag is found, and ends the process with the status of
 * WriteSeeds, so no fuzzing follows such a run.
 */
#include "tests/fuzz/seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fuzz {

Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

int WriteSeeds(const char* dir, const Seeds& seeds) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  for (const auto& [name, bytes] : seeds) {
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An empty seed writes nothing: fwrite must not be given its null data.
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%zu seeds in %s\n", seeds.size(), dir);
  return 0;
}

void MakeSeedsIfAsked(int argc, char** argv, Seeds (*make)()) {
  // The bound i + 1 < argc leaves out a flag that stands last, with no folder after it.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--make-seeds") == 0) std::exit(WriteSeeds(argv[i + 1], make()));
}

}  // namespace fuzz
