// stretch1: the picture in three frames, one per key press: full size, then
// halved into a centred box, then quartered.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/keyboard.h"
#include "platform/program.h"

namespace {

constexpr uint16_t XSize = 320;
constexpr uint16_t YSize = 200;

uint16_t XScale, YScale;
uint16_t XStep, YStep;
uint16_t MidX, MidY;

// The common module's globals and the program's own.
void ZeroGlobals() {
  Scaler_ZeroGlobals();
  XScale = YScale = 0;
  XStep = YStep = 0;
  MidX = MidY = 0;
}

// The steps and the centring offsets for the current box.
void Scale() {
  XStep = static_cast<uint16_t>(XSize / XScale);
  YStep = static_cast<uint16_t>(YSize / YScale);
  MidX = static_cast<uint16_t>((XSize - XScale) >> 1);
  MidY = static_cast<uint16_t>((YSize - YScale) >> 1);
}

void MainSequence() {
  ShowTitle({"Start To The Bitmap Scaler, Scales By Div 2 At The Moment",
             "Hope To Be Improved With A Smooth Transition Scale 0..320",
             "Code : Velmar The Brimlok Oskvale"},
            "24.05.96");
  Gmode();
  AllocTex();
  LoadPcx("C:\\zips\\gen3.pcx", VirAddr);
  CaptureTex();
  Clscr(0);

  XScale = 320;
  YScale = 200;
  Scale();
  do {
    DrawScaled(XScale, YScale, XStep, YStep, static_cast<int16_t>(MidX),
               static_cast<int16_t>(MidY));
    Flip();
    Clscr(0);
    if (XScale > 60) XScale = XScale >> 1;
    if (YScale > 60) YScale = YScale >> 1;
    Scale();
    platform::ReadKey();
  } while (XScale != 40);

  platform::ReadKey();
  FreeTex();
}

}  // namespace

SCALER_PROGRAM("stretch1", ZeroGlobals, MainSequence);
