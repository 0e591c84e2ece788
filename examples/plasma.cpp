// plasma: a title screen, then a plasma of four waves drawn into the frame
// buffer once; a key starts its palette cycling, one colour a frame, 20 ms
// per frame, until another key ends it and the screen returns to text.
#include <string>

#include "MCGA/MCGA.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/timer.h"

namespace {

platform::PArray<uint8_t, 0, 255> Wave;  // one period of a wave, 0 to 63
uint8_t Phase;
uint16_t Frames;

void ZeroGlobals() {
  for (int I = 0; I <= 255; ++I) Wave[I] = 0;
  Phase = 0;
  Frames = 0;
}

// Two parabolas, up and down: near enough a sine, in whole numbers.
void MakeWave() {
  for (uint16_t I = 0; I <= 255; ++I) {
    const uint16_t T = I & 127;
    const uint16_t Arch = static_cast<uint16_t>(T * (128 - T) / 128);  // 0 to 32
    Wave[I] = static_cast<uint8_t>(I < 128 ? 31 + Arch : 32 - Arch);
  }
}

void DrawPlasma() {
  for (int16_t Y = 0; Y <= 199; ++Y)
    for (int16_t X = 0; X <= 319; ++X) {
      const uint16_t Col =
          static_cast<uint16_t>(Wave[(X * 2) & 255] + Wave[(Y * 3) & 255] + Wave[(X + Y) & 255] +
                                Wave[(static_cast<uint16_t>(X * X + Y * Y) >> 7) & 255]);
      PutPixel(X, Y, static_cast<uint8_t>(Col), VirAddr);
    }
}

// Colour N shows the wave at N + Phase: red, green and blue a third apart.
void SetColours() {
  for (uint16_t N = 0; N <= 255; ++N) {
    const uint8_t At = static_cast<uint8_t>(N + Phase);
    SetPal(static_cast<uint8_t>(N), Wave[At], Wave[static_cast<uint8_t>(At + 85)],
           Wave[static_cast<uint8_t>(At + 170)]);
  }
}

void MainSequence() {
  platform::ClrScr();
  platform::WriteLn("Plasma : Four Waves And A Turning Palette");
  platform::WriteLn("A Key Starts It Turning, Another Ends It");
  platform::WriteLn();
  platform::WriteLn("26.12.26");
  platform::ReadKey();

  Gmode();
  MakeWave();
  SetColours();
  DrawPlasma();
  Flip();
  platform::ReadKey();
  do {
    Phase = static_cast<uint8_t>(Phase + 1);
    SetColours();
    Frames = static_cast<uint16_t>(Frames + 1);
    platform::Delay(20);
  } while (!platform::KeyPressed());
  platform::ReadKey();
  Tmode();
  platform::WriteLn("Plasma ended after " + std::to_string(Frames) + " frames.");
}

}  // namespace

SCALER_PROGRAM("plasma", ZeroGlobals, MainSequence);
