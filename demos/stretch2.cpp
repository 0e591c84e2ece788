// stretch2: the whole screen in every frame, sampled with a step that
// climbs from 0 to 6 and falls back to 1, over and over, until a key is
// pressed. Above step 1 the fetches wrap around the texture's 16-bit
// offsets, so the screen shows strips of reduced copies.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace {

constexpr uint16_t Xsize = 320;
constexpr uint16_t Ysize = 200;

uint16_t Xstep, Ystep;
bool Zoom;

// The common module's globals and the program's own.
void ZeroGlobals() {
  Scaler_ZeroGlobals();
  Xstep = Ystep = 0;
  Zoom = false;
}

void MainSequence() {
  ShowTitle({"Next Stage Of Scaler -- A Poor Looking Zoom In/Out Work In Progress",
             "Code Velmar Oskvale"},
            "24.05.96");
  Gmode();
  AllocTex();
  LoadPcx("C:\\windows\\s_dragon.pcx", VirAddr);
  CaptureTex();
  Clscr(0);

  Xstep = 0;  // Ystep is still 0 and Zoom false, as every global at start
  do {
    DrawScaled(Xsize, Ysize, Xstep, Ystep, 0, 0);
    Flip();
    Clscr(0);
    if (Xstep < 8 && !Zoom) {
      Xstep = Xstep + 1;
      Ystep = Ystep + 1;
      if (Xstep == 7) Zoom = true;
    }
    if (Zoom) {
      Xstep = Xstep - 1;
      Ystep = Ystep - 1;
      if (Xstep <= 1) Zoom = false;
    }
  } while (!platform::KeyPressed());

  platform::ReadKey();
  FreeTex();
}

}  // namespace

SCALER_PROGRAM("stretch2", ZeroGlobals, MainSequence);
