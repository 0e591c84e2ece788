// The picture conversion as a module, libscaler-picture.so (module_loader.h),
// so that only a run given a PNG, JPEG, GIF or WebP loads libpng, libjpeg,
// giflib, libwebp and libimagequant. The module is built from the picture tool's code
// (tools/picture_module.cpp) and converts exactly as `pcxtool convert` does
// by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ConvertedPicture {
  std::vector<uint8_t> pcx;
  std::vector<std::string> notes;  // what had to give way (less dithering, fewer colours)
};

struct PictureModule {
  static constexpr char kModuleKind[] = "picture";
  // The PNG, JPEG, GIF or WebP in `bytes` as a PCX picture the programs show
  // whole, with the notes pcxtool gives. Throws scaler::Error
  // (ExitCode::kNoInput) with the reason, as pcxtool says it, when it cannot.
  ConvertedPicture (*to_pcx)(const uint8_t* bytes, size_t size);
};

}  // namespace host
