// stretch3: the picture fades in from white, then shrinks, centred, to a
// twentieth of its size and grows back, over and over, 30 ms per frame,
// until a key is pressed; then back to text mode.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/timer.h"

namespace {

uint16_t Xstep, Ystep;
bool Zoom;
uint16_t XScale, YScale;
int16_t Midx, Midy;
int16_t X, Y;

// The common module's globals and the program's own.
void ZeroGlobals() {
  Scaler_ZeroGlobals();
  Xstep = Ystep = 0;
  Zoom = false;
  XScale = YScale = 0;
  Midx = Midy = 0;
  X = Y = 0;
}

// Loads and captures the picture, then fades it in from white: every pass
// moves each palette entry one step towards the picture's colours, reading
// the current state back from the palette registers.
void Texture() {
  AllocTex();
  LoadPcx("C:\\qwork\\vornix1.pcx", VirAddr);
  CaptureTex();
  for (X = 0; X <= 255; ++X) SetPal(static_cast<uint8_t>(X), 63, 63, 63);
  do {
    for (X = 0; X <= 255; ++X) {
      GetPal(static_cast<uint8_t>(X), Tmp[1], Tmp[2], Tmp[3]);
      if (Colors[3 * X] < Tmp[1]) Tmp[1] = Tmp[1] - 1;
      if (Colors[3 * X + 1] < Tmp[2]) Tmp[2] = Tmp[2] - 1;
      if (Colors[3 * X + 2] < Tmp[3]) Tmp[3] = Tmp[3] - 1;
      SetPal(static_cast<uint8_t>(X), Tmp[1], Tmp[2], Tmp[3]);
    }
    Flip();
  } while (!platform::KeyPressed());
}

// One step of the back-and-forth, then the frame's pause.
void Zoomit() {
  if (Xstep < 22 && !Zoom) {
    Xstep = Xstep + 1;
    Ystep = Ystep + 1;
    if (Xstep == 21) Zoom = true;
  }
  if (Zoom) {
    Xstep = Xstep - 1;
    Ystep = Ystep - 1;
    if (Xstep <= 1) Zoom = false;
  }
  platform::Delay(30);
}

void MainSequence() {
  ShowTitle({"Stage 3 Of Scaler Code : Bit Of A Smother Scaler And Only Scales 1 Pic",
             "Tests To See Size Of Scaled Pic And Draws That Part Only",
             "Needs To Be Smoothed Out On The Edges", "Coded Of Coz By The Brimlok Oskvale"},
            "5.06.96");
  Gmode();
  Texture();

  Xstep = 1;
  Ystep = 1;
  platform::ReadKey();
  do {
    XScale = static_cast<uint16_t>(320 / Xstep);
    YScale = static_cast<uint16_t>(200 / Ystep);
    Midx = static_cast<int16_t>((320 - XScale) / 2);
    Midy = static_cast<int16_t>((200 - YScale) / 2);
    DrawScaled(XScale, YScale, Xstep, Ystep, Midx, Midy);
    Zoomit();
    Flip();
    Clscr(0);
  } while (!platform::KeyPressed());

  platform::ReadKey();
  FreeTex();
  Tmode();
}

}  // namespace

SCALER_PROGRAM("stretch3", ZeroGlobals, MainSequence);
