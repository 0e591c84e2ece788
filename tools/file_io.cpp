/*
 * Reads go through one descriptor into a buffer sized beforehand, and writes are handed to
 * host::OutputFile; failures leave as scaler::Error or whatever the host helpers throw.
 */
#include "tools/file_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/output/input_file.h"
#include "host/output/output_file.h"

namespace pcxkit {

std::string Quote(const std::filesystem::path& path) {
  return host::QuotePath(path);
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path, size_t max_size) {
  const std::string failing = "cannot read " + Quote(path);
  const auto fail = [&](const std::string& why) {
    return scaler::Error(scaler::ExitCode::kNoInput, failing + ": " + why);
  };
  // Without blocking: opening a FIFO waits for a writer that may never come.
  struct stat st;
  const host::UniqueFd fd = host::OpenInputFile(path, st, failing);
  // Checked before the buffer is allocated, so an oversized file costs no memory. A file of
  // exactly max_size bytes passes.
  if (static_cast<unsigned long long>(st.st_size) > max_size) throw fail("file too large");

  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::strerror(errno));
    if (n == 0) break;  // the file shrank while we read it
    done += static_cast<size_t>(n);
  }
  // Cuts the zero-filled tail when reading stopped early: 100 bytes expected and 60 read returns
  // 60. Bytes appended after the size was taken are not read.
  bytes.resize(done);
  return bytes;
}

void WriteOutput(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  host::OutputFile out(path, host::OutputFile::Sync::kYes);
  out.Write(bytes);
  out.Commit();
}

}  // namespace pcxkit
