// pcxtool: turns a PNG, JPEG, GIF or WebP into a PCX picture the demos show, installs it
// where a demo looks for it (and removes it again), and describes PCX files. Its command
// line and its help are pcxtool_command_line.*.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/command_line.h"
#include "host/exit_codes.h"
#include "host/output/standard_streams.h"
#include "tools/convert/convert.h"
#include "tools/convert/picture_kind.h"
#include "tools/file_io.h"
#include "tools/install_path.h"
#include "tools/pcx_info.h"
#include "tools/pcx_reader.h"
#include "tools/pcxtool_command_line.h"
#include "tools/pictures.h"

namespace {

namespace fs = std::filesystem;

using pcxkit::Quote;
using pcxtool::Args;
using pcxtool::UserDrive;

constexpr int kOk = host::ToInt(host::ExitCode::kOk);
constexpr int kFailure = host::ToInt(host::ExitCode::kFailure);
constexpr int kOutputFailed = host::ToInt(host::ExitCode::kIoError);

// A 320x200 256-colour PCX made again as pcxtool makes pictures (colour 0
// black), stretched: it is made for the screen already.
pcxkit::Converted ConvertPcx(std::span<const uint8_t> bytes, pcxkit::ConvertOptions options) {
  const pcxkit::IndexedImage pcx = [&] {
    try {
      return pcxkit::DecodePcx(bytes);
    } catch (const scaler::Error& e) {
      throw scaler::Error(
          scaler::ExitCode::kNoInput,
          "a PCX that is not a well-formed 320x200 256-colour picture (" + e.message() + ")");
    }
  }();
  pcxkit::RgbaImage image{pcxkit::kWidth, pcxkit::kHeight,
                          std::vector<uint8_t>(pcxkit::kPixelCount * 4)};
  for (size_t i = 0; i < pcxkit::kPixelCount; ++i) {
    std::copy_n(pcx.palette.begin() + 3 * pcx.pixels[i], 3,
                image.rgba.begin() + static_cast<long>(4 * i));
    image.rgba[4 * i + 3] = 255;
  }
  options.fit = pcxkit::FitMode::kStretch;
  return pcxkit::ConvertForDemos(image, options);
}

pcxkit::Converted ConvertFile(const fs::path& input, const pcxkit::ConvertOptions& options) {
  const auto bytes = pcxkit::ReadFile(input);
  try {
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                                std::min(bytes.size(), pcxkit::kPictureHeadSize));
    if (pcxkit::KindOfPicture(head) == pcxkit::PictureKind::kPcx) return ConvertPcx(bytes, options);
    return pcxkit::ConvertPicture(bytes, options);
  } catch (const scaler::Error& e) {
    throw scaler::Error(scaler::ExitCode::kNoInput,
                        "cannot read " + Quote(input) + ": " + e.what());
  }
}

void RefuseToOverwrite(const fs::path& input, const fs::path& output) {
  std::error_code ec;
  if (fs::equivalent(input, output, ec))
    throw scaler::Error(scaler::ExitCode::kCannotCreate,
                        "will not overwrite the input " + Quote(input));
}

// Where the report of a written picture goes: standard output, unless the
// picture itself went there (`pcxtool convert x.png /dev/stdout > y.pcx`).
std::ostream& Report(const fs::path& output) {
  struct stat out_st, stdout_st;
  if (::stat(output.c_str(), &out_st) == 0 && ::fstat(STDOUT_FILENO, &stdout_st) == 0 &&
      out_st.st_dev == stdout_st.st_dev && out_st.st_ino == stdout_st.st_ino)
    return std::cerr;
  return std::cout;
}

// Returns where the report goes.
std::ostream& Write(const fs::path& output, const pcxkit::Converted& result) {
  std::ostream& report = Report(output);
  pcxkit::WriteOutput(output, result.pcx);
  for (const std::string& note : result.notes) std::cerr << "pcxtool: " << note << "\n";
  return report;
}

// The picture formats by name, for `info` on a file that is not a PCX.
const char* FormatName(pcxkit::PictureKind kind) {
  switch (kind) {
    case pcxkit::PictureKind::kPng:
      return "a PNG";
    case pcxkit::PictureKind::kJpeg:
      return "a JPEG";
    case pcxkit::PictureKind::kGif:
      return "a GIF";
    case pcxkit::PictureKind::kWebp:
      return "a WebP";
    default:
      return nullptr;
  }
}

// The drive C: to install into or uninstall from: --drive's, or the user's own.
fs::path DriveOf(const Args& args, bool create) {
  if (args.drive) return *args.drive;
  fs::path drive = UserDrive();
  if (drive.empty())
    throw scaler::Error(scaler::ExitCode::kCannotCreate,
                        "no home folder for your drive C:; give --drive C=DIR");
  if (create) {
    std::error_code ec;
    fs::create_directories(drive, ec);
    if (ec)
      throw scaler::Error(scaler::ExitCode::kCannotCreate,
                          "cannot create " + Quote(drive) + ": " + ec.message());
  }
  return drive;
}

const pcxkit::PictureSlot& SlotOf(const std::string& program) {
  const pcxkit::PictureSlot* slot = pcxkit::FindSlot(program);
  if (!slot)
    throw scaler::Error(scaler::ExitCode::kUsage, "unknown program " + Quote(program) + " (" +
                                                      pcxkit::ProgramNames(" or ") + ")");
  return *slot;
}

int Uninstall(const Args& args) {
  const pcxkit::PictureSlot& slot = SlotOf(args.positional[0]);
  const fs::path drive = DriveOf(args, false);
  std::error_code ec;
  if (!args.drive && !fs::is_directory(drive, ec))
    throw scaler::Error(scaler::ExitCode::kFailure, "no picture of yours for " +
                                                        std::string(slot.program) + ": " +
                                                        Quote(drive) + " does not exist");
  const pcxkit::InstallPath path = pcxkit::OpenInstallPath(drive, slot, false);
  if (!pcxkit::RemoveInstalled(path))
    throw scaler::Error(scaler::ExitCode::kFailure, "no picture of yours for " +
                                                        std::string(slot.program) + ": " +
                                                        Quote(path.shown) + " does not exist");
  std::cout << "removed " << Quote(path.shown) << "; " << slot.program << " shows "
            << (args.drive ? "the picture of its other drives" : "the picture it ships with")
            << " as " << slot.dos_path << " again\n";
  return kOk;
}

int Run(const Args& args) {
  if (args.command == "info") {
    const fs::path file = args.positional[0];
    const auto bytes = pcxkit::ReadFile(file);
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                                std::min(bytes.size(), pcxkit::kPictureHeadSize));
    if (const char* format = FormatName(pcxkit::KindOfPicture(head)))
      throw scaler::Error(scaler::ExitCode::kNoInput,
                          Quote(file) + " is " + format +
                              " picture, not a PCX: 'pcxtool convert' makes a PCX of it");
    std::cout << "file: " << Quote(file) << "\n" << pcxkit::DescribePcx(bytes);
    return kOk;
  }
  if (args.command == "uninstall") return Uninstall(args);
  const fs::path input = args.positional[0];
  if (args.command == "convert") {
    const fs::path output = args.positional[1];
    RefuseToOverwrite(input, output);
    const pcxkit::Converted result = ConvertFile(input, args.convert);
    Write(output, result) << "wrote " << Quote(output) << ": " << result.pcx.size() << " bytes, "
                          << result.colours << " colours\n";
    return kOk;
  }
  const pcxkit::PictureSlot* slot = &SlotOf(args.positional[1]);
  const pcxkit::Converted result = ConvertFile(input, args.convert);
  const fs::path drive = DriveOf(args, true);
  const pcxkit::InstallPath target = pcxkit::OpenInstallPath(drive, *slot, true);
  const fs::path& output = target.shown;
  RefuseToOverwrite(input, output);
  pcxkit::WriteInstalled(target, result.pcx);
  for (const std::string& note : result.notes) std::cerr << "pcxtool: " << note << "\n";
  std::ostream& report = std::cout;
  report << "installed " << Quote(output) << " as " << slot->dos_path << " for " << slot->program
         << ": " << result.pcx.size() << " bytes, " << result.colours << " colours\n";
  if (args.drive)
    report << "run: " << slot->program << " --drive C=" << Quote(drive) << "\n";
  else
    report << "your drive C: " << Quote(drive)
           << " comes before the shipped one; run: " << slot->program << "\n";
  return kOk;
}

// What was written to standard output, flushed: `code`, or kOutputFailed when it failed
// (a full device, a closed pipe).
int Flushed(int code) {
  errno = 0;
  std::cout.flush();
  if (std::cout && std::fflush(stdout) == 0) return code;
  const int error = errno != 0 ? errno : EIO;
  std::cerr << "pcxtool: cannot write standard output: " << std::strerror(error) << "\n";
  return kOutputFailed;
}

int Main(int argc, char** argv) {
  try {
    const Args args = pcxtool::Parse(argc, argv);
    if (args.help) return host::WriteStandardOutput("pcxtool", pcxtool::Help());
    if (args.version) return host::WriteStandardOutput("pcxtool", host::ProgramVersion("pcxtool"));
    return Run(args);
  } catch (const scaler::Error& e) {
    // Each failure with its code: a usage error, an input that cannot be
    // read, an output that cannot be created or written, no picture to remove.
    if (e.exit_code() == scaler::ExitCode::kUsage)
      return host::ReportUsageError("pcxtool", e.message());
    std::cerr << "pcxtool: " << e.what() << "\n";
    return host::ToInt(e.exit_code());
  } catch (const std::bad_alloc&) {
    std::cerr << "pcxtool: out of memory\n";
    return kFailure;
  } catch (const std::exception& e) {
    std::cerr << "pcxtool: " << e.what() << "\n";
    return kFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened: closed standard streams on /dev/null, and a
  // file size limit a write error instead of a silent end.
  host::PrepareStandardStreams();
  return Flushed(Main(argc, argv));
}
