// libscaler-picture.so: pcxtool's default conversion for a picture named on
// a program's command line (host/picture/picture_module.h), built from the
// conversion alone (tools/convert/).
#include <exception>
#include <new>

#include "host/module_loader.h"
#include "host/picture/picture_module.h"
#include "tools/convert/convert.h"

namespace {

bool ToPcx(const uint8_t* bytes, size_t size, std::vector<uint8_t>& pcx,
           std::vector<std::string>& notes, std::string& why_not) {
  try {
    pcxkit::Converted converted = pcxkit::ConvertPicture({bytes, size}, pcxkit::ConvertOptions{});
    pcx = std::move(converted.pcx);
    notes = std::move(converted.notes);
    return true;
  } catch (const std::bad_alloc&) {
    why_not = "out of memory";
  } catch (const std::exception& e) {
    why_not = e.what();
  }
  return false;
}

}  // namespace

SCALER_MODULE(picture, host::PictureModule, {ToPcx})
