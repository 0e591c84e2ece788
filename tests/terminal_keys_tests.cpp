// The terminal's keyboard without a terminal: the bytes xterm and VT-style
// terminals send for key presses, decoded and typed through the host's key
// table, as the words the PC BIOS stores.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys/host_keys.h"
#include "host/terminal/terminal_keys.h"

namespace {

using namespace host;

constexpr uint16_t kBreak = 0xFFFF;  // stands for Ctrl-Break in the table

// The words typed for `bytes`, after the escape timeout when `flush`.
std::vector<uint16_t> Typed(const std::string& bytes, bool flush = true) {
  TermKeyDecoder decoder;
  std::vector<TermKey> keys;
  decoder.Feed(bytes, keys);
  if (flush) decoder.Flush(keys);
  std::vector<uint16_t> words;
  for (const TermKey& key : keys) {
    if (key.kind == TermKey::Kind::kCtrlBreak) {
      words.push_back(kBreak);
      continue;
    }
    const HostKey mapped = MapKeyCode(key.code, key.mods);
    if (mapped.action == HostAction::kType) words.push_back(mapped.word);
    if (mapped.action == HostAction::kCtrlBreak) words.push_back(kBreak);
  }
  return words;
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<uint16_t> words;
};

const Case kCases[] = {
    {"letters", "az", {0x1E61, 0x2C7A}},
    {"capital is Shift", "A", {0x1E41}},
    {"digits and their shifted symbols", "1!2@", {0x0231, 0x0221, 0x0332, 0x0340}},
    {"symbols by US position",
     "-_=+[{]};:'\"`~\\|,<.>/?",
     {0x0C2D, 0x0C5F, 0x0D3D, 0x0D2B, 0x1A5B, 0x1A7B, 0x1B5D, 0x1B7D, 0x273B, 0x273A, 0x2827,
      0x2822, 0x2960, 0x297E, 0x2B5C, 0x2B7C, 0x332C, 0x333C, 0x342E, 0x343E, 0x352F, 0x353F}},
    {"space", " ", {0x3920}},
    {"Enter is CR", "\r", {0x1C0D}},
    {"an Enter typed ahead is LF", "\n", {0x1C0D}},
    {"Tab", "\t", {0x0F09}},
    {"Shift Tab", "\x1b[Z", {0x0F00}},
    {"Backspace as DEL", "\x7f", {0x0E08}},
    {"Backspace as ^H", "\x08", {0x0E08}},
    {"Ctrl letters", "\x01\x1a", {0x1E01, 0x2C1A}},
    {"Ctrl-C is the break", "\x03", {kBreak}},
    {"Ctrl-@", std::string(1, '\0'), {0x0300}},
    {"Ctrl-] and Ctrl-\\", "\x1d\x1c", {0x1B1D, 0x2B1C}},
    {"lone ESC after the timeout", "\x1b", {0x011B}},
    {"ESC ESC", "\x1b\x1b", {0x011B, 0x011B}},
    {"Alt letter as ESC prefix", "\x1bx", {0x2D00}},
    {"Alt digit",
     "\x1b"
     "1",
     {0x7800}},
    {"F1-F4 as SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F1-F4 as CSI ~", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
    {"F5-F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
    {"Linux console F1, F5", "\x1b[[A\x1b[[E", {0x3B00, 0x3F00}},
    {"Ctrl F1 as CSI 1;5P", "\x1b[1;5P", {0x5E00}},
    {"Shift F1 as CSI 1;2P", "\x1b[1;2P", {0x5400}},
    {"Shift F1 as SS3 2P", "\x1bO2P", {0x5400}},
    {"Alt F1 as CSI 1;3P", "\x1b[1;3P", {0x6800}},
    {"Ctrl F10 as CSI 21;5~", "\x1b[21;5~", {0x6700}},
    {"F11 and F12 store nothing", "\x1b[23~\x1b[24~", {}},
    {"cursor keys as CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"cursor keys as SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
    {"Ctrl Left and Right", "\x1b[1;5D\x1b[1;5C", {0x7300, 0x7400}},
    {"Shift Up is Up", "\x1b[1;2A", {0x4800}},
    {"Home and End as CSI H F", "\x1b[H\x1b[F", {0x4700, 0x4F00}},
    {"Home and End as SS3 H F", "\x1bOH\x1bOF", {0x4700, 0x4F00}},
    {"Home and End as 1~ 4~", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
    {"Home and End as 7~ 8~", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
    {"PgUp and PgDn", "\x1b[5~\x1b[6~", {0x4900, 0x5100}},
    {"Ctrl PgUp", "\x1b[5;5~", {0x8400}},
    {"Ins and Del", "\x1b[2~\x1b[3~", {0x5200, 0x5300}},
    {"keypad Enter in application mode", "\x1bOM", {0x1C0D}},
    {"device attributes answer is swallowed", "\x1b[?62;4;22ca", {0x1E61}},
    {"unknown CSI is swallowed", "\x1b[200~x", {0x2D78}},
    {"kitty's reply is swallowed", "\x1b_Gi=1;OK\x1b\\a", {0x1E61}},
    {"Alt+Shift+P alone is a key", "\x1bP", {0x1900}},
    {"DCS and OSC answers are swallowed", "\x1bP1$r0m\x1b\\\x1b]11;rgb:0/0/0\ab", {0x3062}},
    {"a key's ESC ends a string, short or long", "\x1bP1$r\x1bx\x1b]11;\x1b[A", {0x2D00, 0x4800}},
    {"CAN and SUB end a string",
     "\x1b]11;\x18"
     "a\x1b_G\x1a"
     "b",
     {0x1E61, 0x3062}},
    {"text beyond ASCII is dropped", "\xc3\xa9z", {0x2C7A}},
    {"keys around a sequence", "a\x1b[Ab", {0x1E61, 0x4800, 0x3062}},
    {"Ctrl-C inside a sequence ends it", "\x1b\x03", {0x011B, kBreak}},
    {"unfinished CSI at the timeout", "\x1b[", {0x011B, 0x1A5B}},
};

TEST(TerminalKeys, SequencesTypeAsThePcKeyboard) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Typed(c.bytes), c.words) << c.what;
  }
}

// A sequence split over reads waits for its rest; a lone ESC waits for the
// timeout.
TEST(TerminalKeys, UnfinishedSequencesWait) {
  TermKeyDecoder decoder;
  std::vector<TermKey> keys;
  for (const char* part : {"\x1b", "[", "1", ";", "5"}) {
    decoder.Feed(part, keys);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(decoder.pending());
  }
  decoder.Feed("A", keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, "ArrowUp");
  EXPECT_TRUE(keys[0].mods.ctrl);
  EXPECT_FALSE(decoder.pending());

  keys.clear();
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(keys.empty());
  decoder.Flush(keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, "Escape");
  EXPECT_FALSE(decoder.pending());
}

// Whatever the terminal sends, what the decoder keeps stays small: a
// string or sequence too long is dropped up to its end, and the keys after
// it are typed.
TEST(TerminalKeys, OverlongSequencesAreDroppedToTheirEnd) {
  const std::string kLong(1 << 20, '7');
  struct Overlong {
    const char* what;
    std::vector<std::string> parts;
    std::vector<uint16_t> words;
  } cases[] = {
      {"DCS to ST", {"\x1bP", kLong, "\x1b", "\\z"}, {0x2C7A}},
      {"OSC to BEL", {"\x1b]", kLong, "\az"}, {0x2C7A}},
      {"APC cancelled by CAN", {"\x1b_", kLong, "\x18z"}, {0x2C7A}},
      {"a key's ESC ends the string", {"\x1bP", kLong, "\x1b[A"}, {0x4800}},
      {"CSI to its final byte", {"\x1b[", kLong, "Az"}, {0x2C7A}},
      {"SS3 digits to their letter", {"\x1bO", kLong, "Pz"}, {0x2C7A}},
      {"all in one read", {"\x1bP" + kLong + "\x1b\\z"}, {0x2C7A}},
      {"a CSI over the bound in one read", {"\x1b[" + std::string(5000, '1') + "Az"}, {0x2C7A}},
  };
  for (const Overlong& c : cases) {
    TermKeyDecoder decoder;
    std::vector<TermKey> keys;
    for (const std::string& part : c.parts) {
      decoder.Feed(part, keys);
      EXPECT_TRUE(keys.empty() || &part == &c.parts.back()) << c.what;
    }
    decoder.Flush(keys);
    std::vector<uint16_t> words;
    for (const TermKey& key : keys) words.push_back(MapKeyCode(key.code, key.mods).word);
    EXPECT_EQ(words, c.words) << c.what;
  }
}

TEST(TerminalKeys, StatusRepliesAreCountedNotTyped) {
  TermKeyDecoder decoder;
  std::vector<TermKey> keys;
  decoder.Feed("\x1b[0na\x1b[0", keys);
  decoder.Feed("n\x1b[3n", keys);
  EXPECT_EQ(decoder.TakeStatusReplies(), 2);
  EXPECT_EQ(decoder.TakeStatusReplies(), 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].code, "KeyA");
}

// UTF-8 is taken only where its continuation bytes are there and valid: a
// byte that begins no character (Latin-1 text, a stray continuation, an
// overlong form, a surrogate) is dropped alone, and what follows it is
// read as itself.
TEST(TerminalKeys, BytesBeyondAsciiByTheirGrammar) {
  const Case cases[] = {
      {"Latin-1 e acute alone", "\xe9", {}},
      {"Latin-1 e acute, then Enter", "\xe9\r", {0x1C0D}},
      {"a two-byte lead, then Up", "\xc3\x1b[A", {0x4800}},
      {"a three-byte lead, then Up", "\xe2\x1b[A", {0x4800}},
      {"a lead and one of two continuations, then a", "\xe2\x82z", {0x2C7A}},
      {"a whole euro sign", "\xe2\x82\xacz", {0x2C7A}},
      {"a whole four-byte character", "\xf0\x9f\x98\x80z", {0x2C7A}},
      {"a stray continuation", "\x80\xbfz", {0x2C7A}},
      {"an overlong slash", "\xc0\xafz", {0x2C7A}},
      {"an overlong three-byte form", "\xe0\x80\xafz", {0x2C7A}},
      {"a surrogate", "\xed\xa0\x80z", {0x2C7A}},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80z", {0x2C7A}},
      {"no lead at all", "\xf8\xff\xfez", {0x2C7A}},
      {"a lead, then Ctrl-C", "\xc3\x03", {kBreak}},
      {"a lead, then a lone ESC", "\xe9\x1b", {0x011B}},
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(c.bytes), c.words) << c.what;
}

// A character split over reads waits for its rest; a lead byte that has
// none swallows nothing: a status reply after it is counted.
TEST(TerminalKeys, Utf8SplitOverReads) {
  TermKeyDecoder decoder;
  std::vector<TermKey> keys;
  decoder.Feed("\xe2\x82", keys);
  EXPECT_TRUE(decoder.pending());
  decoder.Feed("\xac", keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(keys.empty());

  decoder.Feed("\xe9", keys);
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.MayBeReply());
  decoder.Feed("\x1b[0n", keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(decoder.TakeStatusReplies(), 1);
  EXPECT_FALSE(decoder.pending());
}

// A terminal's reply is read by the grammar of a control sequence: one
// that is malformed, or private (no key's sequence is), types nothing,
// whole or cut off at the timeout; the keys after it are typed.
TEST(TerminalKeys, MalformedRepliesAreDroppedWhole) {
  const Case cases[] = {
      {"XTSMGRAPHICS with negative fields", "\x1b[?2;0;-5;-5Sz", {0x2C7A}},
      {"a status reply with a sign", "\x1b[-0nz", {0x2C7A}},
      {"parameters after an intermediate", "\x1b[1 2;3Az", {0x2C7A}},
      {"a private reply cut off", "\x1b[?62;4", {}},
      {"a malformed reply cut off", "\x1b[?2;0;-5", {}},
      {"a private reply broken off by a key", "\x1b[?62;\x1b[A", {0x4800}},
      {"a malformed reply broken off by Enter", "\x1b[?2;-5\r", {0x1C0D}},
      {"a key's CSI cut off is Esc and its keys", "\x1b[1", {0x011B, 0x1A5B, 0x0231}},
  };
  for (const Case& c : cases) EXPECT_EQ(Typed(c.bytes), c.words) << c.what;
}

// What may begin a reply is told apart from a key's sequence and text,
// and what goes on with a reply held past the escape timeout from a key
// typed after a lone Esc.
TEST(TerminalKeys, WhatMayBeginAReply) {
  struct {
    const char* bytes;
    bool may_be_reply;
    const char* goes_on;  // bytes that go on with it
    const char* breaks;   // bytes that do not
  } cases[] = {
      {"\x1b", true, "[P]_", "aO\x1b\r"}, {"\x1b[?2;0", true, "-;5Sa", ""},
      {"\x1bP1$r", true, "ma", ""},       {"\x1bO", false, "", ""},
      {"\xe2\x82", false, "", ""},
  };
  for (const auto& c : cases) {
    TermKeyDecoder decoder;
    std::vector<TermKey> keys;
    decoder.Feed(c.bytes, keys);
    ASSERT_TRUE(decoder.pending()) << c.bytes + 1;
    EXPECT_EQ(decoder.MayBeReply(), c.may_be_reply) << c.bytes + 1;
    for (const char* p = c.goes_on; *p; ++p)
      EXPECT_TRUE(decoder.ReplyGoesOnWith(*p)) << c.bytes + 1 << " with " << *p;
    for (const char* p = c.breaks; *p; ++p)
      EXPECT_FALSE(decoder.ReplyGoesOnWith(*p)) << c.bytes + 1 << " with " << int(*p);
  }
}

// The key table by code name, as every backend reaches it.
TEST(HostKeyCodes, NamesByPosition) {
  EXPECT_EQ(MapKeyCode("KeyQ", {}).word, 0x1071);
  EXPECT_EQ(MapKeyCode("Numpad8", {.num_lock = true}).word, 0x4838);
  EXPECT_EQ(MapKeyCode("Pause", {.ctrl = true}).action, HostAction::kCtrlBreak);
  EXPECT_EQ(MapKeyCode("F12", {}).action, HostAction::kScreenshot);
  EXPECT_EQ(MapKeyCode("NoSuchKey", {}).action, HostAction::kNone);
  EXPECT_EQ(MapKeyCode("", {}).action, HostAction::kNone);
}

}  // namespace
