// make_pictures OUTDIR: writes the demos' three pictures under OUTDIR, the folder that
// is drive C:, as OUTDIR/zips/gen3.pcx, OUTDIR/windows/s_dragon.pcx and
// OUTDIR/qwork/vornix1.pcx.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "host/exit_codes.h"
#include "tools/convert/pcx_writer.h"
#include "tools/file_io.h"
#include "tools/pictures.h"

int main(int argc, char** argv) {
  // An argument that begins with a dash is taken for a mistyped option, so a folder with such a
  // name has to be passed as ./-name.
  if (argc != 2 || argv[1][0] == '-') {
    std::cerr << "usage: make_pictures OUTDIR\n";
    return host::ToInt(host::ExitCode::kUsage);
  }
  const std::filesystem::path root = argv[1];
  try {
    for (const pcxkit::PictureSlot& slot : pcxkit::PictureSlots()) {
      // A slot with a null make function has no generated picture, so its folder is not created
      // either.
      if (!slot.make) continue;
      const std::filesystem::path folder = root / slot.folder;
      std::error_code ec;
      // A folder that exists already is no error here, so the tool can run again over its own
      // output; a real failure arrives in ec and is rethrown as the type caught below.
      std::filesystem::create_directories(folder, ec);
      if (ec)
        throw scaler::Error(scaler::ExitCode::kFailure,
                            "cannot create " + pcxkit::Quote(folder) + ": " + ec.message());
      pcxkit::WriteOutput(folder / slot.file, pcxkit::EncodePcx(slot.make()));
    }
  } catch (const scaler::Error& e) {
    std::cerr << "make_pictures: " << e.what() << "\n";
    return host::ToInt(host::ExitCode::kFailure);
  }
  return host::ToInt(host::ExitCode::kOk);
}
