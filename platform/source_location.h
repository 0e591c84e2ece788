// Where: the place in the source that a run-time error is raised from, as a
// default argument `Where where = Where::current()` records it at the call.
// It is std::source_location where the standard library provides it, and
// otherwise the same made from the compiler's __builtin_FILE and
// __builtin_LINE (clang 14 with libstdc++, which the fuzzing build uses).
#pragma once

#include <cstdint>
#include <version>

#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace platform {

#if defined(__cpp_lib_source_location)
using Where = std::source_location;
#else
class Where {
 public:
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 uint_least32_t line = __builtin_LINE()) noexcept {
    Where where;
    where.file_ = file;
    where.line_ = line;
    return where;
  }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr uint_least32_t line() const noexcept { return line_; }

 private:
  const char* file_ = "";
  uint_least32_t line_ = 0;
};
#endif

}  // namespace platform
