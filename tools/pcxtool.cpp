// pcxtool: turns a PNG, JPEG, GIF or WebP into a PCX picture the demos show, installs it
// where a demo looks for it (and removes it again), and describes PCX files. See Usage()
// below.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "host/command_line.h"
#include "host/data_dir.h"
#include "host/exit_codes.h"
#include "host/output/standard_streams.h"
#include "tools/convert/convert.h"
#include "tools/convert/picture_kind.h"
#include "tools/file_io.h"
#include "tools/install_path.h"
#include "tools/pcx_info.h"
#include "tools/pcx_reader.h"
#include "tools/pictures.h"

namespace {

namespace fs = std::filesystem;

// The user's drive C:, which the programs read before the shipped one.
fs::path UserDrive() {
  const fs::path data = host::UserDataDir();
  return data.empty() ? fs::path() : data / "C";
}

using pcxkit::Quote;

constexpr int kOk = host::ToInt(host::ExitCode::kOk);
constexpr int kFailure = host::ToInt(host::ExitCode::kFailure);
constexpr int kOutputFailed = host::ToInt(host::ExitCode::kIoError);

// What the command line asks for.
struct Args {
  std::string command;  // the first operand
  std::vector<std::string> positional;
  pcxkit::ConvertOptions convert;
  std::optional<std::string> drive;
  int fits_given = 0;  // --fit, --fill and --stretch
  bool dither_given = false;
  bool help = false;
  bool version = false;
};

using Option = host::OptionRow<Args>;

// --drive C=DIR as the programs take it, of drive C: alone: the demos' pictures are there.
std::string SetDrive(std::string_view value, Args& args) {
  const bool letter =
      value.size() >= 3 && value[1] == '=' && std::isalpha(static_cast<unsigned char>(value[0]));
  if (!letter) return "use C=DIR";
  if ((value[0] | 0x20) != 'c')
    return "the demos' pictures are on drive C:, not " + std::string(value.substr(0, 1)) + ":";
  std::error_code ec;
  if (!fs::is_directory(std::string(value.substr(2)), ec)) return "not a folder";
  args.drive = std::string(value.substr(2));
  return {};
}

// --fit, --fill, --stretch: one of them at most (Parse counts them).
template <pcxkit::FitMode kMode>
std::string SetFit(std::string_view, Args& args) {
  args.convert.fit = kMode;
  ++args.fits_given;
  return {};
}

// The options, in --help order.
std::span<const Option> Options() {
  static const Option kRows[] = {
      {"--fit", nullptr,
       "all of the picture, with black bars where its shape is\n"
       "                      not 4:3 (the default)",
       SetFit<pcxkit::FitMode::kFit>},
      {"--fill", nullptr,
       "the whole screen, the picture cropped to 4:3 around its\n"
       "                      centre",
       SetFit<pcxkit::FitMode::kFill>},
      {"--stretch", nullptr,
       "all of the picture over the whole screen, its shape not\n"
       "                      kept; right for pictures already made for a 320x200\n"
       "                      screen",
       SetFit<pcxkit::FitMode::kStretch>},
      {"--no-dither", nullptr,
       "map colours without dithering (dithering is on by\n"
       "                      default)",
       [](std::string_view, Args& a) {
         a.convert.dither = false;
         a.dither_given = true;
         return std::string();
       }},
      {"--drive", "C=DIR",
       "install into (or uninstall from) the folder DIR, which\n"
       "                      must exist, as drive C:, as the programs take it:\n"
       "                      `stretch1 --drive C=DIR`",
       SetDrive},
      {"--help", nullptr, "this text (also -h, and the command help)",
       [](std::string_view, Args& a) {
         a.help = true;
         return std::string();
       }},
      {"--version", nullptr, "pcxtool's version and licence",
       [](std::string_view, Args& a) {
         a.version = true;
         return std::string();
       }},
  };
  return kRows;
}

// Where each program loads its picture, one line each for the usage.
std::string SlotLines() {
  std::string lines;
  for (const pcxkit::PictureSlot& slot : pcxkit::PictureSlots()) {
    std::string program(slot.program);
    program.resize(std::max<size_t>(program.size() + 2, 10), ' ');
    lines += "              " + program + slot.dos_path + "\n";
  }
  return lines;
}

std::string UsageText() {
  std::ostringstream out;
  out << R"(Usage:
  pcxtool convert INPUT OUTPUT.pcx [--fit|--fill|--stretch] [--no-dither]
  pcxtool install INPUT PROGRAM [--drive C=DIR] [--fit|--fill|--stretch] [--no-dither]
  pcxtool uninstall PROGRAM [--drive C=DIR]
  pcxtool info FILE.pcx
  pcxtool -h|--help|--version

Makes 320x200 256-colour PCX pictures for the demos )"
      << pcxkit::ProgramNames(" and ") << R"(.

  convert   reads a PNG, JPEG, GIF or WebP picture (the first frame of a GIF or an
            animated WebP), or a 320x200 256-colour PCX, and writes it as a PCX
            file that the demos show whole:
            at most 65535 bytes, colour 0 black (the background the demos clear
            the screen to). OUTPUT must end in .pcx (or be a device or FIFO,
            such as /dev/stdout).
  install   converts in the same way and puts the picture where PROGRAM loads it:
)" << SlotLines()
      << R"(            Without --drive it goes into your own drive C:, made if missing,
              )"
      << (UserDrive().empty() ? std::string("$XDG_DATA_HOME/scaler-demos/C") : UserDrive().string())
      << R"(
            ($XDG_DATA_HOME/scaler-demos/C, by default ~/.local/share/...),
            which the programs read before the pictures they ship with, file
            by file; those are never changed. Then just run the program.
            Nothing is written through a link inside the drive: a program's
            folder or picture that is a link is refused.
  uninstall removes your picture for PROGRAM from your drive C: (or the drive
            given with --drive), that file only; the program shows the picture
            it ships with again.
  info      describes a PCX file: its header, whether it is a well-formed 320x200
            256-colour picture, its background colour (colour 0) and what the
            demos will show of it.

The demos show their 320x200 screen at 4:3, so each pixel is 1.2 times as high
as it is wide. A picture keeps its own shape on that screen (--fit, --fill,
--stretch). Options go anywhere on the line; -- ends them:
)" << host::OptionsHelp(Options())
      << R"(
Colours are reduced to 256 with libimagequant. When a dithered picture would not
fit in 65535 bytes, pcxtool tries less dithering, then fewer colours, and says
so.

Memory and time: a picture is refused before it is decoded when it declares
more than 100 million pixels or more than 30000 on a side (a GIF: its screen or
its first image; later images are never read). A JPEG is decoded at the
smallest scale (1/8 to 1) that still gives the screen its pixels, and a PNG
that is not interlaced a row at a time: both need little memory besides the
file itself. A GIF, a WebP or an interlaced PNG needs about 4 bytes a pixel: at
most about 420 MB, for 100 million pixels. A progressive JPEG holds all its
coefficients while it is decoded, 2 bytes a pixel for each colour channel
(3 bytes a pixel in 4:2:0 colour); one that needs more than 320 MB for them is
refused, as is a JPEG of more than 500 scans or whose scans decode more than 60
million blocks in all, so that no picture takes more than a few seconds.

The output is written to a temporary file in its folder and renamed, so no
partial file is ever left behind; a device or FIFO (/dev/stdout) is written
into directly. The input must be a regular file.

)" << host::ExitCodeHelp(host::kPcxtool);
  return out.str();
}

// pcxtool writes PCX only: an output whose name says otherwise is a
// mistake (`convert photo.jpg photo.png`), unless it is a device (under
// /dev/, as /dev/stdout) or a FIFO already there, which has no format of
// its own.
void CheckOutputName(const std::string& output) {
  const fs::path path(output);
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".pcx" || output.starts_with("/dev/")) return;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
  throw scaler::Error(scaler::ExitCode::kUsage,
                      "pcxtool writes PCX files only: " + Quote(path) + " does not end in .pcx");
}

bool IsCommand(std::string_view word) {
  return word == "convert" || word == "install" || word == "uninstall" || word == "info" ||
         word == "help";
}

// The command line; throws scaler::Error (ExitCode::kUsage). With --help or
// --version, the rest is not checked.
Args Parse(int argc, char** argv) {
  Args args;
  host::CommandLine line;
  line.find = host::FindIn(Options(), args);
  line.operand = [&args](std::string_view word) -> std::string {
    if (!args.command.empty()) {
      args.positional.emplace_back(word);
      return {};
    }
    if (!IsCommand(word)) return "unknown command " + Quote(std::string(word));
    args.command = std::string(word);
    args.help = args.help || word == "help";
    return {};
  };
  host::ParseCommandLine(argc, argv, line);
  if (args.help || args.version) return args;
  if (args.command.empty()) throw scaler::Error(scaler::ExitCode::kUsage, "no command given");
  if (args.fits_given > 1)
    throw scaler::Error(scaler::ExitCode::kUsage, "choose one of --fit, --fill and --stretch");
  const size_t wanted = args.command == "info" || args.command == "uninstall" ? 1 : 2;
  if (args.positional.size() != wanted) {
    throw scaler::Error(scaler::ExitCode::kUsage,
                        args.command == "convert"     ? "convert needs INPUT and OUTPUT"
                        : args.command == "install"   ? "install needs INPUT and a program name"
                        : args.command == "uninstall" ? "uninstall needs one program name"
                                                      : "info needs one FILE");
  }
  if (args.drive && args.command != "install" && args.command != "uninstall")
    throw scaler::Error(scaler::ExitCode::kUsage, "--drive is for install and uninstall only");
  if ((args.command == "info" || args.command == "uninstall") &&
      (args.fits_given > 0 || args.dither_given))
    throw scaler::Error(scaler::ExitCode::kUsage, args.command + " takes no conversion options");
  if (args.command == "convert") CheckOutputName(args.positional[1]);
  return args;
}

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
    const Args args = Parse(argc, argv);
    if (args.help) return host::WriteStandardOutput("pcxtool", UsageText());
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
