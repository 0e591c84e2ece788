// Under LeakSanitizer, allocations that the system's libraries make while
// SDL starts them (D-Bus, the X and OpenGL drivers) are not counted as
// leaks: those libraries keep them to the end, and SDL unloads some of them
// before the leak check runs, so they would be reported as this program's.
// Elsewhere SystemAllocations does nothing.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCALER_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCALER_LSAN 1
#endif
#endif

#ifdef SCALER_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace host {

// Allocations of this thread while one exists are not leaks.
struct SystemAllocations {
#ifdef SCALER_LSAN
  SystemAllocations() {
    __lsan_disable();
  }
  ~SystemAllocations() {
    __lsan_enable();
  }
  SystemAllocations(const SystemAllocations&) = delete;
  SystemAllocations& operator=(const SystemAllocations&) = delete;
#endif
};

}  // namespace host
