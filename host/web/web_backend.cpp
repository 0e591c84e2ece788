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
#include "host/view/screen_picture.h"
#include "platform/screen.h"
#include "platform/vga.h"

namespace host {
namespace {

// clang-format off
EM_JS(int, WebTestMode, (), { return Module.web.testMode ? 1 : 0; });

// Shows `rgba` (width x height, 4 bytes a pixel). For the tests' record, a
// new frame also carries its number, its clock and, in text mode, the
// screen's rows as a capture writes them.
EM_JS(void, WebShow, (const uint8_t* rgba, int width, int height, int number, double clock_ms,
                      const char* text, int text_length), {
  Module.web.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, number,
                  clock_ms, text ? HEAPU8.slice(text, text + text_length) : null);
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

// The text cursor is on for 16 VGA frames, then off for 16.
constexpr HostClock::duration kBlinkPhase = std::chrono::microseconds(16 * 1000000 / 70);
// The longest single wait, so that a stop request is noticed promptly.
constexpr HostClock::duration kLongestWait = std::chrono::milliseconds(50);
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
        start_(HostClock::now()),
        last_turn_(start_) {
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
    Blink();
  }

  void Wait(HostTime until, std::vector<TypedKey>& typed) override {
    TakeKeys(typed);
    if (!typed.empty() || InterruptRequested()) return;
    const HostTime now = HostClock::now();
    if (now >= until) return;
    HostClock::duration wait = std::min(until - now, kLongestWait);
    if (!shown_->graphics()) wait = std::min(wait, kBlinkPhase - (now - start_) % kBlinkPhase);
    WebSleep(Milliseconds(wait), 1);
    last_turn_ = HostClock::now();
    TakeKeys(typed);
    Blink();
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

  bool CursorOn() const { return test_ || (HostClock::now() - start_) / kBlinkPhase % 2 == 0; }

  void Blink() {
    if (!shown_->graphics() && CursorOn() != cursor_on_) Draw(nullptr);
  }

  void Draw(const Frame* frame) {
    cursor_on_ = CursorOn();
    DrawPicture(*shown_, cursor_on_, picture_);
    rgba_.resize(picture_.pixels.size() * 4);
    uint8_t* out = rgba_.data();
    for (uint32_t argb : picture_.pixels) {
      *out++ = static_cast<uint8_t>(argb >> 16);
      *out++ = static_cast<uint8_t>(argb >> 8);
      *out++ = static_cast<uint8_t>(argb);
      *out++ = 0xFF;
    }
    std::string text;
    if (frame && !shown_->graphics()) text = TextRows(*shown_);
    WebShow(rgba_.data(), picture_.size.width, picture_.size.height, frame ? frame->number : 0,
            frame ? static_cast<double>(frame->clock_ms) : 0.0,
            text.empty() ? nullptr : text.data(), static_cast<int>(text.size()));
  }

  bool test_;
  HostClock::duration refresh_;
  HostTime start_;
  HostTime last_shown_{};
  HostTime last_turn_;
  std::unique_ptr<platform::Screen> shown_ = std::make_unique<platform::Screen>();
  Picture picture_;
  std::vector<uint8_t> rgba_;
  bool cursor_on_ = false;
};

}  // namespace

std::unique_ptr<Backend> OpenWebBackend(const HostOptions& options, std::string&) {
  return std::make_unique<WebBackend>(options, WebTestMode() != 0);
}

}  // namespace host
