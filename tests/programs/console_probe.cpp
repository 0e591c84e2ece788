// console_probe: the console's services as a DOS program of one's own uses
// them: colours, the cursor placed and asked for, text with and without a
// line end. The first key picks the colours of the screen: 'c' yellow on
// blue, any other the start-up grey on black; a second key ends it.
#include <string>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace {

void MainSequence() {
  const char key = platform::ReadKey();
  if (key == 'c') {
    platform::TextColor(platform::Yellow);
    platform::TextBackground(platform::Blue);
  }
  platform::ClrScr();
  platform::GotoXY(30, 12);
  platform::Write("Placed");
  platform::Write(" here");
  platform::GotoXY(1, 25);
  platform::Write("bottom");
  const int x = platform::WhereX(), y = platform::WhereY();
  platform::GotoXY(1, 1);
  platform::WriteLn("at " + std::to_string(x) + "," + std::to_string(y));
  platform::TextColor(platform::LightRed);
  platform::Write("red");
  platform::ReadKey();
}

}  // namespace

SCALER_PROGRAM("console_probe", nullptr, MainSequence);
