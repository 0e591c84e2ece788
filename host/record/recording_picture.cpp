/*
 * Fills a RecordingPicture from a screen in one of two ways: graphics pixels are doubled straight
 * from the screen, text is first rendered into the scratch buffer and then cropped cell by cell.
 */
#include "host/record/recording_picture.h"

#include <algorithm>
#include <cstring>

#include "host/frames.h"
#include "host/text/text_screen.h"

namespace host {

void ToRecordingPicture(const platform::Screen& screen, RecordingPicture& out,
                        std::vector<uint8_t>& text) {
  if (screen.graphics()) {
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      const uint8_t* from = &screen.pixels[static_cast<size_t>(y * platform::kScreenWidth)];
      // Screen row 1 fills output rows 2 and 3: it is widened at offset 1280, then copied to 1920.
      uint8_t* row = &out.indices[static_cast<size_t>(2 * y * kRecordingWidth)];
      for (int x = 0; x < platform::kScreenWidth; ++x) row[2 * x] = row[2 * x + 1] = from[x];
      std::memcpy(row + kRecordingWidth, row, kRecordingWidth);
    }
    out.rgb = Palette8(screen);
    out.colors = 256;
    return;
  }
  int width = 0, height = 0;
  RenderTextScreen(screen, true, text, width, height);
  for (int y = 0; y < kRecordingHeight; ++y) {
    const uint8_t* from = &text[static_cast<size_t>(y * width)];
    uint8_t* row = &out.indices[static_cast<size_t>(y * kRecordingWidth)];
    for (int cell = 0; cell < platform::kTextColumns; ++cell)
      std::memcpy(row + cell * 8, from + cell * kCellWidth, 8);
  }
  // The picture may be reused after a graphics screen, so old colours past the text palette are
  // cleared.
  out.rgb.fill(0);
  std::copy(TextPalette().begin(), TextPalette().end(), out.rgb.begin());
  out.colors = 16;
}

}  // namespace host
