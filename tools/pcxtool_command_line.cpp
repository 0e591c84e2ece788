/*
 * Turns the command line into an Args, or throws a usage error, and writes the help text.
 * Options() is the one table behind both: Parse looks options up in it and Help prints it, so a
 * new row reaches both. While the words are read, the setters only record values and note what was
 * given. Rules that tie options to commands are checked afterwards in Parse, because options may
 * stand before or after the command.
 */
#include "tools/pcxtool_command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <sstream>
#include <string_view>
#include <system_error>

#include "host/command_line.h"
#include "host/data_dir.h"
#include "host/exit_codes.h"
#include "tools/file_io.h"
#include "tools/pictures.h"

namespace pcxtool {

namespace fs = std::filesystem;

// The user's drive C:, which the programs read before the shipped one.
fs::path UserDrive() {
  // An empty path means there is no data folder, and it is passed on as empty for callers to test.
  // Joining it with "C" would give a relative path, a folder in whatever directory the tool was
  // started from.
  const fs::path data = host::UserDataDir();
  return data.empty() ? fs::path() : data / "C";
}

namespace {

using pcxkit::Quote;

using Option = host::OptionRow<Args>;

// --drive C=DIR as the programs take it, of drive C: alone: the demos' pictures are there.
std::string SetDrive(std::string_view value, Args& args) {
  // The length is tested before the characters are read, and three is the least that leaves
  // something after the equals sign: "C=" is refused, "C=." is accepted. The cast is needed
  // because isalpha is undefined for negative char values.
  const bool letter =
      value.size() >= 3 && value[1] == '=' && std::isalpha(static_cast<unsigned char>(value[0]));
  if (!letter) return "use C=DIR";
  // Setting bit 0x20 turns an ASCII capital into its small letter, so C and c both pass. This
  // works only because the value is known to start with a letter.
  if ((value[0] | 0x20) != 'c')
    return "the demos' pictures are on drive C:, not " + std::string(value.substr(0, 1)) + ":";
  // With an error code the test does not throw; a path that is missing, unreadable or not a folder
  // gets the same answer. A setter reports a problem by returning its text, and an empty string
  // means success.
  std::error_code ec;
  if (!fs::is_directory(std::string(value.substr(2)), ec)) return "not a folder";
  args.drive = std::string(value.substr(2));
  return {};
}

// --fit, --fill, --stretch: one of them at most (Parse counts them).
template <pcxkit::FitMode kMode>
std::string SetFit(std::string_view, Args& args) {
  // A later option overwrites an earlier one here, so the counter is what lets Parse notice the
  // conflict. It counts occurrences, not kinds: --fit given twice is refused as well.
  args.convert.fit = kMode;
  ++args.fits_given;
  return {};
}

// The options, in --help order.
std::span<const Option> Options() {
  // The table is static because the returned span only points at it; a local array would be gone
  // when the function returns. The extra spaces inside the texts line up continuation lines in the
  // help.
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
         // The second flag is needed because the dither setting alone does not say whether the
         // user asked for it; Parse uses it to refuse the option for info and uninstall.
         a.convert.dither = false;
         a.dither_given = true;
         return std::string();
       }},
      {"--drive", "C=DIR",
       "install into (or uninstall from) the folder DIR, which\n"
       "                      must exist, as drive C:, as the programs take it:\n"
       "                      `stretch1 --drive C=DIR`",
       SetDrive},
      {"--help", nullptr, "this text (also -h, and the command help)", host::SetFlag<&Args::help>},
      {"--version", nullptr, "pcxtool's version and licence", host::SetFlag<&Args::version>},
  };
  return kRows;
}

// Where each program loads its picture, one line each for the usage.
std::string SlotLines() {
  std::string lines;
  for (const pcxkit::PictureSlot& slot : pcxkit::PictureSlots()) {
    std::string program(slot.program);
    // Pads the name to a column of 10, but with at least two spaces after it: an 8-letter name
    // fills exactly 10, and a 12-letter one gets 14 and pushes its path to the right.
    program.resize(std::max<size_t>(program.size() + 2, 10), ' ');
    lines += "              " + program + slot.dos_path + "\n";
  }
  return lines;
}

}  // namespace

// The text is not constant: the program names, their picture paths and the options come from the
// tables, and the drive folder is the caller's own, or a pattern with $XDG_DATA_HOME when none can
// be found.
std::string Help() {
  std::ostringstream out;
  // Raw strings print their line breaks and indentation as typed, so the layout here is the layout
  // on the screen. Where a piece is inserted, the literal is closed and opened again, and the
  // spaces at its edges count.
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

namespace {

// pcxtool writes PCX only: an output whose name says otherwise is a
// mistake (`convert photo.jpg photo.png`), unless it is a device (under
// /dev/, as /dev/stdout) or a FIFO already there, which has no format of
// its own.
void CheckOutputName(const std::string& output) {
  // Only the last extension counts, in any case: photo.PCX passes, photo.pcx.png does not. A file
  // called just .pcx has no extension by the rules of std::filesystem::path.
  const fs::path path(output);
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The /dev/ test looks at the text as typed, so a device reached by another path depends on the
  // stat below.
  if (extension == ".pcx" || output.starts_with("/dev/")) return;
  struct stat st;
  // Passes something that exists and is neither a regular file nor a folder, such as a FIFO. When
  // stat fails, usually because the output does not exist yet, the name alone decides and the
  // error follows.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return;
  throw scaler::Error(scaler::ExitCode::kUsage,
                      "pcxtool writes PCX files only: " + Quote(path) + " does not end in .pcx");
}

// The word help is accepted here as a command, but the operand handler also turns it into the help
// flag, so Parse returns before any command rules apply to it.
bool IsCommand(std::string_view word) {
  return word == "convert" || word == "install" || word == "uninstall" || word == "info" ||
         word == "help";
}

}  // namespace

Args Parse(int argc, char** argv) {
  Args args;
  host::CommandLine line;
  // The setters write straight into args, and the operand handler below holds a reference to it,
  // so args has to stay alive until parsing is done.
  line.find = host::FindIn(Options(), args);
  // The first word that is not an option is the command and the later ones are its operands, so a
  // file named info can still be an operand. A returned text is an error, an empty one means the
  // word was taken.
  line.operand = [&args](std::string_view word) -> std::string {
    if (!args.command.empty()) {
      args.positional.emplace_back(word);
      return {};
    }
    if (!IsCommand(word)) return "unknown command " + Quote(std::string(word));
    args.command = std::string(word);
    // The old value is kept in the expression so that a --help before the command is not cleared
    // by it.
    args.help = args.help || word == "help";
    return {};
  };
  host::ParseCommandLine(argc, argv, line);
  // Help and version win over the checks below, so "pcxtool convert --help" works without its
  // operands.
  if (args.help || args.version) return args;
  if (args.command.empty()) throw scaler::Error(scaler::ExitCode::kUsage, "no command given");
  if (args.fits_given > 1)
    throw scaler::Error(scaler::ExitCode::kUsage, "choose one of --fit, --fill and --stretch");
  // The comparison binds tighter than the conditional, so info and uninstall want 1 operand and
  // convert and install want 2. Run indexes the operands without testing, which makes this count
  // its guarantee.
  const size_t wanted = args.command == "info" || args.command == "uninstall" ? 1 : 2;
  if (args.positional.size() != wanted) {
    throw scaler::Error(scaler::ExitCode::kUsage,
                        args.command == "convert"     ? "convert needs INPUT and OUTPUT"
                        : args.command == "install"   ? "install needs INPUT and a program name"
                        : args.command == "uninstall" ? "uninstall needs one program name"
                                                      : "info needs one FILE");
  }
  // Refused instead of ignored, so that nobody believes a convert has put its picture on that
  // drive.
  if (args.drive && args.command != "install" && args.command != "uninstall")
    throw scaler::Error(scaler::ExitCode::kUsage, "--drive is for install and uninstall only");
  if ((args.command == "info" || args.command == "uninstall") &&
      (args.fits_given > 0 || args.dither_given))
    throw scaler::Error(scaler::ExitCode::kUsage, args.command + " takes no conversion options");
  // This has to follow the operand count, which ensures that a second operand exists.
  if (args.command == "convert") CheckOutputName(args.positional[1]);
  return args;
}

}  // namespace pcxtool
