/*
 * Tells whether two outputs lead to the same place by asking the file system instead of comparing
 * spellings. CheckOutputsApart throws a usage error when the recording is the capture folder
 * itself or has the name and place of one of its files. The two stream checks compare device and
 * inode numbers, and answer false when a stat call fails.
 */
#include "host/record/output_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/output/output_file.h"
#include "host/record/capture.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The path with links and ".." resolved as far as it exists.
fs::path Resolved(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) return path.lexically_normal();
  fs::path resolved = fs::weakly_canonical(absolute, ec);
  if (ec) return absolute.lexically_normal();
  // "dir/" and "dir" are one path.
  if (!resolved.has_filename() && resolved.has_parent_path()) resolved = resolved.parent_path();
  return resolved;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  struct stat sa, sb;
  // Matching inodes also catches hard links, which resolved paths would miss; paths are compared
  // only when either stat fails, as for a file not yet created.
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return Resolved(a) == Resolved(b);
}

}  // namespace

void CheckOutputsApart(const std::optional<fs::path>& record,
                       const std::optional<fs::path>& capture) {
  if (!record || !capture) return;
  if (SameFile(*record, *capture))
    throw scaler::Error(ExitCode::kUsage,
                        "--record and --capture name one path, " + QuotePath(*record));
  // With --capture out, --record out/00001.png is refused while out/movie.gif passes.
  const fs::path file = Resolved(*record);
  if (IsCaptureFileName(file.filename().string()) && SameFile(file.parent_path(), *capture))
    throw scaler::Error(
        ExitCode::kUsage,
        "--record " + QuotePath(*record) + " is a file of the capture in " + QuotePath(*capture));
}

bool IsStandardOutput(const fs::path& path) {
  struct stat out, named;
  return ::fstat(STDOUT_FILENO, &out) == 0 && !S_ISREG(out.st_mode) &&
         ::stat(path.c_str(), &named) == 0 && out.st_dev == named.st_dev &&
         out.st_ino == named.st_ino;
}

bool StandardErrorSharesOutput() {
  struct stat out, err;
  // A shared terminal or regular file gives false; only a pipe or socket counts.
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino &&
         (S_ISFIFO(out.st_mode) || S_ISSOCK(out.st_mode));
}

}  // namespace host
