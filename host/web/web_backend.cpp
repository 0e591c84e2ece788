#include "host/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "host/interrupt.h"
#include "host/keys/host_keys.h"
#include "host/text/console_font.h"
#include "host/text/text_screen.h"
#include "host/view/screen_picture.h"
#include "platform/screen.h"
#include "platform/vga.h"

namespace host {
namespace {

// clang-format off
EM_JS(int, WebTestMode, (), { return Module.web.testMode ? 1 : 0; });

// Shows `rgba` (width x height, 4 bytes a pixel). In text mode the page
// blinks the cursor itself: rows 14 and 15 of the cell at `cursor` (row <<
// 8 | column, -1 for none) in `cursor_rgb`. For the tests' record, a new
// frame also carries its number, its clock and, in text mode, the screen's
// rows as a capture writes them.
EM_JS(void, WebShow, (const uint8_t* rgba, int width, int height, int cursor, int cursor_rgb,
                      int number, double clock_ms, const char* text, int text_length), {
  Module.web.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height,
                  cursor < 0 ? null : {row: cursor >> 8, column: cursor & 255, rgb: cursor_rgb},
                  number, clock_ms, text ? HEAPU8.slice(text, text + text_length) : null);
});

// The next key press the page has seen: its KeyboardEvent.code into `code`
// and the modifiers as the result (bit 0 Shift, 1 Ctrl, 2 Alt, 3 CapsLock,
// 4 NumLock); -1 when there is none.
EM_JS(int, WebTakeKey, (char* code, int size), {
  const key = Module.web.takeKey();
  if (!key) return -1;
  stringToUTF8(key.code, code, size);
  return key.mods;
});

EM_JS(void, WebToggleFullscreen, (), { Module.web.toggleFullscreen(); });

// The page asks the program to stop (a new run, the page going away).
EM_JS(int, WebStopRequested, (), { return Module.web.stopRequested ? 1 : 0; });

EM_JS(void, WebConsoleLine, (const char* text, int length), {
  Module.web.consoleLine(UTF8ToString(text, length));
});

// Gives the browser its turn for `ms` milliseconds (0: just one turn); a key
// press ends the wait early when `wake_on_key` is set.
EM_ASYNC_JS(void, WebSleep, (double ms, int wake_on_key), {
  await Module.web.sleep(ms, wake_on_key !== 0);
});
// clang-format on

// The longest single wait. A key and the page's stop request end a wait
// early, so it need not be short: each wake-up costs the browser a turn.
constexpr HostClock::duration kLongestWait = std::chrono::milliseconds(1000);
// The longest stretch without giving the browser a turn, when nothing paces.
constexpr HostClock::duration kLongestRun = std::chrono::milliseconds(16);

double Milliseconds(HostClock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text screen's rows as a capture writes them: code page 437 bytes, a
// zero byte as a blank, trailing blanks removed, one LF after each row.
std::string TextRows(const platform::Screen& screen) {
  std::string rows;
  for (int r = 0; r < platform::kTextRows; ++r) {
    std::string row;
    for (int c = 0; c < platform::kTextColumns; ++c) {
      const uint8_t ch = screen.text[static_cast<size_t>(2 * (r * platform::kTextColumns + c))];
      row += ch == 0 ? ' ' : static_cast<char>(ch);
    }
    row.erase(row.find_last_not_of(' ') + 1);
    rows += row;
    rows += '\n';
  }
  return rows;
}

class WebBackend final : public Backend {
 public:
  WebBackend(const HostOptions& options, bool test)
      : test_(test),
        refresh_(options.fps > 0 ? std::chrono::duration_cast<HostClock::duration>(
                                       std::chrono::duration<double>(1.0 / options.fps))
                                 : HostClock::duration::zero()),
        last_turn_(HostClock::now()) {
    Draw(nullptr);
  }

  void OnFrame(const Frame& frame) override {
    *shown_ = frame.screen;
    Pace();
    Draw(&frame);
  }

  void OnShownAgain(const Frame&) override { Pace(); }

  // The test's virtual clock paces nothing; the browser still gets its turns.
  bool real_time() const override { return !test_; }
  // Under test the page's script is the only keyboard, as headless.
  bool has_keyboard() const override { return !test_; }

  void Poll(std::vector<TypedKey>& typed) override {
    TakeKeys(typed);
    if (test_ || refresh_ == HostClock::duration::zero()) GiveTurn();
  }

  void Wait(HostTime until, std::vector<TypedKey>& typed) override {
    TakeKeys(typed);
    if (!typed.empty() || InterruptRequested()) return;
    const HostTime now = HostClock::now();
    if (now >= until) return;
    WebSleep(Milliseconds(std::min(until - now, kLongestWait)), 1);
    last_turn_ = HostClock::now();
    TakeKeys(typed);
  }

  void ConsoleLine(std::string_view line) override {
    std::string text;
    for (char c : line) {
      const auto byte = static_cast<uint8_t>(c);
      AppendUtf8(text, byte >= 0x20 && byte < 0x7F ? byte : Cp437ToUnicode(byte));
    }
    WebConsoleLine(text.data(), static_cast<int>(text.size()));
  }

 private:
  // A shown screen stays for one refresh: wait out what is left of it.
  void Pace() {
    if (test_ || refresh_ == HostClock::duration::zero()) {
      GiveTurn();
      return;
    }
    const HostTime due = last_shown_ + refresh_;
    for (HostTime now = HostClock::now(); now < due; now = HostClock::now())
      WebSleep(Milliseconds(due - now), 0);
    // Keep the cadence when on time; start afresh after a longer pause.
    const HostTime now = HostClock::now();
    last_shown_ = now - due < refresh_ ? due : now;
    last_turn_ = now;
  }

  // Lets the browser draw and deliver events once the program has run for
  // a while without waiting.
  void GiveTurn() {
    if (HostClock::now() - last_turn_ < kLongestRun) return;
    WebSleep(0, 0);
    last_turn_ = HostClock::now();
  }

  void TakeKeys(std::vector<TypedKey>& typed) {
    if (WebStopRequested()) RequestInterrupt();
    char code[32];
    for (int mods; (mods = WebTakeKey(code, sizeof code)) >= 0;) {
      const HostModifiers held{(mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0,
                               (mods & 16) != 0};
      const HostKey key = MapKeyCode(code, held);
      switch (key.action) {
        case HostAction::kType:
          typed.push_back({TypedKey::Kind::kKey, key.word});
          break;
        case HostAction::kCtrlBreak:
          typed.push_back({TypedKey::Kind::kCtrlBreak, 0});
          break;
        case HostAction::kToggleFullscreen:  // Alt+Enter; the page takes F11 itself
          WebToggleFullscreen();
          break;
        case HostAction::kNone:
        case HostAction::kScreenshot:  // F12 stays the browser's
          break;
      }
    }
  }

  void Draw(const Frame* frame) {
    DrawPicture(*shown_, false, picture_);
    rgba_.resize(picture_.pixels.size() * 4);
    uint8_t* out = rgba_.data();
    for (uint32_t argb : picture_.pixels) {
      *out++ = static_cast<uint8_t>(argb >> 16);
      *out++ = static_cast<uint8_t>(argb >> 8);
      *out++ = static_cast<uint8_t>(argb);
      *out++ = 0xFF;
    }
    int cursor = -1, cursor_rgb = 0;
    const int row = shown_->cursor_row, col = shown_->cursor_col;
    if (!shown_->graphics() && row >= 0 && row < platform::kTextRows && col >= 0 &&
        col < platform::kTextColumns) {
      const uint8_t attribute =
          shown_->text[static_cast<size_t>(2 * (row * platform::kTextColumns + col) + 1)];
      const uint8_t* rgb = &TextPalette()[static_cast<size_t>(3 * (attribute & 0x0F))];
      cursor = row << 8 | col;
      cursor_rgb = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    }
    std::string text;
    if (frame && !shown_->graphics()) text = TextRows(*shown_);
    WebShow(rgba_.data(), picture_.size.width, picture_.size.height, cursor, cursor_rgb,
            frame ? frame->number : 0, frame ? static_cast<double>(frame->clock_ms) : 0.0,
            text.empty() ? nullptr : text.data(), static_cast<int>(text.size()));
  }

  bool test_;
  HostClock::duration refresh_;
  HostTime last_shown_{};
  HostTime last_turn_;
  std::unique_ptr<platform::Screen> shown_ = std::make_unique<platform::Screen>();
  Picture picture_;
  std::vector<uint8_t> rgba_;
};

}  // namespace

std::unique_ptr<Backend> OpenWebBackend(const HostOptions& options) {
  return std::make_unique<WebBackend>(options, WebTestMode() != 0);
}

}  // namespace host
