/*
 * Writes one console line to stdout and flushes it, so nothing waits buffered.
 */
#include "host/backend.h"

#include <cstdio>

namespace host {

void Backend::ConsoleLine(std::string_view line) {
  if (!line.empty()) std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace host
