// The host options: defaults, every option's good and bad values, and the
// usage errors, each naming what was wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/backends.h"
#include "host/options.h"
#include "host/program_help.h"
#include "host/record/outputs.h"
#include "scaler/features.h"
#if SCALER_HAVE(WINDOW)
#include "host/window/window_settings.h"
#endif
#if SCALER_HAVE(TERMINAL)
#include "host/terminal/terminal_settings.h"
#endif
#include "platform/heap.h"
#include "tests/support/images.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using host::FindOutput;
using host::HostOptions;
using host::OutputRow;
using host::OutputTable;
using host::ParseHostOptions;

// Stands in for the default folder of drive C that a program hands to the parser. It appears in
// the parsed drives unless the command line gives C a folder of its own.
const fs::path kDefaultC = "/default/C";

std::string Upper(std::string text) {
  // The cast to unsigned char is required: std::toupper is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A usage error's message, or what the command line set.
struct UsageError {
  std::string message;
};
// Takes the arguments by value so that it can put the program's name in front as argv[0]. The
// pointers in argv refer to the strings in args, so args must not change once they are collected.
// Only scaler::Error becomes a UsageError, and its exit code must be the usage one; another
// exception escapes and fails the test.
std::variant<HostOptions, UsageError> Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "stretch1");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), kDefaultC);
  } catch (const scaler::Error& e) {
    EXPECT_EQ(e.exit_code(), scaler::ExitCode::kUsage) << e.what();
    return UsageError{e.message()};
  }
}

// Provides one real file and one real folder, because --drive accepts a letter with an existing
// folder and refuses a file or a missing path.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::WriteBytes(dir_.path() / "a-file", {1});
    fs::create_directories(dir_.path() / "d");
  }
  std::string Dir() const { return (dir_.path() / "d").string(); }

  testing_support::TempDir dir_;
};

TEST_F(OptionsTest, Defaults) {
  const auto parsed = Parse({});
  // A fatal check, since std::get on the other alternative would throw instead of reporting a
  // plain failure.
  ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed));
  const HostOptions& o = std::get<HostOptions>(parsed);
  EXPECT_EQ(o.video, "");
  EXPECT_EQ(o.drives, (std::map<char, fs::path>{{'C', kDefaultC}}));
  // Not set at all, which differs from an empty script: GoodValues expects \"--keys=\" to set an
  // empty string.
  EXPECT_FALSE(o.keys);
  EXPECT_FALSE(o.capture_dir);
  EXPECT_FALSE(o.record);
  EXPECT_EQ(o.fps, 70);
  EXPECT_EQ(o.heap_bytes, platform::Heap::kMaxBytes);
  EXPECT_FALSE(o.no_aspect);
  EXPECT_TRUE(o.backend_settings.empty());
  EXPECT_FALSE(o.help);
}

TEST_F(OptionsTest, GoodValues) {
  struct Case {
    std::vector<std::string> args;
    // Receives the parsed options and answers whether they hold what the arguments asked for. The
    // generic lambdas below see them as const.
    std::function<bool(const HostOptions&)> check;
  };
  // A named local, because the lambdas below capture it by reference and run later, in the loop at
  // the end.
  const std::string d = Dir();
  const Case cases[] = {
    {{"--video", "headless"}, [](auto& o) { return o.video == "headless"; }},
    {{"--video=headless"}, [](auto& o) { return o.video == "headless"; }},
    {{"--video", "headless", "--video=headless"}, [](auto& o) { return o.video == "headless"; }},
    {{"--drive", "C=" + d},
     [&](auto& o) {
       // Comparing the entire map shows that the default folder of C is replaced and that no other
       // drive appears.
       return o.drives == std::map<char, fs::path>{{'C', d}};
     }},
    {{"--drive=c=" + d},
     [&](auto& o) {
       // The letter was given in lower case and is stored in upper case, so c and C are the same
       // drive.
       return o.drives == std::map<char, fs::path>{{'C', d}};
     }},
    {{"--drive", "d=" + d},
     [&](auto& o) {
       // Naming another drive leaves C at its default folder.
       return o.drives == std::map<char, fs::path>{{'C', kDefaultC}, {'D', d}};
     }},
    {{"--drive", "Z=" + d, "--drive", "C=" + d},
     [&](auto& o) {
       return o.drives == std::map<char, fs::path>{{'C', d}, {'Z', d}};
     }},
    {{"--keys", "enter +30 space"}, [](auto& o) { return o.keys == "enter +30 space"; }},
    {{"--keys="}, [](auto& o) { return o.keys == ""; }},
    {{"--keys=f1 +5ms ctrl-break"}, [](auto& o) { return o.keys == "f1 +5ms ctrl-break"; }},
    {{"--capture", "out"}, [](auto& o) { return o.capture_dir == fs::path("out"); }},
    {{"--fps", "0"}, [](auto& o) { return o.fps == 0; }},
    {{"--fps=1000"}, [](auto& o) { return o.fps == 1000; }},
    {{"--heap", "0"}, [](auto& o) { return o.heap_bytes == 0; }},
    {{"--heap", "64000"}, [](auto& o) { return o.heap_bytes == 64000; }},
    {{"--heap", std::to_string(platform::Heap::kMaxBytes)},
     [](auto& o) { return o.heap_bytes == platform::Heap::kMaxBytes; }},
    {{"--no-aspect"}, [](auto& o) { return o.no_aspect; }},
#if SCALER_HAVE(WINDOW)
    {{"--scale", "1"}, [](auto& o) { return host::WindowSettingsOf(o).scale == 1; }},
    {{"--scale=16"}, [](auto& o) { return host::WindowSettingsOf(o).scale == 16; }},
    {{"--fullscreen"},
     [](auto& o) {
       // Without --scale the setting stays 0, a value the option itself refuses, so 0 can only
       // mean that no scale was given.
       return host::WindowSettingsOf(o).fullscreen && host::WindowSettingsOf(o).scale == 0;
     }},
    {{"--fullscreen", "--scale", "3"},
     [](auto& o) {
       // The two options are independent: full screen doesn't discard a scale that was asked for.
       return host::WindowSettingsOf(o).fullscreen && host::WindowSettingsOf(o).scale == 3;
     }},
#endif
#if SCALER_HAVE(TERMINAL)
    {{"--term-graphics", "sixel"},
     [](auto& o) {
       return host::TerminalSettingsOf(o).graphics == host::TermGraphicsChoice::kSixel;
     }},
    {{"--term-graphics=symbols", "--term-graphics=kitty"},
     [](auto& o) {
       // A repeated option isn't an error; the last value wins, here kitty over symbols.
       return host::TerminalSettingsOf(o).graphics == host::TermGraphicsChoice::kKitty;
     }},
#endif
    {{"--help"}, [](auto& o) { return o.help; }},
    {{"-h"}, [](auto& o) { return o.help; }},
    {{"--version"}, [](auto& o) { return o.version && !o.help; }},
    {{"picture.pcx"}, [](auto& o) { return o.picture == fs::path("picture.pcx"); }},
    {{"--fps", "7", "p.png", "--no-aspect"},
     [](auto& o) { return o.picture == fs::path("p.png") && o.no_aspect && o.fps == 7; }},
    {{"--", "-dash.pcx"}, [](auto& o) { return o.picture == fs::path("-dash.pcx"); }},
    {{"--"}, [](auto& o) { return !o.picture; }},
    {{"--which-video"}, [](auto& o) { return o.which_video; }},
  };
  for (const Case& c : cases) {
    const std::string line = testing::PrintToString(c.args);
    const auto parsed = Parse(c.args);
    // Reports the failure and goes on, so that one refused line doesn't hide the results of the
    // cases after it. The std::get below is reached only when parsing succeeded.
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
      ADD_FAILURE() << line << ": " << error->message;
      continue;
    }
    EXPECT_TRUE(c.check(std::get<HostOptions>(parsed))) << line;
  }
}

TEST_F(OptionsTest, BadValuesAreUsageErrorsNamingTheOption) {
  struct Case {
    std::vector<std::string> args;
    // Mostly the option, but for a key script it is the word that couldn't be read, such as f11 in
    // \"enter f11\", since the option alone wouldn't show which word was wrong.
    std::string named;  // what the message must name
  };
  const std::string file = (dir_.path() / "a-file").string();
  // The numbers sit just outside the limits that GoodValues accepts: 1001 for --fps, 17 for
  // --scale, one byte over the largest heap. 4294967296 is 2 to the power 32 and would become 0, a
  // valid heap size, if it were cut to 32 bits before the range check. \"7x\" shows that text
  // after a number is refused, and \"--no-aspect=1\" that a switch takes no value.
  const Case cases[] = {
    {{"--video", "vga"}, "--video"},
    {{"--video="}, "--video"},
    {{"--video"}, "--video"},  // no value at all
    {{"--drive", "C"}, "--drive"},
    {{"--drive", "C="}, "--drive"},
    {{"--drive", "1=" + Dir()}, "--drive"},
    {{"--drive", "CD=" + Dir()}, "--drive"},
    {{"--drive", "C=" + file}, "--drive"},
    {{"--drive", "C=" + Dir() + "/missing"}, "--drive"},
    {{"--keys", "enter f11"}, "f11"},
    {{"--keys", "+x"}, "+x"},
    {{"--keys=+5s"}, "+5s"},
    {{"--keys", "Entr"}, "Entr"},
    {{"--capture", ""}, "--capture"},
    {{"--record="}, "--record"},
    {{"--fps", "-1"}, "--fps"},
    {{"--fps", "1001"}, "--fps"},
    {{"--fps", "7x"}, "--fps"},
    {{"--fps", ""}, "--fps"},
    {{"--heap", std::to_string(platform::Heap::kMaxBytes + 1)}, "--heap"},
    {{"--heap", "-8"}, "--heap"},
    {{"--heap", "4294967296"}, "--heap"},
#if SCALER_HAVE(WINDOW)
    {{"--scale", "0"}, "--scale"},
    {{"--scale", "17"}, "--scale"},
    {{"--scale"}, "--scale"},
    {{"--fullscreen=yes"}, "--fullscreen"},
#endif
#if SCALER_HAVE(TERMINAL)
    {{"--term-graphics", "ascii"}, "--term-graphics"},
    {{"--term-graphics="}, "--term-graphics"},
#endif
    {{"--no-aspect=1"}, "--no-aspect"},
    {{"--help=1"}, "--help"},
    {{"--headless"}, "--headless"},  // unknown options
    {{"-v"}, "-v"},
    {{"a.pcx", "b.pcx"}, "one PICTURE only"},
    {{"a.pcx", "--", "-b.pcx"}, "one PICTURE only"},
    {{"--video", "headless", "--keys", "enter", "--frobnicate=3"}, "--frobnicate"},
  };
  for (const Case& c : cases) {
    const std::string line = testing::PrintToString(c.args);
    const auto parsed = Parse(c.args);
    const auto* error = std::get_if<UsageError>(&parsed);
    if (!error) {
      ADD_FAILURE() << line << " was accepted";
      continue;
    }
    EXPECT_NE(error->message.find(c.named), std::string::npos) << line << ": " << error->message;
    // A usage message stays on a single line.
    EXPECT_EQ(error->message.find('\n'), std::string::npos) << line << ": " << error->message;
  }
}

// The host's options and every backend's share one command line: a name
// declared twice would leave one of them unreachable.
// A usage error quotes at most the first 200 characters of what it refuses:
// a megabyte of a bad value is not echoed whole.
TEST(UsageErrors, QuoteAtMostTheFirst200CharactersOfWhatTheyRefuse) {
  // 1 << 20 is 1048576 characters, far beyond the 200 that may be quoted.
  const std::string megabyte(1 << 20, 'x');
  // Each accent is two bytes in UTF-8, so 200 characters are 400 bytes. Counting bytes instead of
  // characters would quote only 100 of them.
  std::string accents;  // 300 two-byte characters: the cut falls between two
  for (int i = 0; i < 300; ++i) accents += "\xC3\xA9";
  const std::string x200(200, 'x');
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // Includes the quotation marks, and the ellipsis where text was dropped. An option's two
    // dashes count towards the 200, which leaves 198 letters. In the case of exactly 200
    // characters the closing mark follows directly, so an ellipsis there would fail the search.
    std::string quoted;  // as the message quotes it
  };
  const Case cases[] = {
      {"a key script of one long word", {"--keys", megabyte}, "'" + x200 + "…'"},
      {"an unknown option", {"--" + megabyte}, "'--" + std::string(198, 'x') + "…'"},
      {"a bad number", {"--fps", accents}, "'" + accents.substr(0, 400) + "…'"},
      {"exactly 200 characters, whole", {"--fps", x200}, "'" + x200 + "'"},
      {"a second picture", {"a.pcx", megabyte}, "'" + x200 + "…'"},
  };
  for (const Case& c : cases) {
    const auto parsed = Parse(c.args);
    ASSERT_TRUE(std::holds_alternative<UsageError>(parsed)) << c.what;
    const std::string& message = std::get<UsageError>(parsed).message;
    // The failure output is cut as well, or a message that echoed its argument would print a
    // megabyte.
    EXPECT_NE(message.find(c.quoted), std::string::npos)
        << c.what << ": " << message.substr(0, 600);
    // The longest quotation here is 400 bytes of accents plus the ellipsis and marks. The limit
    // leaves room for the wording around it but not for a second, uncut copy of the long values.
    EXPECT_LT(message.size(), 1000u) << c.what;
  }
}

// Gathers the option names of the host and of the backends in this build into one list. Each name
// must occur there once, and must begin a line of the usage text. An option added to a table
// without a help line, or under a name already taken, fails here.
TEST(OptionTable, EveryOptionHasOneRowAndAHelpLine) {
  std::vector<std::string> names;
  for (const auto& row : host::HostOptionTable()) names.push_back(row.name);
  // A backend may have no options of its own; its function pointer is then null and must not be
  // called.
  for (const host::BackendRow& backend : host::BackendTable())
    if (backend.options)
      for (const auto& row : backend.options().rows) names.push_back(row.name);
  const std::string usage = host::HostUsage("stretch1");
  for (const std::string& name : names) {
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    // The space after the name keeps an option from passing on the line of a longer one that
    // begins with the same letters.
    EXPECT_NE(usage.find("\n  " + name + " "), std::string::npos) << name << " in\n" << usage;
  }
}

// --help tells the keys and the options of each backend of this build,
// from its row, and nothing of a backend the build has not: a build
// without the window offers no F11, F12, --scale or --fullscreen.
TEST(ProgramHelp, TellsOnlyTheBackendsOfThisBuild) {
  const struct {
    const char* backend;
    // A word that another backend's help also used would be found even in a build without this
    // backend, and the check for its absence would fail.
    std::vector<std::string> its_own;  // words of the help no other backend brings
  } cases[] = {
      {"window",
       {"F11", "F12", "Alt+Enter", "--scale", "--fullscreen", "options of --video window"}},
      {"terminal", {"Ctrl-C: Ctrl-Break", "--term-", "options of --video terminal"}},
  };
  const std::string help =
      host::ProgramHelp({"stretch1", "zips/gen3.pcx", "a summary", "a key", "stretch1(6)"});
  // Looks for a line of the help that starts with the backend's name, for each row in the table.
  for (const host::BackendRow& row : host::BackendTable())
    EXPECT_NE(help.find("\n  " + std::string(row.name) + " "), std::string::npos) << row.name;
  for (const auto& c : cases) {
    // Asked at run time, so the same cases serve whichever backends the build has.
    const bool built = host::FindBackend(c.backend) != nullptr;
    for (const std::string& word : c.its_own)
      EXPECT_EQ(help.find(word) != std::string::npos, built)
          << c.backend << (built ? " is built, its '" : " is not built, yet '") << word << "' is "
          << (built ? "not " : "") << "in\n"
          << help;
  }
}

// --help offers only what the program has: a PICTURE, pcxtool and exit code
// 66 to a program that opens a picture, a manual page where there is one.
TEST(ProgramHelp, NamesPicturesAndManualPageOnlyWhereTheProgramHasThem) {
  struct Case {
    const char* what;
    host::ProgramInfo info;
    // What the help should offer, following from the info: a null second field means no pictures,
    // and a null last field means no manual page. The viewer has the one without the other, so the
    // two can't depend on a single test.
    bool pictures, manual;
  };
  const Case cases[] = {
      {"a demo",
       {"stretch1", "zips/gen3.pcx", "three frames", "any key", "stretch1(6)"},
       true,
       true},
      {"a program of one's own", {"plasma", nullptr, "a plasma", "any key", nullptr}, false, false},
      {"a picture but no page", {"viewer", "pics/a.pcx", nullptr, nullptr, nullptr}, true, false},
  };
  for (const Case& c : cases) {
    const std::string help = host::ProgramHelp(c.info);
    SCOPED_TRACE(std::string(c.what) + ":\n" + help);
    // These go together: a program either has all of them in its help or none. The line break and
    // spaces around 66 match a row of the exit codes and not a number elsewhere in the text.
    for (const char* word : {"PICTURE", "pcxtool", "PCX Not Found", "\n  66 "})
      EXPECT_EQ(help.find(word) != std::string::npos, c.pictures) << word;
    EXPECT_EQ(help.find("(6)") != std::string::npos, c.manual);
    // The name may be null in the other cases, and appending a null pointer to a std::string is
    // undefined.
    if (c.manual) {
      EXPECT_NE(help.find(std::string("See ") + c.info.manual + "."), std::string::npos);
    }
    // What every program has stays.
    for (const char* word : {"--drive C=DIR", "--keys", "\n  124 "})
      EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

// --record's format is the row of the output table its extension names, in
// any case, or an "EXT:" prefix; a name without an extension is a GIF (a
// pipe, a device); any other extension is refused with the ones there are.
TEST_F(OptionsTest, RecordTakesTheFormatsOfTheOutputTable) {
  struct Case {
    std::string value;
    // The path expected after parsing, with a format prefix removed.
    fs::path file;
  };
  for (const OutputRow& row : OutputTable()) {
    const std::string ext = row.extensions;
    // For an extension \".gif\" the four values are \"run.gif\", \"out/RUN.GIF\",
    // \"gif:/dev/stdout\" and \"GIF:x.gif\". substr(1) drops the dot, which the prefix form
    // doesn't have. For a row of another format the last value shows that the prefix decides,
    // although the file's own name ends in .gif.
    for (const Case& c : std::vector<Case>{{"run" + ext, "run" + ext},
                                           {"out/RUN" + Upper(ext), "out/RUN" + Upper(ext)},
                                           {ext.substr(1) + ":/dev/stdout", "/dev/stdout"},
                                           {Upper(ext.substr(1)) + ":x.gif", "x.gif"}}) {
      const auto parsed = Parse({"--record", c.value});
      ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << c.value;
      EXPECT_EQ(std::get<HostOptions>(parsed).record, c.file) << c.value;
      // Compares addresses: the options must point at the table's own row and not at a copy, and
      // the table must stay in place between calls.
      EXPECT_EQ(std::get<HostOptions>(parsed).record_format, &row) << c.value;
    }
  }
  // The default for names without an extension is the GIF row, so these cases apply only when the
  // table has one.
  if (FindOutput("x.gif")) {
    // In \"a:b\" the part before the colon names no format, so the colon belongs to the file name.
    // In \"dir.d/run\" the dot is the folder's, and the file itself has no extension.
    for (const char* name : {"/dev/fd/1", "pipe", "a:b", "dir.d/run"}) {
      const auto parsed = Parse({"--record", name});
      ASSERT_TRUE(std::holds_alternative<HostOptions>(parsed)) << name;
      EXPECT_EQ(std::get<HostOptions>(parsed).record_format, FindOutput("x.gif")) << name;
    }
  }
  // Only the last extension counts, so \"run.gif.txt\" is refused despite the .gif inside it.
  for (const char* value : {"run.avi", "run.gif.txt", "dir/x.png"}) {
    const auto parsed = Parse({"--record", value});
    const auto* error = std::get_if<UsageError>(&parsed);
    // Fatal, because the lines below read the message through this pointer.
    ASSERT_TRUE(error) << value << " was accepted";
    EXPECT_NE(error->message.find("--record"), std::string::npos) << error->message;
    // The refusal must list the extension of each row, so a format added to the table has to
    // appear in the message too.
    for (const OutputRow& row : OutputTable())
      EXPECT_NE(error->message.find(row.extensions), std::string::npos) << error->message;
  }
}

}  // namespace
