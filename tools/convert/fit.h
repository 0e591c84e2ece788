// Fits a picture into the demos' 320x200 screen. That screen is shown at 4:3, so each
// of its pixels is 1.2 times as high as it is wide; a source of square pixels is placed
// so that its shape on that screen is its own.
//
// Resampling works in linear light on premultiplied alpha: an area average when
// shrinking, bilinear when enlarging, chosen for each axis. Transparent parts, and the
// bars of kFit, come out black.
#pragma once

#include "tools/convert/image_loader.h"

namespace pcxkit {

enum class FitMode {
  kFit,      // all of the source, black bars where its shape differs from 4:3
  kFill,     // the whole screen, the source cropped to 4:3 around its centre
  kStretch,  // all of the source on the whole screen, its shape lost
};

// Which part of the source (in source pixels) goes to which part of the screen.
struct Placement {
  double sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

Placement PlaceOnScreen(int source_width, int source_height, FitMode mode);

// A 320x200 opaque picture.
RgbaImage FitToScreen(const RgbaImage& source, FitMode mode);

}  // namespace pcxkit
