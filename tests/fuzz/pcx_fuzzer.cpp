// libFuzzer target for the PCX loader. Every input is a picture file, loaded
// on a machine as it is switched on, after Gmode, in one of two ways:
//   - through the real LoadPcx: the input is written as C:\PICS\FUZZ.PCX (one
//     write into a file kept open) and LoadPcx opens, reads, decodes it and
//     reads its palette back from the file;
//   - straight into the decoder: the input is put where LoadPcx puts its
//     file copy and DecodePCX runs on it, with no file at all.
// The real path costs about half a millisecond more per input (two opens,
// and the palette read one byte per positioning, 768 system calls), so it
// takes one input in kRealPathShare, picked by a hash of the input so that
// a crash replays the same way.
//
// Afterwards the machine must hold exactly what the loader's rules give:
// the surface as an independent decoder makes it, the file copy as the file,
// the rest of the emulated memory as before (see fuzz_machine.h), only the
// frame buffer on the heap; through LoadPcx also the palette cut to six bits
// in Colors and the DAC, no file left open, or run-time error 100 for a
// file shorter than its palette. A failed check aborts.
//
// `pcx_fuzzer --make-seeds DIR` writes the seed corpus and exits.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "MCGA/MCGA.h"
#include "platform/dac.h"
#include "platform/heap.h"
#include "platform/machine.h"
#include "platform/runtime.h"
#include "tests/fuzz/fuzz_machine.h"
#include "tests/fuzz/pcx_seeds.h"

namespace {

namespace fs = std::filesystem;

constexpr char kDosPath[] = "C:\\PICS\\FUZZ.PCX";
constexpr uint64_t kRealPathShare = 32;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "pcx_fuzzer: %s\n", what);
  std::abort();
}

// The surface as the loader's rules decode `file` over `surface`: packets
// start after the 128-byte header and before the last 768 bytes; a byte of
// 192 or more is a run of its low six bits of the next byte; the surface
// ends at 64000.
void ReferenceDecode(const uint8_t* file, size_t size, uint8_t* surface) {
  if (size < 768) return;
  size_t in = 128, out = 0;
  while (in < size - 768 && out < 64000) {
    const uint8_t value = file[in++];
    uint8_t color = value, count = 1;
    if (value >= 192) {
      color = file[in++];
      count = value & 63;
    }
    if (count == 1) {
      surface[out++] = color;
    } else {
      const size_t n = std::min<size_t>(count, 64000 - out);
      std::memset(surface + out, color, n);
      out += n;
    }
  }
}

struct Rig {
  fs::path folder;  // drive C:
  int fd = -1;      // C:\PICS\FUZZ.PCX, kept open for rewriting
  pcx_fuzz::FuzzMachine* machine = nullptr;
  std::vector<uint8_t> expected = std::vector<uint8_t>(64000);
};

Rig* g_rig = nullptr;

void TearDown() {
  delete g_rig->machine;
  close(g_rig->fd);
  std::error_code ec;
  fs::remove_all(g_rig->folder, ec);
}

void SetUp() {
  g_rig = new Rig;
  Rig& rig = *g_rig;
  std::string folder = (fs::temp_directory_path() / "pcx-fuzz-XXXXXX").string();
  if (!mkdtemp(folder.data())) Fail("cannot make a temporary folder");
  rig.folder = folder;
  fs::create_directory(rig.folder / "PICS");
  rig.fd = open((rig.folder / "PICS" / "FUZZ.PCX").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (rig.fd < 0) Fail("cannot create the picture file");
  rig.machine = new pcx_fuzz::FuzzMachine(rig.folder);
  std::atexit(TearDown);
}

void WritePicture(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0) Fail("cannot truncate the picture file");
  for (size_t done = 0; done < size;) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) Fail("cannot write the picture file");
    done += static_cast<size_t>(n);
  }
}

bool TakesRealPath(const uint8_t* data, size_t size) {
  uint64_t h = size * 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < size && i < 16; ++i) h = (h ^ data[i]) * 0x100000001B3u;
  for (size_t i = size > 16 ? size - 16 : size; i < size; ++i) h = (h ^ data[i]) * 0x100000001B3u;
  return (h >> 32) % kRealPathShare == 0;
}

// Returns whether the program ended, and with which code.
bool LoadThroughLoadPcx(Rig& rig, const uint8_t* data, size_t size, int& code) {
  WritePicture(rig.fd, data, size);
  try {
    LoadPcx(kDosPath, VirAddr);
  } catch (const platform::ProgramExit& exit) {
    code = exit.code;
    return true;
  }
  return false;
}

void LoadThroughDecodePcx(const uint8_t* data, size_t size) {
  pbuffer copy;
  platform::GetMem(copy, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(platform::TheMemory().Ptr(copy.seg, copy.ofs), data, size);
  DecodePCX(VirAddr, copy, static_cast<int32_t>(size));
  platform::FreeMem(copy, static_cast<uint32_t>(size));
}

void CheckMemory(Rig& rig, const uint8_t* data, size_t size) {
  const pcx_fuzz::FuzzMachine& machine = *rig.machine;
  std::memset(rig.expected.data(), 0, 64000);
  ReferenceDecode(data, size, rig.expected.data());
  const uint8_t* memory = platform::TheMemory().LinearPtr(0);
  if (size > 0 && std::memcmp(memory + machine.copy(), data, size) != 0)
    Fail("the file copy differs from the file");
  const uint8_t* surface = memory + machine.surface();
  if (std::memcmp(surface, rig.expected.data(), 64000) != 0) {
    const auto at = std::mismatch(surface, surface + 64000, rig.expected.data()).first - surface;
    std::fprintf(stderr, "pcx_fuzzer: surface byte %td is %d, decoded from %zu bytes it is %d\n",
                 at, surface[at], size, rig.expected[static_cast<size_t>(at)]);
    Fail("the surface differs from the reference decoding");
  }
  if (!machine.RestUnchanged()) Fail("memory outside the surface and the file copy written");
  if (platform::TheHeap().MemAvail() != machine.free_after_gmode())
    Fail("the heap holds more than the frame buffer");
  if (platform::TheMachine().vga.mode != platform::kMode13h) Fail("not in mode 13h");
}

void CheckPalette(const uint8_t* data, size_t size, bool loaded) {
  const auto& dac = platform::TheMachine().dac.components();
  for (int i = 0; i < 768; ++i) {
    const uint8_t color = loaded ? data[size - 768 + i] >> 2 : 0;
    if (Colors[i] != color) Fail("Colors differs from the file's palette");
    if (dac[i] != (loaded ? color : platform::StandardVgaPalette()[i]))
      Fail("the DAC differs from Colors");
  }
  if (Colors[768] != 0) Fail("Colors[768] written");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i + 1 < *argc; ++i)
    if (std::strcmp((*argv)[i], "--make-seeds") == 0)
      std::exit(pcx_fuzz::MakeSeeds((*argv)[i + 1]));
  SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = *g_rig;
  rig.machine->Reset();
  const bool real = TakesRealPath(data, size);
  rig.machine->BeforeLoad(static_cast<uint32_t>(size));
  bool ended = false;
  int code = 0;
  if (real)
    ended = LoadThroughLoadPcx(rig, data, size, code);
  else
    LoadThroughDecodePcx(data, size);

  const bool short_file = size < 768;
  if (real && (ended != short_file || (ended && code != 100))) {
    if (ended)
      std::fprintf(stderr, "pcx_fuzzer: LoadPcx of %zu bytes ended with exit code %d\n", size,
                   code);
    else
      std::fprintf(stderr, "pcx_fuzzer: LoadPcx of %zu bytes returned, not error 100\n", size);
    Fail("LoadPcx ended wrongly");
  }
  CheckMemory(rig, data, size);
  if (real) {
    CheckPalette(data, size, !short_file);
    if (!ended && platform::TheMachine().files.open_count() != 0) Fail("a file left open");
  } else {
    CheckPalette(data, size, false);
  }
  rig.machine->AfterLoad();
  return 0;
}
