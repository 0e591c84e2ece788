// PICTURE on a program's command line: the file the program opens in place
// of its own picture. A PNG, JPEG, GIF or WebP (told by its first bytes) is
// converted in memory by the picture module, exactly as `pcxtool convert`
// does by default; a file whose header is a 256-colour PCX's is given to the
// program as it is, for its own loader to judge, as if it were installed;
// anything else is refused, naming what it looks like (tools/convert/picture_kind.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

struct PictureArgument {
  std::filesystem::path file;      // as it is; empty when converted
  std::vector<uint8_t> converted;  // the PCX made from an image
  std::vector<std::string> notes;  // what the conversion had to give way on
};

// Only a regular file is taken (a FIFO or a device is refused, never waited
// on). Throws scaler::Error (ExitCode::kNoInput), one line, when the file
// cannot be read or converted.
PictureArgument PreparePicture(const std::filesystem::path& path);

}  // namespace host
