/*
 * Encodes the picture as a PNG in memory before the folder is opened, writes it to a temporary
 * file there and publishes that under the lowest free number.
 */
#include "host/window/window_screenshot.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/exit_codes.h"
#include "host/output/output_file.h"
#include "host/png/png_writer.h"

namespace host {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxNumber = 99999;

// Pads to four digits without cutting longer numbers: 7 gives screenshot-0007.png, 12345 gives
// screenshot-12345.png.
std::string Name(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "screenshot-%04d.png", number);
  return name;
}

}  // namespace

fs::path SaveScreenshot(const fs::path& folder, Size size, std::span<const uint8_t> rgb) {
  PngEncoder encoder(6);
  const auto png = encoder.Rgb(size.width, size.height, rgb);
  const UniqueFd dir = OpenFolder(folder);
  std::string temp;
  UniqueFd fd = CreateTemporaryInFolder(dir.get(), ".screenshot-", temp, folder / ".screenshot-");
  try {
    WriteAll(fd.get(), png.data(), png.size(), folder / temp);
    // Closed by hand, because a write error may show only at the close and must stop the
    // publishing.
    if (const int error = fd.Close()) throw WriteError(folder / temp, error);
    // The first free name; an existing file is never replaced.
    for (int number = 1; number <= kMaxNumber; ++number) {
      const std::string name = Name(number);
      if (PublishInFolder(dir.get(), temp, name, folder / name)) return folder / name;
    }
  } catch (...) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    throw;
  }
  ::unlinkat(dir.get(), temp.c_str(), 0);
  // Thrown outside the try, so that the temporary file is not unlinked twice.
  throw scaler::Error(ExitCode::kCannotCreate, "no free screenshot name in " + QuotePath(folder));
}

}  // namespace host
