// Fits a picture into the demos' 320x200 screen. That screen is shown at 4:3, so each
// of its pixels is 1.2 times as high as it is wide; a source of square pixels is placed
// so that its shape on that screen is its own.
//
// Resampling works in linear light on premultiplied alpha: an area average when
// shrinking, bilinear when enlarging, chosen for each axis. Transparent parts, and the
// bars of kFit, come out black.
#pragma once

#include <vector>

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

// The least fraction of a source of this size that still gives each screen
// pixel its own source pixels (1 when the source is enlarged): what a
// decoder that can decode smaller needs to give.
double ScaleNeeded(int source_width, int source_height, FitMode mode);

// Fits a picture handed on row by row (image_loader.h): holds one source row
// at a time and the screen's sums, never the source. A source decoded at a
// fraction of its declared size is placed as the declared picture would be.
class ScreenFitter : public RowSink {
 public:
  explicit ScreenFitter(FitMode mode) : mode_(mode) {}
  void Begin(const DecodedSize& size) override;
  void Row(int y, const uint8_t* rgba) override;
  // The 320x200 opaque picture, once every row has come.
  RgbaImage Screen() const;

 private:
  struct Taps {
    int first = 0;
    std::vector<float> weights;
  };
  static std::vector<Taps> AxisTaps(double start, double length, int source_size, int count);

  FitMode mode_;
  Placement p_{};
  int source_width_ = 0;
  std::vector<Taps> xs_, ys_;
  std::vector<float> row_, sums_;
  int first_user_ = 0;
};

// A 320x200 opaque picture.
RgbaImage FitToScreen(const RgbaImage& source, FitMode mode);

}  // namespace pcxkit
