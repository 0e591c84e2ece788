#include "platform/runtime.h"

#include <cstdio>
#include <string_view>

#include "platform/machine.h"

namespace platform {

void Halt(int code) {
  throw ProgramExit{code};
}

std::string RunErrorMessage(uint16_t code, Where where) {
  // A code address that stays the same from build to build: the segment
  // from the source file's name, the offset from the line.
  std::string_view file = where.file_name();
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %u at %04X:%04X.", code, hash & 0x0FFF,
                static_cast<unsigned>(where.line() & 0xFFFF));
  return text;
}

void RunError(uint16_t code, Where where) {
  TheMachine().console.WriteLine(RunErrorMessage(code, where));
  Halt(code);
}

}  // namespace platform
