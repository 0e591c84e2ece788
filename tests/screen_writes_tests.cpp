// The count of writes to what the screen shows: every way the programs
// write to the visible memory, the DAC or the mode counts; writes elsewhere,
// reads and what the current mode does not show do not.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "MCGA/MCGA.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/screen.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::Mem;
using platform::TheMachine;
using platform::TheMemory;
using Bytes4 = std::array<uint8_t, 4>;

// Runs a table of small actions, each on a fresh machine in mode 13h or in text mode, and checks
// whether the machine's write count moved. The loop prepares the mode, takes a snapshot with
// CountScreenWrites, runs the action and lets WroteToScreen compare the two. The snapshot has to
// follow the mode setup, since setting a mode is itself counted.
TEST(ScreenWrites, WhatCountsAsWrittenToTheScreen) {
  struct Case {
    const char* what;
    bool graphics;  // in mode 13h after Gmode, or in text mode
    // A plain function pointer, so the lambdas capture nothing and reach the machine through
    // global calls.
    void (*act)();
    bool written;
  };
  // Many rows come in pairs on either side of a limit. Mode 13h shows 320 * 200 = 64000 bytes, so
  // offset 63999 counts and 64000 does not; text shows 80 * 25 * 2 = 4000. The four-byte object at
  // 0x9FFF:14 starts at 0x9FFFE and reaches two bytes into 0xA0000, while at offset 12 it ends at
  // 0x9FFFF, just below.
  const Case cases[] = {
      {"Flip", true, [] { Flip(); }, true},
      {"Flip of the same picture", true, [] { Flip(), Flip(); }, true},
      {"PutPixel on the screen", true, [] { PutPixel(5, 5, 3, VGA); }, true},
      {"PutPixel off the screen", true, [] { PutPixel(500, 300, 3, VGA); }, false},
      {"PutPixel into the frame buffer", true, [] { PutPixel(5, 5, 3, VirAddr); }, false},
      {"Clscr", true, [] { Clscr(0); }, false},
      {"SetPal", true, [] { SetPal(1, 2, 3, 4); }, true},
      {"one DAC component", true, [] { platform::PortOut(0x3C9, 7); }, true},
      {"GetPal", true,
       [] {
         uint8_t r, g, b;
         GetPal(1, r, g, b);
       },
       false},
      {"the DAC's write index alone", true, [] { platform::PortOut(0x3C8, 9); }, false},
      {"the last visible byte", true, [] { Mem(VGA, 63999) = 1; }, true},
      {"past the visible bytes", true, [] { Mem(VGA, 64000) = 1; }, false},
      {"a Far pointer's object over the screen", true,
       [] {
         (*platform::Far<Bytes4>{0x9FFF, 14})[0] = 1;
       },
       true},
      {"a Far pointer's object below it", true,
       [] {
         (*platform::Far<Bytes4>{0x9FFF, 12})[0] = 1;
       },
       false},
      {"the text page in mode 13h", true, [] { Mem(platform::kTextSegment, 0) = 'x'; }, false},
      {"a console line in mode 13h", true, [] { platform::WriteLn("Runtime error"); }, false},
      {"ClrScr in mode 13h", true, [] { platform::ClrScr(); }, false},
      {"the same mode set again", true, [] { platform::Int10h(0x0013); }, true},
      {"text mode", true, [] { platform::Int10h(0x0003); }, true},
      {"a console line", false, [] { platform::WriteLn("PCX Not Found"); }, true},
      {"ClrScr", false, [] { platform::ClrScr(); }, true},
      {"the last text cell", false, [] { Mem(platform::kTextSegment, 3999) = 7; }, true},
      {"past the text page", false, [] { Mem(platform::kTextSegment, 4000) = 7; }, false},
      {"the graphics memory in text mode", false, [] { Mem(VGA, 0) = 1; }, false},
      {"the DAC in text mode", false, [] { SetPal(1, 2, 3, 4); }, false},
      {"the screen sampled", false,
       [] {
         auto screen = std::make_unique<platform::Screen>();
         platform::SampleScreen(TheMachine(), *screen);
       },
       false},
      {"the whole memory through its address", false, [] { TheMemory().LinearPtr(0); }, true},
      {"a read of the whole memory", false, [] { (void)TheMemory().ViewLinear(0)[0xB8000]; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unit::RecordingHost host;
    // A new machine for each row keeps the mode, palette and memory left by one action from
    // affecting the next.
    unit::FreshMachine(host);
    if (c.graphics) Gmode();
    const platform::ScreenWrites before = platform::CountScreenWrites(TheMachine());
    // Without an action the comparison must report nothing, or the rows that expect a write would
    // pass whatever the action did.
    EXPECT_FALSE(platform::WroteToScreen(TheMachine(), before));
    c.act();
    EXPECT_EQ(platform::WroteToScreen(TheMachine(), before), c.written);
  }
}

}  // namespace
