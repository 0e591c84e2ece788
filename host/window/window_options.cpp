/*
 * Builds, once, the table of the window's command-line options, whose handlers write into the
 * WindowSettings that the table's own factory makes.
 */
#include "host/window/window_settings.h"

namespace host {
namespace {

WindowSettings& Of(BackendSettings& settings) {
  // The cast is unchecked, so `settings` must come from the factory in WindowOptions.
  return static_cast<WindowSettings&>(settings);
}

}  // namespace

const BackendOptions& WindowOptions() {
  static const BackendOptions kOptions{
      {
          {"--scale", "N", "the window's starting size, N times 320x240",
           [](std::string_view value, BackendSettings& s) -> std::string {
             // An empty result means the value was taken; 2 asks for 640x480.
             return ParseNumber(value, Of(s).scale, 1, 16) ? "" : "use 1 to 16";
           }},
          {"--fullscreen", nullptr, "start in full screen",
           [](std::string_view, BackendSettings& s) {
             Of(s).fullscreen = true;
             return std::string();
           }},
      },
      []() -> std::shared_ptr<BackendSettings> { return std::make_shared<WindowSettings>(); },
  };
  return kOptions;
}

}  // namespace host
