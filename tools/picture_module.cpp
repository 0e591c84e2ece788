// libscaler-picture.so: pcxtool's default conversion for a picture named on
// a program's command line (host/picture/picture_module.h), built from the
// conversion alone (tools/convert/).
#include <exception>
#include <new>

#include "host/module_loader.h"
#include "host/picture/picture_module.h"
#include "tools/convert/convert.h"
#include "tools/convert/error.h"

namespace {

// The conversion's own errors (scaler::Error) go to the program as they
// are; anything else the libraries throw becomes one of them.
host::ConvertedPicture ToPcx(const uint8_t* bytes, size_t size) {
  try {
    pcxkit::Converted converted = pcxkit::ConvertPicture({bytes, size}, pcxkit::ConvertOptions{});
    return {std::move(converted.pcx), std::move(converted.notes)};
  } catch (const scaler::Error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw scaler::Error(scaler::ExitCode::kNoInput, "out of memory");
  } catch (const std::exception& e) {
    throw scaler::Error(scaler::ExitCode::kNoInput, e.what());
  }
}

}  // namespace

SCALER_MODULE(picture, host::PictureModule, {ToPcx})
