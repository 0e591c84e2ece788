// Arrays with the index range of the language the programs were written in:
// PArray<T, 1, 320> is indexed 1 to 320, PArray<T, 0, 199> 0 to 199. The
// elements lie one after the other with nothing else in the object, so an
// array can be laid over a block of the emulated PC's memory.
#pragma once

#include <cstddef>

namespace platform {

template <class T, int Lo, int Hi>
struct PArray {
  static_assert(Hi >= Lo);
  static constexpr int kLow = Lo;
  static constexpr int kHigh = Hi;
  static constexpr std::size_t kCount = static_cast<std::size_t>(Hi - Lo + 1);

  T element[kCount];

  constexpr T& operator[](int i) { return element[i - Lo]; }
  constexpr const T& operator[](int i) const { return element[i - Lo]; }
};

}  // namespace platform
