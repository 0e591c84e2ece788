// The recorder keeps the last frame up to date from the parts the program
// wrote to: after every sample the frame it holds is what the screen shows,
// a new frame is recorded exactly when that differs, and a screen shown
// again is not recorded again.
#include <gtest/gtest.h>

#include <memory>

#include "MCGA/MCGA.h"
#include "host/frames.h"
#include "host/program_clock.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/video_bios.h"
#include "tests/machine_fixture.h"

namespace {

using platform::Mem;

class Counter : public host::FrameSink {
 public:
  void OnFrame(const host::Frame&) override { ++frames; }
  void OnShownAgain(const host::Frame&) override { ++again; }
  int frames = 0;
  int again = 0;
};

TEST(FrameRecorder, TheLastFrameIsWhatTheScreenShows) {
  struct Step {
    const char* what;
    void (*act)();
    bool recorded;  // a new frame
    bool shown;     // a frame, new or again
  };
  // In this order, on one machine.
  const Step steps[] = {
      {"the first sample", [] {}, true, true},
      {"nothing written", [] {}, false, false},
      {"mode 13h", [] { Gmode(); }, true, true},
      {"a pixel", [] { PutPixel(5, 5, 3, VGA); }, true, true},
      {"the same pixel again", [] { PutPixel(5, 5, 3, VGA); }, false, true},
      {"one colour", [] { SetPal(3, 63, 0, 0); }, true, true},
      {"the same colour again", [] { SetPal(3, 63, 0, 0); }, false, true},
      {"a pixel and a colour", [] { PutPixel(6, 5, 4, VGA), SetPal(4, 0, 63, 0); }, true, true},
      {"a pixel changed and changed back", [] { PutPixel(6, 5, 9, VGA), PutPixel(6, 5, 4, VGA); },
       false, true},
      {"the text page, unseen in mode 13h", [] { Mem(platform::kTextSegment, 0) = 'x'; }, false,
       false},
      {"a pixel after the text page", [] { PutPixel(7, 5, 3, VGA); }, true, true},
      {"text mode", [] { platform::Int10h(0x0003); }, true, true},
      {"a console line", [] { platform::WriteLn("PCX Not Found"); }, true, true},
      {"the DAC and the graphics memory, unseen in text mode",
       [] { SetPal(1, 1, 2, 3), Mem(VGA, 0) = 9; }, false, false},
      {"the same line again over it",
       [] {
         platform::ClrScr();
         platform::WriteLn("PCX Not Found");
       },
       false, true},
      {"a cell", [] { Mem(platform::kTextSegment, 3998) = 'z'; }, true, true},
      {"mode 13h again, cleared", [] { platform::Int10h(0x0013); }, true, true},
      {"the colour written in text mode, again", [] { SetPal(1, 1, 2, 3); }, true, true},
  };

  unit::RecordingHost host;
  unit::FreshMachine(host);
  host::ProgramClock clock(70, false);
  host::FrameRecorder recorder(clock);
  Counter sink;
  recorder.AddSink(&sink);
  auto screen = std::make_unique<platform::Screen>();
  int frames = 0;
  int again = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(recorder.Sample(platform::TheMachine()), step.recorded);
    frames += step.recorded;
    again += step.shown && !step.recorded;
    EXPECT_EQ(sink.frames, frames);
    EXPECT_EQ(sink.again, again);
    platform::SampleScreen(platform::TheMachine(), *screen);
    EXPECT_TRUE(recorder.last().SameFrame(*screen));
    if (screen->graphics()) {
      EXPECT_EQ(recorder.last().dac, screen->dac);
    }
  }
}

}  // namespace
