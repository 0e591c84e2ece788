/*
 * Declares the terminal's command-line options as one table: each row pairs a flag and its help
 * with a parser that writes into the settings object or returns a refusal text, and a factory
 * makes that object with its defaults.
 */
#include "host/terminal/terminal_settings.h"

#include <charconv>
#include <string_view>

namespace host {

const BackendOptions& TerminalOptions() {
  static const BackendOptions kOptions{
      {
          {"--term-graphics", "symbols|sixel|kitty",
           "how a terminal draws pictures (default: what it says it can)",
           [](std::string_view value, BackendSettings& s) -> std::string {
             // The cast is unchecked, so `s` must be an object made by the factory at the end of
             // this table.
             TermGraphicsChoice& graphics = static_cast<TerminalSettings&>(s).graphics;
             // No value selects kDetect; it remains only when the option is not given.
             if (value == "symbols")
               graphics = TermGraphicsChoice::kSymbols;
             else if (value == "sixel")
               graphics = TermGraphicsChoice::kSixel;
             else if (value == "kitty")
               graphics = TermGraphicsChoice::kKitty;
             else
               return "use symbols, sixel or kitty";
             return {};
           }},
          {"--term-size", "COLSxROWS",
           "draw on at most COLS x ROWS cells of the terminal, at its top left",
           [](std::string_view value, BackendSettings& s) -> std::string {
             auto& settings = static_cast<TerminalSettings&>(s);
             const size_t x = value.find('x');
             int cols = 0, rows = 0;
             const auto number = [](std::string_view digits, int& n) {
               const auto [end, error] =
                   std::from_chars(digits.data(), digits.data() + digits.size(), n);
               // The end check refuses trailing characters: "80x25x3" splits at the first x, and
               // "25x3" stops early. Empty or overflowing digits set `error`.
               return error == std::errc() && end == digits.data() + digits.size() && n >= 1 &&
                      n <= 65535;
             };
             // Without the npos test "80" would pass as 80x80, since npos + 1 wraps to 0.
             if (x == std::string_view::npos || !number(value.substr(0, x), cols) ||
                 !number(value.substr(x + 1), rows))
               return "use COLSxROWS, each 1 to 65535 (80x25)";
             // Stored only once both numbers have passed, so a refused value changes neither
             // limit.
             settings.max_cols = cols;
             settings.max_rows = rows;
             return {};
           }},
      },
      []() -> std::shared_ptr<BackendSettings> { return std::make_shared<TerminalSettings>(); },
  };
  return kOptions;
}

}  // namespace host
