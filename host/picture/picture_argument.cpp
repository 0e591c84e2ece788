#include "host/picture/picture_argument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "host/output/input_file.h"
#include "host/output/output_file.h"
#include "scaler/features.h"
#include "tools/convert/picture_kind.h"

#if SCALER_HAVE(MODULES)
#include "host/module_loader.h"
#include "host/picture/picture_module.h"
#endif

namespace host {
namespace {

// As pcxtool: larger inputs are refused unread.
constexpr off_t kMaxImageBytes = off_t{1} << 28;

}  // namespace

bool PreparePicture(const std::filesystem::path& path, PictureArgument& picture,
                    std::string& error) {
  const std::string shown = QuotePath(path);
  const auto fail = [&](const std::string& why) {
    error = "cannot read " + shown + ": " + why;
    return false;
  };
  struct stat st;
  std::string refused;
  UniqueFd fd = OpenInputFile(path, st, refused);
  if (!fd) return fail(refused);
  char head[pcxkit::kPictureHeadSize] = {};
  ssize_t got;
  do got = ::pread(fd.get(), head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) return fail(std::strerror(errno));
  const std::string_view start(head, static_cast<size_t>(got));
  switch (pcxkit::KindOfPicture(start)) {
    case pcxkit::PictureKind::kPcx:
      picture.file = path;
      return true;
    case pcxkit::PictureKind::kOther:
      error = shown + " is " + pcxkit::WhatThePictureIs(start) + ", not a " +
              pcxkit::kPictureFormats + " picture";
      return false;
    default:
      break;
  }
  if (st.st_size > kMaxImageBytes) return fail("larger than 256 MB");
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
#if SCALER_HAVE(MODULES)
  std::string why;
  const auto* module = LoadModule<PictureModule>("picture", why);
  if (module && module->to_pcx(bytes.data(), bytes.size(), picture.converted, picture.notes, why))
    return true;
  error = "cannot convert " + shown + ": " + why;
#else
  error = "cannot convert " + shown + ": converting pictures is not part of this build";
#endif
  return false;
}

}  // namespace host
