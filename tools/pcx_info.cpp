/*
 * Builds the text report on a PCX file from three independent readings of the same bytes. The
 * header fields are printed as stored, then a strict decode is tried only for its verdict, and
 * last comes what the demos' loader makes of the file. That last part joins two sources:
 * LoadAsDemos supplies the exit code, surface and palette, while ViewAsDemos counts dropped,
 * unread and empty packets. A bad picture becomes a line of the report and does not stop the later
 * sections.
 */
#include "tools/pcx_info.h"

#include <set>
#include <sstream>

#include "tools/convert/pcx_image.h"
#include "tools/demo_load.h"
#include "tools/pcx_reader.h"

namespace pcxkit {
namespace {

// The run-time errors a load can end with.
constexpr int kShortFile = 100;
constexpr int kHeapFull = 203;

// A PCX file starts with the byte 10, the same value DecodePcx insists on.
const char* ManufacturerName(int m) {
  return m == 10 ? "ZSoft PCX" : "not PCX";
}

// Value 1 has no entry, so it is reported as unknown like everything outside 0 to 5.
const char* VersionName(int v) {
  switch (v) {
    case 0:
      return "2.5";
    case 2:
      return "2.8 with palette";
    case 3:
      return "2.8 without palette";
    case 4:
      return "Paintbrush for Windows";
    case 5:
      return "3.0 or later";
    default:
      return "unknown";
  }
}

// The fields are not checked first, so a damaged header can print odd sizes: xmin 10 with xmax 5
// gives a width of -4.
void DescribeHeader(std::ostringstream& out, const PcxHeader& h) {
  out << "header:\n"
      << "  manufacturer:    " << h.manufacturer << " (" << ManufacturerName(h.manufacturer)
      << ")\n"
      << "  version:         " << h.version << " (" << VersionName(h.version) << ")\n"
      << "  encoding:        " << h.encoding << (h.encoding == 1 ? " (RLE)" : " (unknown)") << "\n"
      << "  bits per pixel:  " << h.bits_per_pixel << "\n"
      << "  window:          " << h.xmin << "," << h.ymin << " - " << h.xmax << "," << h.ymax
      << " (" << h.width() << "x" << h.height() << ")\n"
      << "  dpi:             " << h.hdpi << " x " << h.vdpi << "\n"
      << "  planes:          " << h.planes << "\n"
      << "  bytes per line:  " << h.bytes_per_line << "\n"
      << "  palette type:    " << h.palette_type
      << (h.palette_type == 1   ? " (colour)"
          : h.palette_type == 2 ? " (grey)"
                                : "")
      << "\n";
}

void DescribeDemoView(std::ostringstream& out, std::span<const uint8_t> file,
                      const std::optional<PcxHeader>& h) {
  // The verdict is the real loader's, on the emulated PC; the details of
  // the packets come from the tool's own reading of the file.
  const DemoLoad load = LoadAsDemos(file);
  const DemoView view = ViewAsDemos(file);
  out << "what the demos show:\n";
  // A full heap is handled first because nothing was decoded then, and the lines below would
  // describe a screen that does not exist.
  if (load.exit_code == kHeapFull) {
    out << "  nothing: the file copy of " << file.size() << " bytes does not fit in the "
        << load.heap_free
        << " bytes the heap has left after the screen buffer and the texture, so the demos"
           " end with run-time error 203\n";
    return;
  }
  if (file.size() > kMaxFileSize)
    out << "  file is larger than 65535 bytes, the most a DOS program holds in one block;"
           " the demos still load it whole\n";
  // The division rounds down, so a row counts only when complete: 1000 bytes written are reported
  // as 3 rows of 320, with the 40 left over visible only in the byte count.
  out << "  rows decoded: " << load.written / kWidth << " of " << kHeight << " (" << load.written
      << " of " << kPixelCount << " bytes)\n";
  // Pixel data lies between offset 128 and the last 768 bytes, so a file of up to 896 bytes has
  // none. Beyond that size the index size - 769 is valid. The loader does not treat the marker as
  // special: it comes before the palette, and 12 is below 0xC0, so it decodes as a literal pixel.
  if (load.written < kPixelCount) {
    if (file.size() <= kHeaderSize + kPaletteSize)
      out << "  the file is too short to hold pixel data after its header\n";
    else if (load.written > 0 && file[file.size() - 769] == kPaletteMarker)
      out << "  the data ends early: the marker byte 12 is decoded as one more pixel\n";
    // Unwritten surface bytes are 0, hence entry 0; its colour is given only for a load that
    // succeeded.
    if (load.exit_code == 0)
      out << "  the rest of the screen shows palette entry 0: red " << int{load.dac[0]}
          << ", green " << int{load.dac[1]} << ", blue " << int{load.dac[2]} << " (of 63)\n";
  }
  if (view.dropped > 0)
    out << "  a run crosses the end of the screen: " << view.dropped << " bytes dropped\n";
  // One unread byte is normal and not reported: when the 64000th pixel is decoded in a well-formed
  // file, the marker is still left before the palette.
  if (view.unread > 1)
    out << "  " << view.unread << " bytes of data before the palette are never read\n";
  if (view.empty_packets > 0)
    out << "  " << view.empty_packets << " run headers of count 0 (they write nothing)\n";
  // The product covers pictures with several planes: 3 planes of 320 bytes make lines of 960,
  // which the demos would spread over three rows.
  if (h && load.written > 0 && (h->bytes_per_line != kWidth || h->planes != 1))
    out << "  the demos lay out 320 bytes per row; this picture's lines are "
        << h->bytes_per_line * h->planes << " bytes, so they will not line up\n";
  // Both early returns come before the palette is described, since a load that failed gives no
  // colours to report.
  if (load.exit_code == kShortFile) {
    out << "  palette: none; the file is shorter than 768 bytes, so the demos end with"
           " run-time error 100\n";
    return;
  }
  if (load.exit_code != 0) {
    out << "  the demos end with exit code " << load.exit_code << "\n";
    return;
  }
  // Only the written part of the surface is counted; the zeros after it would otherwise add colour
  // 0 to a picture that does not use it.
  std::set<int> colours(load.surface.begin(),
                        load.surface.begin() + static_cast<ptrdiff_t>(load.written));
  const int r = load.dac[0], g = load.dac[1], b = load.dac[2];
  out << "  colours used:  " << colours.size() << "\n"
      << "  background:    colour 0, red " << r << ", green " << g << ", blue " << b << " (of 63)"
      << (r == 0 && g == 0 && b == 0 ? ", black" : "") << "; the demos clear the screen to it\n"
      << "  palette: last 768 bytes (from offset " << file.size() - kPaletteSize
      << "), each component >> 2\n";
  // The size test has to come first: a file of exactly 768 bytes is all palette, and size - 769
  // would wrap round to a huge index.
  if (file.size() < kPaletteSize + 1 || file[file.size() - 769] != kPaletteMarker)
    out << "  no marker byte 12 before the palette: the last 768 bytes are taken all the same\n";
}

}  // namespace

std::string DescribePcx(std::span<const uint8_t> file) {
  std::ostringstream out;
  out << "size: " << file.size() << " bytes\n";
  const auto h = ParseHeader(file);
  if (h)
    DescribeHeader(out, *h);
  else
    out << "header: incomplete (a PCX header is 128 bytes)\n";

  // The decoded image is thrown away; the call is made for its checks, and the message of the
  // exception says which one failed.
  try {
    DecodePcx(file);
    out << "picture: well-formed 320x200, 256 colours, palette marker 12\n";
  } catch (const scaler::Error& e) {
    out << "picture: not a well-formed 320x200 256-colour PCX (" << e.message() << ")\n";
  }

  // The demos ignore the header, so their view is described even when h is empty or the strict
  // decode refused the file.
  DescribeDemoView(out, file, h);
  return out.str();
}

}  // namespace pcxkit
