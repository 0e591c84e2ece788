// The terminal's own options (--term-graphics, --term-size): declared by its row of the
// backend table, which is the program's, and read by the terminal module as
// these settings.
#pragma once

#include "host/options.h"

namespace host {

// How the terminal draws mode 13h.
enum class TermGraphicsChoice { kDetect, kSymbols, kSixel, kKitty };

struct TerminalSettings : BackendSettings {
  TermGraphicsChoice graphics = TermGraphicsChoice::kDetect;
  // The most of the terminal drawn on, cells; 0 for all of it.
  int max_cols = 0, max_rows = 0;
};

// The terminal's options (terminal_options.cpp, built into the program).
const BackendOptions& TerminalOptions();

// The terminal's settings in `options`.
inline const TerminalSettings& TerminalSettingsOf(const HostOptions& options) {
  return SettingsOf<TerminalSettings>(options, "terminal");
}

}  // namespace host
