// The window backend: one SDL2 window, made at start-up in text mode. Each
// new frame is shown at most --fps times a second (OnFrame waits out the
// rest of a refresh, handling events); while the program waits (a key read,
// a timer wait) the window blocks in SDL's event wait, redraws when exposed
// or resized and blinks the text cursor. Keys go into the BIOS buffer as a
// PC keyboard types them (sdl_key_codes.h, host_keys.h); F11/Alt+Enter and
// F12 stay with the host. Closing the window ends the program as an
// interrupt does: "^C", kBreak; so does the window destroyed from outside or the
// display going away (window_x11.h).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "host/view/screen_picture.h"
#include "host/view/view_geometry.h"
#include "host/window/sdl_key_codes.h"
#include "host/window/window_backend.h"
#include "host/window/window_presenter.h"
#include "host/window/window_screenshot.h"
#include "host/window/window_settings.h"
#include "host/window/window_system_allocations.h"
#include "host/window/window_x11.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The text cursor is on for 16 VGA frames, then off for 16.
constexpr Clock::duration kBlinkPhase = std::chrono::microseconds(16 * 1000000 / 70);
// The longest single wait for events, so that an interrupt is noticed
// promptly: SIGINT only sets a flag, and need not wake SDL's wait.
constexpr Clock::duration kLongestWait = std::chrono::milliseconds(50);

const char* ProgramName() {
#ifdef __GLIBC__
  return program_invocation_short_name;
#else
  return "scaler";
#endif
}

// The title bar names the program and the keys the window keeps for itself.
std::string WindowTitle() {
  return std::string(ProgramName()) + " - F11: full screen, F12: screenshot";
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// The video drivers to try: the user's choice, or those of the displays
// named in the environment. Left to itself SDL would fall back to an
// invisible off-screen window where no display can be opened.
std::string VideoDrivers() {
  if (const char* chosen = Env("SDL_VIDEODRIVER")) return chosen;
  std::string drivers;
  if (Env("DISPLAY")) drivers = "x11";
  if (Env("WAYLAND_DISPLAY")) drivers += drivers.empty() ? "wayland" : ",wayland";
  return drivers;
}

HostModifiers Modifiers(uint16_t mod) {
  return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0,
          (mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0};
}

class WindowBackend final : public Backend {
 public:
  WindowBackend(SDL_Window* window, std::unique_ptr<Presenter> presenter,
                const HostOptions& options)
      : window_(window),
        presenter_(std::move(presenter)),
        aspect_(!options.no_aspect),
        refresh_(options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(1.0 / options.fps))
                                 : Clock::duration::zero()),
        start_(Clock::now()) {
    if (WindowSettingsOf(options).fullscreen && X11WithoutWindowManager()) {
      // Asked of SDL, full screen stays a wish; cover the screen instead.
      SDL_SetWindowFullscreen(window_, 0);
      CoverTheScreen();
    }
    SDL_ShowCursor(WindowSettingsOf(options).fullscreen ? SDL_DISABLE : SDL_ENABLE);
    Draw();
  }

  // The window closes here, with the program; SDL itself is left to the
  // end of the process. SDL 2 on X11 wakes its event wait by sending the
  // window an event over a second connection; one sent just before the
  // window went may reach the server after it, and the BadWindow answer
  // would then be read by SDL_Quit, and made fatal (exit code 1) by Xlib.
  // With the display gone, nothing is left to close.
  ~WindowBackend() override {
    if (X11ConnectionLost()) {
      [[maybe_unused]] Presenter* left = presenter_.release();
      return;
    }
    presenter_.reset();
    SDL_DestroyWindow(window_);
  }

  void OnFrame(const Frame& frame) override {
    *shown_ = frame.screen;
    Pace();
    Draw();
  }

  // The same screen again: paced like a new frame, nothing to redraw.
  void OnShownAgain(const Frame&) override { Pace(); }

  bool real_time() const override { return true; }
  bool has_keyboard() const override { return true; }

  void Poll(std::vector<TypedKey>& typed) override {
    typed.insert(typed.end(), pending_.begin(), pending_.end());
    pending_.clear();
    if (X11ConnectionLost()) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) Handle(event, typed);
    Blink();
  }

  // Looks at the events waiting, leaving them queued for Poll: a close,
  // the window destroyed, Ctrl+Break. Nothing is drawn from this thread.
  void WatchWhileBusy() override {
    if (X11ConnectionLost()) return;
    SDL_PumpEvents();
    std::vector<SDL_Event> events(64);
    const int n = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_PEEKEVENT,
                                 SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n; ++i) {
      const SDL_Event& event = events[static_cast<size_t>(i)];
      const bool close =
          event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) ||
          X11WindowDestroyed(event) ||
          (event.type == SDL_KEYDOWN &&
           MapHostKey(event.key.keysym.scancode, Modifiers(event.key.keysym.mod)).action ==
               HostAction::kCtrlBreak);
      if (close) RequestInterrupt();
    }
  }

  void Wait(HostTime until, std::vector<TypedKey>& typed) override {
    typed.insert(typed.end(), pending_.begin(), pending_.end());
    pending_.clear();
    const size_t before = typed.size();
    WaitUntil(until, typed, [&] { return typed.size() > before; });
  }

 private:
  // Waits out the rest of the refresh since the screen shown before.
  void Pace() {
    if (refresh_ <= Clock::duration::zero()) return;
    const Clock::time_point due = last_shown_ + refresh_;
    WaitUntil(due, pending_, [] { return false; });
    // Keep the cadence when on time; start afresh after a longer pause.
    const Clock::time_point now = Clock::now();
    last_shown_ = now - due < refresh_ ? due : now;
  }

  // Handles events until `until`, an interrupt, or `done()`; keys typed are
  // appended to `typed`.
  template <class Done>
  void WaitUntil(Clock::time_point until, std::vector<TypedKey>& typed, Done done) {
    while (!InterruptRequested() && !X11ConnectionLost() && !done()) {
      const Clock::time_point now = Clock::now();
      if (now >= until) return;
      Clock::duration wait = std::min(until - now, kLongestWait);
      if (!shown_->graphics()) wait = std::min(wait, kBlinkPhase - (now - start_) % kBlinkPhase);
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
      SDL_Event event;
      if (WaitEvent(event, static_cast<int>(ms))) {
        Handle(event, typed);
        while (SDL_PollEvent(&event)) Handle(event, typed);
      }
      Blink();
    }
  }

  void Handle(const SDL_Event& event, std::vector<TypedKey>& typed) {
    switch (event.type) {
      case SDL_QUIT:
        RequestInterrupt();
        break;
      case SDL_SYSWMEVENT:
        if (X11WindowDestroyed(event)) RequestInterrupt();
        break;
      case SDL_KEYDOWN:
        HandleKey(event.key, typed);
        break;
      case SDL_WINDOWEVENT:
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            RequestInterrupt();
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SIZE_CHANGED:
          case SDL_WINDOWEVENT_RESTORED:
            presenter_->Redraw();
            break;
          default:
            break;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        presenter_->Redraw();
        break;
      case SDL_RENDER_DEVICE_RESET:
        presenter_->DropTextures();
        presenter_->Show(picture_);
        break;
      default:
        break;
    }
  }

  void HandleKey(const SDL_KeyboardEvent& key, std::vector<TypedKey>& typed) {
    const HostKey mapped = MapHostKey(key.keysym.scancode, Modifiers(key.keysym.mod));
    // The OS's key repeat types again; the host's own keys act once a press.
    const bool repeat = key.repeat != 0;
    switch (mapped.action) {
      case HostAction::kNone:
        break;
      case HostAction::kType:
        typed.push_back({TypedKey::Kind::kKey, mapped.word});
        break;
      case HostAction::kCtrlBreak:
        if (!repeat) typed.push_back({TypedKey::Kind::kCtrlBreak, 0});
        break;
      case HostAction::kToggleFullscreen:
        if (!repeat) ToggleFullscreen();
        break;
      case HostAction::kScreenshot:
        if (!repeat) Screenshot();
        break;
    }
  }

  bool CursorOn() const { return (Clock::now() - start_) / kBlinkPhase % 2 == 0; }

  void Draw() {
    if (X11ConnectionLost()) return;
    cursor_on_ = CursorOn();
    DrawPicture(*shown_, cursor_on_, picture_);
    presenter_->Show(picture_);
  }

  // Only the cursor's cell is drawn again, and only it presented.
  void Blink() {
    if (shown_->graphics() || CursorOn() == cursor_on_ || X11ConnectionLost()) return;
    cursor_on_ = !cursor_on_;
    presenter_->ShowChanged(picture_, DrawCursor(*shown_, cursor_on_, picture_));
  }

  void ToggleFullscreen() {
    bool full;
    if (covering_) {
      full = true;
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
      covering_ = false;
    } else if (X11WithoutWindowManager()) {
      full = false;
      CoverTheScreen();
    } else {
      full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
      SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
    presenter_->Redraw();
  }

  // Full screen by hand, where no window manager does it: the window moved
  // over the whole display, its place and size kept for the way back.
  void CoverTheScreen() {
    SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
    SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0)
      return;
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
    covering_ = true;
  }

  // F12 keeps the picture as the window showed it, at the size shown.
  void Screenshot() {
    const Rect box = Letterbox(presenter_->OutputSize(), ShownShape(picture_.size, aspect_));
    const Size size = box.width > 0 && box.height > 0 ? Size{box.width, box.height}
                                                      : ScreenshotSize(picture_.size, aspect_);
    try {
      const auto path =
          SaveScreenshot(std::filesystem::current_path(), size, ScalePicture(picture_, size));
      std::fprintf(stderr, "%s: saved %s\n", ProgramName(), path.filename().c_str());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: no screenshot: %s\n", ProgramName(), e.what());
    }
  }

  SDL_Window* window_;
  std::unique_ptr<Presenter> presenter_;
  bool aspect_;
  Clock::duration refresh_;
  Clock::time_point start_;
  Clock::time_point last_shown_{};
  std::unique_ptr<platform::Screen> shown_ = std::make_unique<platform::Screen>();
  Picture picture_;
  bool cursor_on_ = false;
  bool covering_ = false;  // full screen by hand (CoverTheScreen)
  SDL_Rect windowed_{};    // the window's place before
  // Keys typed while pacing, when no one asked: the next Poll hands them on.
  std::vector<TypedKey> pending_;
};

}  // namespace

std::unique_ptr<Backend> OpenWindowBackend(const HostOptions& options) {
  [[maybe_unused]] SystemAllocations starting_the_system_libraries;
  const std::string drivers = VideoDrivers();
  if (drivers.empty()) throw scaler::Error(ExitCode::kUsage, "DISPLAY is not set");
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  // SIGINT and SIGTERM stay with the host's own handlers (interrupt.h).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    const char* display = Env("DISPLAY");
    const scaler::Error refused(ExitCode::kUsage,
                                drivers == "x11" && display
                                    ? std::string("cannot open display ") + display
                                    : std::string(SDL_GetError()));
    SDL_Quit();
    throw refused;
  }
  const bool aspect = !options.no_aspect;
  const WindowSettings& settings = WindowSettingsOf(options);
  int scale = settings.scale;
  if (scale == 0) {
    SDL_Rect usable{};
    scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? DefaultScale({usable.w, usable.h}, aspect)
                                                        : 2;
  }
  const Size size = WindowSize(scale, aspect);
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                       (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  SDL_Window* window = SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
  if (!window) {
    const scaler::Error refused(ExitCode::kUsage, SDL_GetError());
    SDL_Quit();
    throw refused;
  }
  std::unique_ptr<Presenter> presenter;
  try {
    presenter = Presenter::Create(window, aspect);
  } catch (const scaler::Error&) {
    SDL_DestroyWindow(window);
    SDL_Quit();
    throw;
  }
  WatchX11(window);
  SDL_StopTextInput();  // keys are read by position, not as text
  return std::make_unique<WindowBackend>(window, std::move(presenter), options);
}

}  // namespace host
