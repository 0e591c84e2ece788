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

#ifdef SCALER_HAVE_MODULES
#include "host/module_loader.h"
#include "host/picture/picture_module.h"
#endif

namespace host {
namespace {

// As pcxtool: larger inputs are refused unread.
constexpr off_t kMaxImageBytes = off_t{1} << 28;

bool IsImage(std::string_view head) {
  return head.starts_with("\x89PNG\r\n\x1a\n") || head.starts_with("\xFF\xD8\xFF") ||
         head.starts_with("GIF87a") || head.starts_with("GIF89a");
}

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
  char head[8] = {};
  const ssize_t got = ::pread(fd.get(), head, sizeof head, 0);
  if (got < 0) return fail(std::strerror(errno));
  if (!IsImage(std::string_view(head, static_cast<size_t>(got)))) {
    picture.file = path;
    return true;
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
#ifdef SCALER_HAVE_MODULES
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
