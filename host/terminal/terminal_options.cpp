#include "host/terminal/terminal_settings.h"

namespace host {

const BackendOptions& TerminalOptions() {
  static const BackendOptions kOptions{
      {
          {"--term-graphics", "symbols|sixel|kitty",
           "how a terminal draws pictures (default: what it says it can)",
           [](std::string_view value, BackendSettings& s) -> std::string {
             TermGraphicsChoice& graphics = static_cast<TerminalSettings&>(s).graphics;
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
      },
      []() -> std::shared_ptr<BackendSettings> { return std::make_shared<TerminalSettings>(); },
  };
  return kOptions;
}

}  // namespace host
