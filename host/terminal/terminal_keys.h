// The keyboard of a terminal in raw mode: the bytes an xterm/VT-style
// terminal sends for key presses, as keys named by their position on the
// keyboard (KeyboardEvent.code names: "KeyA", "Digit1", "F1", "ArrowUp")
// with the modifiers the sequence tells, for the shared key table
// (host/keys/host_keys.h). Printable characters are taken as a US layout
// types them, so 'A' is Shift+KeyA and '!' is Shift+Digit1. Ctrl-C is the
// break. Sequences the decoder does not know (answers to queries, mouse
// reports) are swallowed whole. What it keeps between calls is bounded: a
// sequence or string longer than kMaxSequenceBytes is dropped up to its
// end (for a string: ST, BEL after OSC, CAN, SUB, or any ESC). Input is
// read by its grammar: a byte that begins no valid UTF-8 character is
// dropped alone, a malformed or private CSI (a terminal's reply) whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/keys/host_keys.h"

namespace host {

struct TermKey {
  enum class Kind { kKey, kCtrlBreak };
  Kind kind = Kind::kKey;
  std::string_view code;  // a KeyboardEvent.code name, for kKey
  HostModifiers mods;
};

class TermKeyDecoder {
 public:
  // Decodes what can be decoded of the bytes so far; an unfinished sequence
  // (a lone ESC, "ESC [ 1 ;") is kept for the next call.
  void Feed(std::string_view bytes, std::vector<TermKey>& keys);
  // Bytes of an unfinished sequence are waiting.
  bool pending() const { return !pending_.empty(); }
  // What is waiting may be the start of a terminal's reply (a lone ESC, a
  // CSI, a string), so that while one is awaited it waits for the rest
  // longer than a key's sequence would.
  bool MayBeReply() const;
  // Whether `next`, coming after what is waiting has been held past the
  // escape timeout, goes on with a reply; otherwise the ESC held was the
  // Esc key, and is to be flushed before `next` is fed.
  bool ReplyGoesOnWith(char next) const;
  // No more bytes came in time: what is waiting is taken as typed, a lone
  // ESC as the Esc key.
  void Flush(std::vector<TermKey>& keys);
  // The terminal's "ready" answers (CSI 0 n) seen since the last call.
  int TakeStatusReplies() {
    const int n = status_replies_;
    status_replies_ = 0;
    return n;
  }

 private:
  enum class Skip { kNone, kString, kStringEsc, kCsiParameters, kCsiIntermediates, kSs3Digits };
  void Decode(bool final, std::vector<TermKey>& keys);
  void FeedPart(std::string_view bytes, std::vector<TermKey>& keys);
  std::string_view SkipBytes(std::string_view bytes);
  std::string pending_;
  Skip skip_ = Skip::kNone;
  bool skip_osc_ = false;
  int status_replies_ = 0;
};

// The most bytes of one sequence kept while it is unfinished.
constexpr size_t kMaxSequenceBytes = 4096;

// How long a lone ESC waits for the rest of a sequence before it is Esc.
constexpr int kEscapeTimeoutMs = 40;

}  // namespace host
