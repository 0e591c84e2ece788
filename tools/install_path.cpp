#include "tools/install_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "tools/file_io.h"

namespace pcxkit {
namespace {

namespace fs = std::filesystem;

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The entry of folder named `name` in any case, or folder/name when there is none.
fs::path Lookup(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry == name) return it->path();
  }
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (SameLetters(it->path().filename().string(), name)) return it->path();
  return folder / name;
}

}  // namespace

fs::path PrepareInstallPath(const fs::path& drive, const PictureSlot& slot) {
  std::error_code ec;
  if (!fs::is_directory(drive, ec)) throw Error("drive folder " + Quote(drive) + " does not exist");
  const fs::path folder = Lookup(drive, slot.folder);
  if (!fs::exists(folder, ec)) {
    fs::create_directory(folder, ec);
    if (ec) throw Error("cannot create " + Quote(folder) + ": " + ec.message());
  } else if (!fs::is_directory(folder, ec)) {
    throw Error(Quote(folder) + " is not a folder");
  }
  return Lookup(folder, slot.file);
}

}  // namespace pcxkit
