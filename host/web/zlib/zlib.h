// The web build's stand-in for the part of zlib that the console font
// reader uses: gzopen, gzdopen, gzread and gzclose on a file stored uncompressed,
// read as it is (which is what zlib's gzread does with such a file).
#pragma once

#include <cstdio>

using gzFile = std::FILE*;

inline gzFile gzopen(const char* path, const char* mode) {
  return std::fopen(path, mode);
}

inline gzFile gzdopen(int fd, const char* mode) {
  return fdopen(fd, mode);
}

inline int gzread(gzFile file, void* buffer, unsigned size) {
  const size_t got = std::fread(buffer, 1, size, file);
  return std::ferror(file) ? -1 : static_cast<int>(got);
}

inline int gzclose(gzFile file) {
  return std::fclose(file);
}
