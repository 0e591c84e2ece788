#include "tools/demo_load.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "MCGA/MCGA.h"
#include "host/output/output_file.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "tools/file_io.h"

namespace pcxkit {
namespace {

namespace fs = std::filesystem;

constexpr char kDosPath[] = "C:\\PICTURE.PCX";
constexpr char kHostName[] = "PICTURE.PCX";
// What the demos allocate between Gmode and LoadPcx: the texture.
constexpr uint32_t kTextureBytes = 64000;

// A private folder for drive C:, removed with what is in it.
class DriveFolder {
 public:
  DriveFolder() {
    std::string pattern = (fs::temp_directory_path() / "pcxtool-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw scaler::Error(scaler::ExitCode::kFailure,
                          "cannot make a temporary folder: " + std::string(std::strerror(errno)));
    path_ = pattern;
  }
  ~DriveFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  DriveFolder(const DriveFolder&) = delete;
  DriveFolder& operator=(const DriveFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WritePicture(const fs::path& folder, std::span<const uint8_t> file) {
  const host::UniqueFd dir = host::OpenFolder(folder);
  host::UniqueFd fd = host::CreateInFolder(dir.get(), kHostName, folder / kHostName, 0600);
  for (size_t done = 0; done < file.size();) {
    const ssize_t n = ::write(fd.get(), file.data() + done, file.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw host::WriteError(folder / kHostName, errno);
    done += static_cast<size_t>(n);
  }
  if (const int err = fd.Close()) throw host::WriteError(folder / kHostName, err);
}

// One load on a fresh machine, the screen buffer filled with `fill` first.
DemoLoad LoadOnce(const fs::path& drive, uint32_t heap_bytes, uint8_t fill) {
  platform::NullHost host;
  platform::MachineConfig config;
  if (heap_bytes != 0) config.heap_bytes = heap_bytes;
  config.drives['C'] = drive;
  platform::ResetMachine(config, &host);
  DemoLoad load;
  try {
    MCGA_ZeroGlobals();
    platform::TheMachine().console.Init();
    MCGA_StartUp();
    Gmode();
    pbuffer texture;
    platform::GetMem(texture, kTextureBytes);
    load.heap_free = platform::TheHeap().MaxAvail();
    std::memset(platform::TheMemory().Ptr(VirAddr, 0), fill, 64000);
    LoadPcx(kDosPath, VirAddr);
  } catch (const platform::ProgramExit& exit) {
    load.exit_code = exit.code;
  }
  const uint8_t* surface = platform::TheMemory().Ptr(VirAddr, 0);
  load.surface.assign(surface, surface + 64000);
  load.dac = platform::TheMachine().dac.components();
  platform::ResetMachine({}, nullptr);
  return load;
}

}  // namespace

DemoLoad LoadAsDemos(std::span<const uint8_t> file, uint32_t heap_bytes) {
  DriveFolder drive;
  WritePicture(drive.path(), file);
  // As the demos have it (Gmode clears the buffer), then once more over
  // another fill: the bytes that differ between the two were not written.
  DemoLoad load = LoadOnce(drive.path(), heap_bytes, 0x00);
  const DemoLoad other = LoadOnce(drive.path(), heap_bytes, 0xFF);
  while (load.written < load.surface.size() &&
         load.surface[load.written] == other.surface[load.written])
    ++load.written;
  return load;
}

}  // namespace pcxkit
