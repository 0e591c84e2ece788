// poll: a line, then a keyboard poll on a still screen until a key, which
// ends it.
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace {

void MainSequence() {
  platform::WriteLn("Polling until a key");
  while (!platform::KeyPressed()) {
  }
  platform::ReadKey();
}

}  // namespace

SCALER_PROGRAM("poll", nullptr, MainSequence);
