// The PCX fuzzer's seed corpus: well-formed pictures, files cut short,
// count-0 runs at the end, runs across the end of the surface, random
// bytes, and the sizes at which the loader's rules change (0 to 70000).
#pragma once

namespace pcx_fuzz {

// Writes the seeds into `dir` (created if missing); 0 on success.
int MakeSeeds(const char* dir);

}  // namespace pcx_fuzz
