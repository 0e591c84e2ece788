// The BIOS keyboard buffer, the key read on top of it, Ctrl-Break, and the
// words the PC keyboard stores for its keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc_keys.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::KeyPressed;
using platform::ReadKey;
using unit::ExitCode;

// The scan code 3Bh sits in the high byte and the low byte is 0, which marks a key without a
// character: ReadKey hands it out as 0 and then 3Bh.
constexpr uint16_t kF1 = 0x3B00;

// Counts from 'a', so 0 gives 'a' and 20 gives 'u'. Keep `i` within 0 to 25: the lookup returns
// null for a name that is not in the table, and the result is used unchecked.
uint16_t Letter(int i) {
  const platform::PcKey* key = platform::FindPcKey(std::string(1, static_cast<char>('a' + i)));
  return key->normal;
}

class KeyboardTest : public testing::Test {
 protected:
  // The machine is given a pointer to `host_`, so the recorder is a member and lives as long as
  // the test that uses the machine.
  void SetUp() override { unit::FreshMachine(host_); }
  static platform::Keyboard& Keys() { return platform::TheMachine().keyboard; }

  unit::RecordingHost host_;
};

TEST_F(KeyboardTest, TheBufferHoldsFifteenKeysAndDropsTheSixteenth) {
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(Keys().Type(Letter(i))) << i;
  EXPECT_FALSE(Keys().Type(Letter(15)));
  // A place freed by a read takes the next key, after the others.
  EXPECT_EQ(ReadKey(), 'a');
  // Letter 20 is 'u', out of sequence on purpose: it must come out after 'b' to 'o', which shows
  // that the freed place is filled at the end of the queue.
  EXPECT_TRUE(Keys().Type(Letter(20)));
  EXPECT_FALSE(Keys().Type(Letter(21)));
  for (int i = 1; i < 15; ++i) EXPECT_EQ(ReadKey(), 'a' + i);
  EXPECT_EQ(ReadKey(), 'u');
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, AKeyWithoutACharacterIsTwoReadsAndTakesOnePlace) {
  EXPECT_TRUE(Keys().Type(kF1));
  // F1 and 14 letters make 15 words, so the next one is refused; were F1 stored as two entries,
  // the last of these letters would already fail.
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(Keys().Type(Letter(i))) << i;
  EXPECT_FALSE(Keys().Type(Letter(14)));
  EXPECT_EQ(ReadKey(), 0);
  // The scan code waits outside the buffer, which has a place again.
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(Keys().Type(Letter(14)));
  EXPECT_EQ(ReadKey(), 0x3B);
  // The fifteen letters include the 'o' typed while the scan code was pending; 3Bh still came
  // before them all.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(ReadKey(), 'a' + i);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, KeyPressedRemovesNothing) {
  Keys().Type(Letter(0));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());
  // Three tests, one read and one more test make 5.
  EXPECT_EQ(host_.keyboard_calls, 5);  // the host sees every test and read
  // A read with nothing waiting and a host that has no more keys.
  EXPECT_EQ(ExitCode([] { ReadKey(); }), 124);
}

TEST_F(KeyboardTest, CtrlBreakEndsTheProgramAtTheNextReadOrLine) {
  struct Case {
    const char* what;
    uint16_t mode;
    std::function<void()> next;
  };
  const Case cases[] = {
      {"a key read", 0x0003, [] { ReadKey(); }},
      {"a console line", 0x0003, [] { platform::WriteLn("not written"); }},
      {"a key read in mode 13h", 0x0013, [] { ReadKey(); }},
      {"a console line in mode 13h", 0x0013, [] { platform::WriteLn("not written"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit::FreshMachine(host_);
    // The host is shared by the cases and FreshMachine does not clear its records, so the "^C" of
    // the previous case would still be there.
    host_.lines.clear();
    platform::Int10h(c.mode);
    Keys().Type(Letter(0));
    Keys().Type(kF1);
    Keys().Type(Letter(1));
    ReadKey();
    ReadKey();  // the 0 of F1: its scan code waits
    // At this point 'a' and F1 have left the buffer, 3Bh is pending and 'b' is still queued. The
    // break discards 'b' and leaves a single word in its place.
    Keys().CtrlBreak();
    EXPECT_EQ(Keys().buffered(), 1);  // the word 0000h
    // Neither a key test nor clearing the screen acts on the break.
    EXPECT_EQ(ExitCode([] { EXPECT_TRUE(KeyPressed()); }), std::nullopt);
    EXPECT_EQ(ExitCode([] { platform::ClrScr(); }), std::nullopt);
    EXPECT_TRUE(host_.lines.empty());
    // The break wins over the pending 3Bh: the read ends the program instead of returning the scan
    // code.
    EXPECT_EQ(ExitCode(c.next), 255);
    // The list is compared whole, so this also proves that the console line's own text never
    // reached the host.
    EXPECT_EQ(host_.lines, std::vector<std::string>{"^C"});
    EXPECT_EQ(platform::TheMachine().vga.mode, c.mode);
    EXPECT_EQ(unit::TextRow(0), c.mode == 0x0003 ? "^C" : "");
    // Ending the program uses up the word 0000h and the pending scan code as well as the break
    // itself.
    EXPECT_FALSE(Keys().KeyWaiting());
    EXPECT_FALSE(Keys().break_recorded());
  }
}

TEST(PcKeys, WordsAsThePlainKeyReadReturnsThem) {
  using platform::KeyModifiers;
  // The flags are in the order shift, ctrl, caps lock.
  const KeyModifiers none, shift{true, false, false}, ctrl{false, true, false},
      caps{false, false, true}, caps_shift{true, false, true};
  struct Case {
    const char* key;
    KeyModifiers mods;
    std::optional<uint16_t> word;
  };
  // The high byte is normally the scan code and the low byte the character: 1E61h is key 1Eh with
  // 'a'. Caps lock changes letters only, and shift undoes it; with shift or ctrl a function key
  // changes its high byte instead, as F1 does from 3Bh to 54h or 5Eh.
  const Case cases[] = {
      {"enter", none, 0x1C0D},
      {"esc", none, 0x011B},
      {"space", none, 0x3920},
      {"f1", none, 0x3B00},
      {"up", none, 0x4800},
      {"del", none, 0x5300},
      {"tab", none, 0x0F09},
      {"backspace", none, 0x0E08},
      {"f10", none, 0x4400},
      {"home", none, 0x4700},
      {"end", none, 0x4F00},
      {"pgup", none, 0x4900},
      {"pgdn", none, 0x5100},
      {"ins", none, 0x5200},
      {"left", none, 0x4B00},
      {"right", none, 0x4D00},
      {"down", none, 0x5000},
      {"a", none, 0x1E61},
      {"z", none, 0x2C7A},
      {"q", none, 0x1071},
      {"m", none, 0x326D},
      {"0", none, 0x0B30},
      {"1", none, 0x0231},
      {"9", none, 0x0A39},
      {"a", shift, 0x1E41},
      {"a", ctrl, 0x1E01},
      {"a", caps, 0x1E41},
      {"a", caps_shift, 0x1E61},
      {"1", shift, 0x0221},
      {"1", caps, 0x0231},
      {"f1", shift, 0x5400},
      {"f1", ctrl, 0x5E00},
      {"f10", ctrl, 0x6700},
      {"f1", caps, 0x3B00},
      {"enter", ctrl, 0x1C0A},
      {"2", ctrl, 0x0300},
      {"tab", shift, 0x0F00},
      // The enhanced keyboard's combinations, which the plain read drops.
      {"up", ctrl, std::nullopt},
      {"tab", ctrl, std::nullopt},
      {"1", ctrl, std::nullopt},
  };
  for (const Case& c : cases) {
    const platform::PcKey* key = platform::FindPcKey(c.key);
    ASSERT_NE(key, nullptr) << c.key;
    EXPECT_EQ(platform::PcKeyWord(*key, c.mods), c.word)
        << c.key << " shift " << c.mods.shift << " ctrl " << c.mods.ctrl << " caps "
        << c.mods.caps_lock;
  }
}

TEST(PcKeys, EveryScriptKeyIsInTheTable) {
  std::vector<std::string> names = {"enter", "esc",  "space", "tab",   "backspace",
                                    "up",    "down", "left",  "right", "home",
                                    "end",   "pgup", "pgdn",  "ins",   "del"};
  for (char c = 'a'; c <= 'z'; ++c) names.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) names.emplace_back(1, c);
  for (int n = 1; n <= 10; ++n) names.push_back("f" + std::to_string(n));
  for (const std::string& name : names) {
    const platform::PcKey* key = platform::FindPcKey(name);
    ASSERT_NE(key, nullptr) << name;
    EXPECT_EQ(key->normal >> 8, key->scan) << name;
    // Getting the same entry back means that no two of these keys share a scan code.
    EXPECT_EQ(platform::FindPcKeyByScan(key->scan), key) << name;
  }
  // The lookup is exact and lower case, so a script's "Enter" has to be lowered before it gets
  // here. Ctrl-Break has no entry because a script holds it as an item kind of its own, not as a
  // key word.
  for (const char* name : {"f11", "f12", "Enter", "", "ctrl-break"})
    EXPECT_EQ(platform::FindPcKey(name), nullptr) << name;
}

}  // namespace
