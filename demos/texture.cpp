// The texture's life: allocated, captured from the picture in the frame
// buffer, released.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/heap.h"

TexMap Tex;

void AllocTex() {
  platform::GetMem(Tex, 64000);
}

void CaptureTex() {
  TMapper& texture = *Tex;
  const VirtScreen& picture = *VirScr;
  for (int r = 0; r <= 199; ++r)
    for (int c = 0; c <= 319; ++c) texture[c + 1][r + 1] = picture[320 * r + c + 1];
}

void FreeTex() {
  platform::FreeMem(Tex, 64000);
}

void Scaler_ZeroGlobals() {
  Tex = {};
}
