// The window's own options (--scale, --fullscreen): declared by its row of
// the backend table, which is the program's, and read by the window module
// as these settings.
#pragma once

#include "host/options.h"

namespace host {

struct WindowSettings : BackendSettings {
  int scale = 0;  // 0: the largest that fits the desktop comfortably
  bool fullscreen = false;
};

// The window's options (window_options.cpp, built into the program).
const BackendOptions& WindowOptions();

// The window's settings in `options`.
inline const WindowSettings& WindowSettingsOf(const HostOptions& options) {
  return SettingsOf<WindowSettings>(options, "window");
}

}  // namespace host
