// Where the window puts the screen. The screen (320x200, or 720x400 in text
// mode) is shown 4:3 as a CRT showed it, or with square pixels; letterboxed
// in the window; first enlarged by whole factors with nearest-neighbour so
// that every pixel stays sharp and rows stay even, then brought to the
// letterbox's size by one filtered step of less than one factor.
#pragma once

namespace host {

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// The shape the picture is shown in: 4:3, or its own with square pixels.
Size ShownShape(Size picture, bool aspect);

// The window for `scale`: scale x 320 by scale x 240 (x 200 with square
// pixels).
Size WindowSize(int scale, bool aspect);

// The largest scale whose window takes at most 85% of the usable desktop
// in each direction; at least 1.
int DefaultScale(Size usable, bool aspect);

// The largest rectangle of `shape` centred in `output`.
Rect Letterbox(Size output, Size shape);

// Whole factors per direction so that picture x factors is at least `shown`
// (the filtered step then only shrinks), at least 1, and no larger than
// `max_texture` where that is given (non-zero).
Size PrescaleFactors(Size picture, Size shown, Size max_texture = {});

// The size of a screenshot of `picture`: a whole multiple of its width of
// at least 1280, and the height that its shape gives.
Size ScreenshotSize(Size picture, bool aspect);

}  // namespace host
