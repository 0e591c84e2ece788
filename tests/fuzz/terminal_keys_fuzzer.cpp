// libFuzzer target for the terminal's input decoder: whatever bytes a
// terminal (or a remote machine behind it) sends, the decoder gives keys
// and swallows the rest, and what it keeps between reads stays small.
//
// An input is two bytes of control and a body:
//   byte 0  bit 0: the escape timeout after every read that leaves bytes
//           waiting (Flush), as when a remote link stalls;
//           bits 4-7 all set: the body repeated, up to kMaxStream bytes,
//           so that a short input can be a long unterminated string;
//   byte 1  the size of each read (at least kMinLongRead for a repeated
//           body: a flood comes in large reads);
//   rest    the body.
// Checks, aborting on failure:
//   - every key names a key of the shared key table;
//   - after the timeout nothing waits;
//   - the decoder's memory after a read stays under kMaxState;
//   - without timeouts between reads, the keys do not depend on how the
//     bytes were split into reads (for streams up to kMaxCompared bytes);
//   - read as the answer to the capability query (its first kMaxAnswer
//     bytes), the largest image is none or a size within 16 bits, and
//     sixel is found only in an answer that has come.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "host/keys/host_keys.h"
#include "host/terminal/term_caps.h"
#include "host/terminal/terminal_keys.h"
#include "tests/fuzz/seeds.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/allocator_interface.h>
#define FUZZ_HEAP_BYTES() __sanitizer_get_current_allocated_bytes()
#endif
#endif
#ifndef FUZZ_HEAP_BYTES
#define FUZZ_HEAP_BYTES() \
  size_t {                \
    0                     \
  }
#endif

namespace {

constexpr size_t kMaxStream = 256u << 10;
constexpr size_t kMinLongRead = 256;
constexpr size_t kMaxCompared = 64u << 10;
constexpr size_t kMaxState = 32u << 10;
constexpr size_t kMaxRead = 4096;
// The capability query reads its answer up to 4 KB and one read more.
constexpr size_t kMaxAnswer = 8192;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "terminal_keys_fuzzer: %s\n", what);
  std::abort();
}

// The codes already found in the key table (the decoder's codes are
// constants: one pointer each), so that a flood of keys is checked fast.
std::unordered_set<const char*> known;

bool Known(std::string_view code) {
  return known.contains(code.data());
}

// The keys of one run, folded into a hash and a count, so that a run of
// millions of keys keeps none of them.
struct KeyTrace {
  uint64_t hash = 0xcbf29ce484222325u;
  size_t count = 0;

  void Add(const host::TermKey& key) {
    if (key.kind == host::TermKey::Kind::kKey && !Known(key.code)) {
      if (key.code.empty()) Fail("a key without a code");
      if (host::MapKeyCode(key.code, {}).action == host::HostAction::kNone)
        Fail("a key the key table does not know");
      known.insert(key.code.data());
    }
    const auto mix = [this](uint8_t b) { hash = (hash ^ b) * 0x100000001b3u; };
    mix(static_cast<uint8_t>(key.kind));
    for (char c : key.code) mix(static_cast<uint8_t>(c));
    mix(static_cast<uint8_t>(key.mods.shift | key.mods.ctrl << 1 | key.mods.alt << 2 |
                             key.mods.caps_lock << 3 | key.mods.num_lock << 4));
    ++count;
  }
  bool operator==(const KeyTrace&) const = default;
};

size_t ReadSize(uint8_t b) {
  // Small reads (one byte at a time and up) half the time, up to kMaxRead
  // otherwise.
  return b < 128 ? size_t{1} + b % 16u : std::min(kMaxRead, size_t{1} + (b - 128u) * 32u);
}

KeyTrace Run(std::string_view stream, size_t read, bool timeouts) {
  KeyTrace trace;
  std::vector<host::TermKey> keys;
  // A read gives at most one key for each byte it brings and each byte that
  // waited: reserved now, so that the heap counted below is the decoder's.
  keys.reserve(read + kMaxState);
  host::TermKeyDecoder decoder;
  const size_t heap_before = FUZZ_HEAP_BYTES();
  for (size_t at = 0; at < stream.size(); at += read) {
    decoder.Feed(stream.substr(at, read), keys);
    if (timeouts && decoder.pending()) {
      decoder.Flush(keys);
      if (decoder.pending()) Fail("bytes wait after the timeout");
    }
    for (const host::TermKey& key : keys) trace.Add(key);
    keys.clear();
    if (FUZZ_HEAP_BYTES() > heap_before + kMaxState) {
      std::fprintf(stderr, "terminal_keys_fuzzer: %zu bytes held after %zu bytes read\n",
                   FUZZ_HEAP_BYTES() - heap_before, at + read);
      Fail("the decoder's memory grows with its input");
    }
  }
  decoder.Flush(keys);
  if (decoder.pending()) Fail("bytes wait after the timeout");
  for (const host::TermKey& key : keys) trace.Add(key);
  if (trace.count > stream.size()) Fail("more keys than bytes");
  return trace;
}

void CheckAnswer(std::string_view answer) {
  const host::PixelSize limit = host::AnswerGraphicsLimit(answer);
  if ((limit.width == 0) != (limit.height == 0) || limit.width < 0 || limit.height < 0 ||
      limit.width > 65535 || limit.height > 65535)
    Fail("a largest image that is no size");
  if (host::AnswerHasSixel(answer) && !host::AnswerComplete(answer))
    Fail("sixel from an answer that has not come");
}

fuzz::Seeds MakeSeeds() {
  const auto seed = [](uint8_t flags, uint8_t read, const std::string& body) {
    std::string input = {static_cast<char>(flags), static_cast<char>(read)};
    return fuzz::ToBytes(input + body);
  };
  const std::string dcs(5000, 'x');
  return {
      {"keys", seed(0, 0, "az AZ 09 !@ \r\n\t\x7f\x08\x01\x1a\x03")},
      {"cursor-and-function-keys",
       seed(0, 3, "\x1b[A\x1b[1;5D\x1bOP\x1bO2P\x1b[15~\x1b[21;5~\x1b[[A\x1b[Z\x1bOM")},
      {"alt-and-lone-esc", seed(1, 0, "\x1bx\x1b\x1b\x1b")},
      {"replies", seed(0, 200,
                       "\x1b[?62;4;22c\x1b[0n\x1b[24;80R\x1b[4;400;600t\x1b[?2;0;1000;1000S"
                       "\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\a\x1b_Gi=1;OK\x1b\\")},
      {"mouse-and-paste", seed(0, 130, "\x1b[<0;10;20M\x1b[200~pasted\ntext\x1b[201~")},
      {"utf8", seed(0, 0, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff\xc3")},
      {"unterminated-dcs", seed(0, 255, "\x1bP" + dcs + "a")},
      {"unterminated-osc-repeated", seed(0xF0, 255, "\x1b]" + std::string(60, '0'))},
      {"long-csi-parameters", seed(0, 255, "\x1b[" + std::string(5000, '1') + "A")},
      // Just over the bound: dropped whether it comes in one read or byte by byte.
      {"csi-over-the-bound",
       seed(0, 0, "\x1b[" + std::string(4500, '1') + "A\x1bO" + std::string(4200, '2') + "\x01")},
      // Broken off by a parameter after an intermediate byte, just before the
      // bound: its bytes are keys however it is split.
      {"csi-broken-off-at-the-bound",
       seed(0, 255, "\x1b[" + std::string(4075, '1') + "-" + std::string(407, '1') + "A")},
      {"broken-sequences", seed(1, 1, "\x1b[1;\x1b[\x80\x1bO5\x1bP\x1b\\\x1b]\a")},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakeSeedsIfAsked(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t flags = data[0];
  size_t read = ReadSize(data[1]);
  const bool timeouts = flags & 1;
  const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string stream(body);
  if ((flags & 0xF0) == 0xF0 && !body.empty()) {
    while (stream.size() + body.size() <= kMaxStream) stream += body;
    read = std::max(read, kMinLongRead);
  }

  CheckAnswer(std::string_view(stream).substr(0, kMaxAnswer));
  const KeyTrace split = Run(stream, read, timeouts);
  if (!timeouts && stream.size() <= kMaxCompared && read < stream.size()) {
    const KeyTrace whole = Run(stream, stream.size(), false);
    if (!(whole == split)) {
      std::fprintf(stderr, "terminal_keys_fuzzer: %zu keys in one read, %zu in reads of %zu\n",
                   whole.count, split.count, read);
      Fail("the keys depend on how the bytes were split into reads");
    }
  }
  return 0;
}
