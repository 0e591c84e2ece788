/*
 * Turns the path a user gives into either the same path or a PCX held in memory. The first bytes
 * decide: a PCX header sends the path back with no more of the file read, another kind of picture
 * is refused by name, and what is left is read whole and handed to the picture module. Both reads
 * go through one open descriptor, so the kind and the bytes come from the same file.
 */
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

PictureArgument PreparePicture(const std::filesystem::path& path) {
  const std::string shown = QuotePath(path);
  const auto fail = [&](int error) {
    return scaler::Error(ExitCode::kNoInput, "cannot read " + shown + ": " + std::strerror(error),
                         path, error);
  };
  struct stat st;
  UniqueFd fd = OpenInputFile(path, st, "cannot read " + shown);
  char head[pcxkit::kPictureHeadSize] = {};
  ssize_t got;
  // pread leaves the file position alone, and a file shorter than the head is no error: start is
  // then just shorter.
  do got = ::pread(fd.get(), head, sizeof head, 0);
  while (got < 0 && errno == EINTR);
  if (got < 0) throw fail(errno);
  const std::string_view start(head, static_cast<size_t>(got));
  PictureArgument picture;
  switch (pcxkit::KindOfPicture(start)) {
    case pcxkit::PictureKind::kPcx:
      picture.file = path;
      return picture;
    case pcxkit::PictureKind::kOther:
      throw scaler::Error(ExitCode::kNoInput, shown + " is " + pcxkit::WhatThePictureIs(start) +
                                                  ", not a " + pcxkit::kPictureFormats +
                                                  " picture");
    default:
      break;
  }
  // Checked before the buffer is allocated; exactly 268435456 bytes still pass.
  if (st.st_size > kMaxImageBytes)
    throw scaler::Error(ExitCode::kNoInput, "cannot read " + shown + ": larger than 256 MB");
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(errno);
    // The file became shorter since its size was taken; the resize below drops the tail that was
    // never filled.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  const std::string failing = "cannot convert " + shown + ": ";
#if SCALER_HAVE(MODULES)
  // The module's errors, and the loader's, say why in the conversion's
  // words; the file they are about is said here.
  try {
    ConvertedPicture converted = LoadModule<PictureModule>("picture", ExitCode::kNoInput)
                                     ->to_pcx(bytes.data(), bytes.size());
    picture.converted = std::move(converted.pcx);
    picture.notes = std::move(converted.notes);
    return picture;
  } catch (const scaler::Error& e) {
    // The exit code is kept, and only the message gains the file's name in front.
    throw scaler::Error(e.exit_code(), failing + e.message());
  }
#else
  throw scaler::Error(ExitCode::kNoInput,
                      failing + "converting pictures is not part of this build");
#endif
}

}  // namespace host
