// The terminal backend. The terminal is put in raw mode on the alternate
// screen; each new frame is shown at most --fps times a second (OnFrame and
// OnShownAgain wait out the rest of a refresh, reading keys meanwhile).
// Output never queues up: the bytes of a frame go out as fast as the
// terminal takes them, and while a frame is still going out the frames
// that arrive are not drawn; only the latest is, once the terminal has
// taken the one before. Waits block in poll() on the terminal. The console
// lines the program writes are kept until the terminal has been given back,
// and printed then, so that they stay on the screen.
#include "host/terminal/terminal_backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "host/keys/host_keys.h"
#include "host/terminal/cells.h"
#include "host/terminal/chafa_picture.h"
#include "host/terminal/layout.h"
#include "host/terminal/sixel.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_settings.h"
#include "host/terminal/text_cells.h"
#include "host/terminal/tty.h"

extern char** environ;

namespace host {
namespace {

using Clock = HostClock;
using std::chrono::milliseconds;

// How long a console line waits for a terminal that does not read.
constexpr int kLineDeadlineMs = 100;

// xterm's largest sixel image unless configured otherwise.
constexpr PixelSize kDefaultSixelLimit{1000, 1000};

// Answers to the capability queries are a few dozen bytes.
constexpr size_t kMaxAnswerBytes = 4096;

// Each frame is one synchronized update where the terminal knows them
// (others ignore the mode), so that it is never seen half drawn.
constexpr std::string_view kBeginFrame = "\x1b[?2026h";
constexpr std::string_view kEndFrame = "\x1b[?2026l";
// Device status: answered "CSI 0 n" once all before it is drawn.
constexpr std::string_view kStatusRequest = "\x1b[5n";
// How long an answer is waited for: the first (a terminal that does not
// answer costs this once), and at least, after 4 round trips.
constexpr int kFirstAnswerMs = 1000;
// The answers to the start-up questions, once they began, may take this
// long at most, with pauses of at most this between their reads.
constexpr int kMaxAskMs = 5000, kAnswerGapMs = 500;
constexpr int kMinAnswerMs = 100;
// At the end, how long answers still on their way are waited for: two
// round trips, within these bounds.
constexpr int kMinDrainMs = 200, kMaxDrainMs = 400;
constexpr std::string_view kDeleteKittyImages = "\x1b_Ga=d\x1b\\";

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

class TerminalBackend final : public Backend {
 public:
  TerminalBackend(std::unique_ptr<Tty> tty, const HostOptions& options, TermCaps caps)
      : tty_(std::move(tty)),
        caps_(caps),
        aspect_(!options.no_aspect),
        refresh_(options.fps > 0 ? std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(1.0 / options.fps))
                                 : Clock::duration::zero()),
        picture_(std::make_unique<ChafaPicture>(caps.graphics, caps.colours, environ)) {
    max_cols_ = TerminalSettingsOf(options).max_cols;
    max_rows_ = TerminalSettingsOf(options).max_rows;
  }

  ~TerminalBackend() override { GiveBack(); }

  // Whether to ask the terminal about sixel, and about kitty's graphics,
  // when taking it over.
  void AskTerminal(bool sixel, bool kitty) {
    ask_for_sixel_ = sixel || kitty;
    ask_for_kitty_ = kitty;
  }

 private:
  // Raw mode, the alternate screen, and the terminal's answer about sixel:
  // at the first frame or key poll, so that what the host says before the
  // program starts stays on the main screen.
  void Start() {
    if (started_) return;
    started_ = true;
    // kitty's images deleted at the end where they may have been shown
    // (other terminals ignore the string).
    tty_->Enter(caps_.graphics == TermGraphics::kKitty || ask_for_kitty_ ? kDeleteKittyImages : "");
    if (ask_for_sixel_) Ask();
    size_ = Size();
  }

 public:
  // The terminal's answers about kitty's graphics (where asked), sixel and
  // its largest image. A terminal answers at once, over SSH within a round
  // trip; one that does not answer at all costs a second at the start. Keys
  // typed meanwhile are taken (the answers themselves are swallowed by the
  // decoder, however they are split over reads); Ctrl-C ends the wait.
  void Ask() {
    std::string query(ask_for_kitty_ ? kKittyQuery : "");
    query += "\x1b[?2;1S\x1b[c";
    tty_->WriteAll(query, 200);
    // Should the run end before the answers have come, they are waited for.
    question_unanswered_ = true;
    AwaitAtTheEnd();
    std::string answer;
    // A second for the answers to begin; while they come (split over reads
    // on a slow link), until a while after the last byte, within a bound.
    const Clock::time_point start = Clock::now(), last = start + milliseconds(kMaxAskMs);
    Clock::time_point end = start + milliseconds(kFirstAnswerMs);
    while (!InterruptRequested() && !BreakTyped() && !AnswerComplete(answer) &&
           answer.size() < kMaxAnswerBytes) {
      pollfd in{tty_->input_fd(), POLLIN, 0};
      const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
      if (left <= 0 || poll(&in, 1, static_cast<int>(left)) != 1) break;
      // Anything but input is seen again, and handled, by ReadInput.
      if (!(in.revents & POLLIN)) break;
      const size_t had = answer.size();
      if (tty_->ReadSome(answer) != Tty::Read::kData) break;
      Decode(std::string_view(answer).substr(had));
      end = std::min(last, std::max(end, Clock::now() + milliseconds(kAnswerGapMs)));
    }
    // Answered, or late: never waited for again. Broken off by Ctrl-C or
    // a signal, the ending waits for the answers a while.
    if (AnswerComplete(answer) || !(InterruptRequested() || BreakTyped())) {
      question_unanswered_ = false;
      AwaitAtTheEnd();
    }
    if (ask_for_kitty_ && AnswerTakesKitty(answer))
      caps_.graphics = TermGraphics::kKitty;
    else if (AnswerHasSixel(answer))
      caps_.graphics = TermGraphics::kSixel;
    graphics_limit_ = AnswerGraphicsLimit(answer);
  }

  bool BreakTyped() const {
    return std::any_of(typed_.begin(), typed_.end(),
                       [](const TypedKey& k) { return k.kind == TypedKey::Kind::kCtrlBreak; });
  }

  void OnFrame(const Frame& frame) override {
    Start();
    Pace();
    *latest_ = frame.screen;
    dirty_ = true;
    Pump();
  }

  void OnShownAgain(const Frame&) override {
    Start();
    Pace();
  }

  void Finish(uint64_t) override { GiveBack(); }

  bool real_time() const override { return true; }
  bool has_keyboard() const override { return true; }

  void Poll(std::vector<TypedKey>& typed) override {
    Start();
    Pump();
    pollfd in{tty_->input_fd(), POLLIN, 0};
    if (poll(&in, 1, 0) == 1) ReadInput(in.revents);
    FlushLoneEscape();
    Take(typed);
  }

  void Wait(HostTime until, std::vector<TypedKey>& typed) override {
    Start();
    WaitUntil(until, true);
    Take(typed);
  }

  // Reads what was typed: Ctrl-C asks for the end; the rest waits for Poll.
  void WatchWhileBusy() override {
    if (!tty_->entered()) return;
    pollfd in{tty_->input_fd(), POLLIN, 0};
    if (poll(&in, 1, 0) == 1) ReadInput(in.revents);
    if (BreakTyped()) RequestInterrupt();
  }

  void ConsoleLine(std::string_view line) override {
    if (tty_->entered()) {
      lines_.emplace_back(line);
    } else if (started_) {
      // After the restore: written within a deadline, as a terminal that
      // does not read would otherwise hold the run for good.
      std::fflush(stdout);
      tty_->WriteAll(std::string(line) + "\n", kLineDeadlineMs);
    } else {
      Backend::ConsoleLine(line);
    }
  }

 private:
  // Returns no sooner than one refresh after the screen shown before.
  void Pace() {
    if (refresh_ <= Clock::duration::zero()) return;
    const Clock::time_point due = last_shown_ + refresh_;
    WaitUntil(due, false);
    // Keep the cadence when on time; start afresh after a longer pause.
    const Clock::time_point now = Clock::now();
    last_shown_ = now - due < refresh_ ? due : now;
  }

  // Reads keys and writes output until `until`, an interrupt, or (when
  // `until_key`) a key.
  void WaitUntil(HostTime until, bool until_key) {
    for (;;) {
      // Emptied before the flags are looked at (here and in Pump): a signal
      // from now on wakes the poll below.
      DrainWakes();
      if (InterruptRequested() || (until_key && !typed_.empty())) return;
      Pump();
      const Clock::time_point now = Clock::now();
      if (now >= until) return;
      Clock::time_point wake = until;
      if (decoder_.pending()) wake = std::min(wake, FlushDue());
      if (dirty_ && in_flight_ > 0 && !request_unsent_) wake = std::min(wake, answer_due_);
      if (dirty_ && in_flight_ == 0 && rest_until_ > now) wake = std::min(wake, rest_until_);
      pollfd fds[3] = {
          {tty_->input_fd(), POLLIN, 0}, {WakeFd(), POLLIN, 0}, {tty_->output_fd(), POLLOUT, 0}};
      const nfds_t n = pending_output() ? 3 : 2;
      const auto ms = wake == HostTime::max()
                          ? -1
                          : std::chrono::ceil<milliseconds>(std::max(wake - now, {})).count();
      const int ready = poll(fds, n, static_cast<int>(std::min<int64_t>(ms, 1 << 30)));
      if (ready > 0 && fds[0].revents) ReadInput(fds[0].revents);
      FlushLoneEscape();
    }
  }

  void ReadInput(short revents) {
    std::string bytes;
    Tty::Read got = Tty::Read::kFailed;
    if (revents & POLLNVAL)
      errno = EBADF;
    else
      got = tty_->ReadSome(bytes);
    switch (got) {
      case Tty::Read::kData:
        return Decode(bytes);
      case Tty::Read::kNothing:
        if (!(revents & (POLLHUP | POLLERR))) return;
        [[fallthrough]];
      case Tty::Read::kEnd:
        // The terminal has gone: end as an interrupt does.
        return RequestInterrupt();
      case Tty::Read::kFailed:
        break;
    }
    // Input that cannot be read will not be read later either.
    const std::string why = std::strerror(errno);
    GiveBack();
    throw scaler::Error(ExitCode::kIoError, "cannot read the terminal: " + why);
  }

  void Decode(std::string_view bytes) {
    std::vector<TermKey> keys;
    // An ESC held past its timeout for a reply, that these bytes do not
    // go on with, was the Esc key.
    if (decoder_.pending() && !bytes.empty() && Clock::now() >= escape_due_ &&
        !decoder_.ReplyGoesOnWith(bytes[0]))
      decoder_.Flush(keys);
    decoder_.Feed(bytes, keys);
    Answered(decoder_.TakeStatusReplies());
    if (decoder_.pending()) escape_due_ = Clock::now() + milliseconds(kEscapeTimeoutMs);
    Type(keys);
  }

  // When what the decoder holds is taken as typed: after the escape
  // timeout; but what may begin a reply, while one is awaited, waits until
  // the reply is due, so that a reply split over reads is still one.
  Clock::time_point FlushDue() const {
    if (awaited() > 0 && decoder_.MayBeReply()) return std::max(escape_due_, answer_due_);
    return escape_due_;
  }

  void FlushLoneEscape() {
    if (!decoder_.pending() || Clock::now() < FlushDue()) return;
    std::vector<TermKey> keys;
    decoder_.Flush(keys);
    Type(keys);
  }

  void Type(const std::vector<TermKey>& keys) {
    for (const TermKey& key : keys) {
      // Ctrl-Z stops the program, as the line discipline would.
      if (key.code == "KeyZ" && key.mods.ctrl && !key.mods.alt && !key.mods.shift &&
          tty_->IsStopKey('\x1a')) {
        stop_typed_ = true;
        continue;
      }
      if (key.kind == TermKey::Kind::kCtrlBreak) {
        typed_.push_back({TypedKey::Kind::kCtrlBreak, 0});
        continue;
      }
      const HostKey mapped = MapKeyCode(key.code, key.mods);
      if (mapped.action == HostAction::kType)
        typed_.push_back({TypedKey::Kind::kKey, mapped.word});
      else if (mapped.action == HostAction::kCtrlBreak)
        typed_.push_back({TypedKey::Kind::kCtrlBreak, 0});
    }
  }

  void Take(std::vector<TypedKey>& typed) {
    typed.insert(typed.end(), typed_.begin(), typed_.end());
    typed_.clear();
  }

  bool pending_output() const { return sent_ < out_.size(); }

  // The status requests the terminal has been sent whose answers have not
  // come.
  int awaited() const { return in_flight_ - (request_unsent_ ? 1 : 0); }

  // One frame in flight: each ends with a status request, and the next is
  // drawn once the terminal has answered them all (it answers in order,
  // after drawing what came before), or when the answer is late. A
  // terminal that has never answered is waited for once, at the first.
  // Only an answer to a request sent counts: a stray one (a terminal's
  // own, a flood of them) moves nothing.
  void Answered(int answers) {
    answers = std::min(answers, awaited());
    if (answers <= 0) return;
    answered_ever_ = true;
    in_flight_ -= answers;
    if (in_flight_ == 0) {
      const Clock::duration took = Clock::now() - request_sent_;
      round_trip_ = round_trip_ == Clock::duration::zero() ? took : (7 * round_trip_ + took) / 8;
      // A terminal that took long to draw gets a rest of half that before
      // the next frame: xterm, fed without a pause, reads the pty before
      // its keyboard and lets keys wait.
      rest_until_ = Clock::now() + took / 2;
    }
    AwaitAtTheEnd();
  }

  // The answers the ending waits for: those on their way, for two round
  // trips within bounds, where the terminal has ever answered; the answer
  // to the start-up question broken off, for the longest of those.
  void AwaitAtTheEnd() {
    const Clock::duration drain =
        question_unanswered_
            ? milliseconds(kMaxDrainMs)
            : std::clamp<Clock::duration>(2 * round_trip_ + milliseconds(100),
                                          milliseconds(kMinDrainMs), milliseconds(kMaxDrainMs));
    tty_->AwaitAnswers(answered_ever_ ? awaited() : 0, question_unanswered_,
                       static_cast<int>(drain / milliseconds(1)));
  }

  bool MayDraw() const {
    const Clock::time_point now = Clock::now();
    if (in_flight_ > 0) return !request_unsent_ && now >= answer_due_;
    return now >= rest_until_;
  }

  // The request went out with the last of its frame: its answer is due.
  void RequestSent() {
    request_unsent_ = false;
    request_sent_ = Clock::now();
    Clock::duration wait = milliseconds(kFirstAnswerMs);
    if (answered_ever_)
      wait = std::clamp<Clock::duration>(4 * round_trip_ + milliseconds(50),
                                         milliseconds(kMinAnswerMs), milliseconds(kFirstAnswerMs));
    else if (requests_ > 1)
      wait = Clock::duration::zero();
    answer_due_ = request_sent_ + wait;
    AwaitAtTheEnd();
  }

  // Writes what the terminal takes; when it has taken everything, draws
  // the latest frame (if there is one it has not seen).
  void Pump() {
    if (!tty_->entered()) return;
    if (Tty::StopAsked() || stop_typed_) StopHere();
    if (Tty::Continued()) {
      tty_->TakeAgain();
      Redraw();
    }
    for (;;) {
      if (pending_output()) {
        sent_ += tty_->WriteSome(std::string_view(out_).substr(sent_));
        if (tty_->broken()) {
          // Nobody is watching any more: end as an interrupt does.
          out_.clear();
          sent_ = 0;
          dirty_ = false;
          RequestInterrupt();
          return;
        }
        if (pending_output()) return;
      }
      out_.clear();
      sent_ = 0;
      if (request_unsent_) RequestSent();
      if (Tty::Resized()) {
        size_ = Size();
        fresh_ = true;
        if (shown_any_) dirty_ = true;  // the whole picture again
      }
      if (!dirty_ || !MayDraw()) return;
      Render();
      dirty_ = false;
    }
  }

  // Ctrl-Z or SIGTSTP: the terminal back to the shell, then stopped; once
  // continued, the terminal again and the whole screen redrawn. What was
  // on its way is dropped.
  void StopHere() {
    stop_typed_ = false;
    out_.clear();
    sent_ = 0;
    tty_->Stop();  // waits for the answers on their way, as an ending does
    in_flight_ = 0;
    request_unsent_ = false;
    AwaitAtTheEnd();
    Redraw();
  }

  void Redraw() {
    size_ = Size();
    fresh_ = true;
    if (shown_any_) dirty_ = true;
  }

  // The latest frame into out_: only the cells that changed as far as
  // the terminal is known to show the one before.
  void Render() {
    shown_any_ = true;
    const platform::Screen& screen = *latest_;
    out_ += kBeginFrame;
    const bool graphics = screen.graphics();
    if (graphics != graphics_shown_) fresh_ = true;
    if (fresh_) {
      if (caps_.graphics == TermGraphics::kKitty) out_ += kDeleteKittyImages;
      // The whole terminal black, as around the PC's screen.
      out_ += "\x1b[0;40m\x1b[2J";
      writer_.Forget();
      before_.Resize(0, 0);
      fresh_ = false;
    }
    graphics_shown_ = graphics;
    if (!graphics) {
      RenderText(screen);
    } else if (caps_.graphics == TermGraphics::kSymbols) {
      out_ += "\x1b[?25l";
      const PicturePlace place = FitPicture(size_, false, aspect_);
      picture_->Symbols(screen, place, now_);
      writer_.Write(now_, before_.cols ? &before_ : nullptr, place.top, place.left, out_);
      std::swap(now_, before_);
    } else {
      out_ += "\x1b[?25l";
      const PicturePlace place = FitPicture(size_, true, aspect_, ImageLimit());
      if (caps_.graphics == TermGraphics::kKitty) out_ += kDeleteKittyImages;
      AppendMoveTo(place.top, place.left, out_);
      if (caps_.graphics == TermGraphics::kSixel)
        AppendSixelImage(screen, place.width, place.height, out_);
      else
        picture_->Image(screen, place, size_, out_);
      writer_.Forget();
    }
    out_ += kEndFrame;
    out_ += kStatusRequest;
    ++in_flight_;
    ++requests_;
    request_unsent_ = true;
  }

  // The terminal's size, as much of it as --term-size lets us draw on.
  TermSize Size() const {
    TermSize size = tty_->Size();
    if (max_cols_ > 0) size.cols = std::min(size.cols, max_cols_);
    if (max_rows_ > 0) size.rows = std::min(size.rows, max_rows_);
    return size;
  }

  // The largest image the terminal shows: what it said, or for sixel
  // xterm's default where it did not.
  PixelSize ImageLimit() const {
    if (graphics_limit_.width > 0) return graphics_limit_;
    if (caps_.graphics == TermGraphics::kSixel) return kDefaultSixelLimit;
    return {};
  }

  void RenderText(const platform::Screen& screen) {
    TextToCells(screen, caps_.colours, text_);
    // A terminal smaller than 80x25 shows the top left of it.
    const int cols = std::min(text_.cols, size_.cols), rows = std::min(text_.rows, size_.rows);
    now_.Resize(cols, rows);
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < cols; ++col) now_.at(col, row) = text_.at(col, row);
    writer_.Write(now_, before_.cols ? &before_ : nullptr, 0, 0, out_);
    std::swap(now_, before_);
    const bool visible = screen.cursor_row < rows && screen.cursor_col < cols;
    if (visible) {
      AppendMoveTo(screen.cursor_row, screen.cursor_col, out_);
      writer_.CursorAt(screen.cursor_row, screen.cursor_col);
    }
    out_ += visible ? "\x1b[?25h" : "\x1b[?25l";
  }

  // The terminal as it was, then the console's lines.
  void GiveBack() {
    started_ = true;  // never taken over again
    if (tty_->entered()) {
      // What is left of a frame is dropped (and what the terminal has not
      // read of it discarded by the restore), so that a terminal that
      // reads slowly or not at all never holds the ending up.
      out_.clear();
      sent_ = 0;
      tty_->Restore();
    }
    for (const std::string& line : lines_) ConsoleLine(line);
    lines_.clear();
  }

  std::unique_ptr<Tty> tty_;
  bool started_ = false;
  bool ask_for_sixel_ = false;
  bool ask_for_kitty_ = false;
  bool question_unanswered_ = false;  // the start-up question broken off
  PixelSize graphics_limit_;
  int max_cols_ = 0, max_rows_ = 0;
  TermCaps caps_;
  bool aspect_;
  Clock::duration refresh_;
  std::unique_ptr<ChafaPicture> picture_;
  TermSize size_;
  Clock::time_point last_shown_{};
  std::unique_ptr<platform::Screen> latest_ = std::make_unique<platform::Screen>();
  bool dirty_ = false;
  bool shown_any_ = false;
  bool fresh_ = true;
  bool graphics_shown_ = false;
  CellGrid text_, now_, before_;
  CellWriter writer_;
  std::string out_;
  size_t sent_ = 0;
  TermKeyDecoder decoder_;
  Clock::time_point escape_due_{};
  bool stop_typed_ = false;
  int in_flight_ = 0;  // status requests not answered
  int requests_ = 0;
  bool request_unsent_ = false;
  bool answered_ever_ = false;
  Clock::time_point request_sent_{}, answer_due_{};
  Clock::duration round_trip_{};
  Clock::time_point rest_until_{};
  std::vector<TypedKey> typed_;
  std::vector<std::string> lines_;
};

TermGraphics Forced(TermGraphicsChoice choice, TermGraphics detected) {
  switch (choice) {
    case TermGraphicsChoice::kSymbols:
      return TermGraphics::kSymbols;
    case TermGraphicsChoice::kSixel:
      return TermGraphics::kSixel;
    case TermGraphicsChoice::kKitty:
      return TermGraphics::kKitty;
    case TermGraphicsChoice::kDetect:
      break;
  }
  return detected;
}

}  // namespace

std::unique_ptr<Backend> OpenTerminalBackend(const HostOptions& options) {
  auto tty = Tty::Open();
  TermCaps caps = CapsFromEnvironment(Env);
  const TermGraphicsChoice choice = TerminalSettingsOf(options).graphics;
  const bool forced = choice != TermGraphicsChoice::kDetect;
  caps.graphics = Forced(choice, caps.graphics);
  auto backend = std::make_unique<TerminalBackend>(std::move(tty), options, caps);
  backend->AskTerminal(!forced && (caps.ask_for_sixel || caps.graphics == TermGraphics::kSixel),
                       !forced && caps.ask_for_kitty);
  return backend;
}

}  // namespace host
