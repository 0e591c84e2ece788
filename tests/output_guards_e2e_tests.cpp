// What the programs and pcxtool check about their outputs before anything
// is written, and what a limit does to them: two outputs on one path, an
// output the user may not replace, closed standard streams, a recording on
// standard output that standard error shares, and a file size limit.
// Run through the shell, as a user types them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/images.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string kDrive = "C=" SCALER_DOSROOT;

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char ch : text) out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return out + "'";
}

std::string Program(const std::string& name) {
  return Quoted((fs::path(SCALER_BIN_DIR) / name).string());
}

// stretch2 headless with its title and a few hundred frames.
std::string Stretch2(const std::string& outputs) {
  return Program("stretch2") + " --video headless --drive " + Quoted(kDrive) +
         " --keys 'enter +300 space' " + outputs;
}

RunResult Shell(const std::string& command) {
  return RunCommand({"/bin/sh", "-c", command});
}

size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Entries whose names start with '.': temporaries.
std::vector<std::string> Hidden(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename());
  return names;
}

bool IsWholeGif(const fs::path& path) {
  const std::string bytes = fs::exists(path) ? ReadFile(path) : std::string();
  return bytes.size() > 20 && bytes.rfind("GIF89a", 0) == 0 && bytes.back() == ';';
}

// ---- Two outputs on one path: a usage error before anything runs. ----

TEST(TwoOutputs, OnOnePathAreAUsageErrorBeforeTheRun) {
  struct Case {
    const char* what;
    const char* outputs;  // in the folder the command runs in
  } cases[] = {
      {"the same new name", "--record x.gif --capture x.gif"},
      {"the same name spelled two ways", "--record ./sub/../x.gif --capture x.gif"},
      {"the same folder through a link", "--record gif:link --capture cap"},
      {"a file of the capture", "--record gif:cap/frames.tsv --capture cap"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_directory(dir / "cap");
    fs::create_directory_symlink("cap", dir / "link");
    const RunResult run = Shell("cd " + Quoted(dir.path()) + " && " + Stretch2(c.outputs));
    EXPECT_EQ(run.exit_code, 64) << run.err;
    EXPECT_NE(run.err.find("stretch2: --record"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");  // the program never started
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"cap", "link", "sub"}));
    EXPECT_TRUE(fs::is_empty(dir / "cap"));
  }
}

// ---- Closed standard streams take no output. ----

// With 0, 1 or 2 closed, the recording's temporary would get that number,
// and the console's lines (or its error messages) would go into it.
TEST(ClosedStandardStream, TakesNoOutput) {
  for (const char* closed : {"<&-", ">&-", "2>&-"}) {
    SCOPED_TRACE(closed);
    TempDir dir;
    const RunResult run = Shell(Stretch2("--record " + Quoted((dir / "run.gif").string()) +
                                         " --capture " + Quoted((dir / "cap").string())) +
                                " " + closed);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(IsWholeGif(dir / "run.gif"));
    const std::vector<FrameRow> frames = ReadFrames(dir / "cap");
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(ReadFile(dir / "cap" / "frames.tsv").rfind("1\t", 0), 0u);
  }
}

// `--record /dev/stdout 2>&1 | ...`: console lines would go into the stream,
// so the run refuses before anything is written but its one line.
TEST(RecordingOnStandardOutput, RefusesAStandardErrorThatSharesIt) {
  TempDir dir;
  const fs::path got = dir / "got";
  const RunResult run = Shell("{ " + Stretch2("--record /dev/stdout") + " 2>&1; echo $? > " +
                              Quoted((dir / "code").string()) + "; } | cat > " + Quoted(got));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "code"), "73\n");
  const std::string text = ReadFile(got);
  EXPECT_EQ(Lines(text), 1u) << text;
  EXPECT_EQ(text.rfind("stretch2: --record into standard output", 0), 0u) << text;

  // Standard error elsewhere: the stream is the recording alone.
  const RunResult apart = Shell(Stretch2("--record /dev/stdout") + " 2>/dev/null | cat > " +
                                Quoted(got) + "; test -s " + Quoted(got));
  EXPECT_EQ(apart.exit_code, 0);
  EXPECT_TRUE(IsWholeGif(got));

  // Both on a device (or a terminal): nothing is read back as one stream.
  EXPECT_EQ(Shell(Stretch2("--record /dev/stdout") + " >/dev/null 2>&1").exit_code, 0);
}

// ---- A file size limit is a write error. ----

// Under `ulimit -f` a write beyond the limit is EFBIG: one line, 74 (pcxtool's
// too), and no temporary left; not death by SIGXFSZ (153).
TEST(FileSizeLimit, IsAWriteErrorInOneLineWithNoTemporaryLeft) {
  TempDir dir;
  WritePng(dir / "in.png", 64, 64, std::vector<uint8_t>(64 * 64 * 4, 0x80));
  const std::string out = Quoted(dir.path().string());
  struct Case {
    const char* what;
    std::string command;
    int exit_code;
  } cases[] = {
      {"a recording", Stretch2("--record " + out + "/run.gif"), 74},
      {"a capture", Stretch2("--capture " + out + "/cap"), 74},
      {"the help into a file", Program("stretch1") + " --help > " + out + "/help.txt", 74},
#ifdef PCXTOOL
      {"a converted picture", Quoted(PCXTOOL) + " convert " + out + "/in.png " + out + "/out.pcx",
       74},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = Shell("ulimit -f 1; " + c.command);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(Hidden(dir.path()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(dir / "run.gif"));
    EXPECT_FALSE(fs::exists(dir / "out.pcx"));
  }
}

// ---- Outputs that are not the user's to replace. ----

// Run as an unprivileged user (CI runs as root, and drops to nobody): a file
// the user could not write in place (a recording, an earlier capture's
// frames.tsv, a converted picture) is refused at the start, 73 (pcxtool's
// too), and left as it was, owner and contents.
TEST(NotTheUsersOutput, IsRefusedAtTheStartAndLeftAsItIs) {
  if (::geteuid() != 0) SCALER_SKIP() << "needs root, to make files of two users";
  const std::string setpriv = FindProgram("setpriv").string();
  if (setpriv.empty()) SCALER_SKIP() << "setpriv is not installed";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    const char* folder;  // its mode: the user's own (0777) or sticky (01777)
    mode_t folder_mode;
    uid_t owner;
    mode_t mode;
  } cases[] = {
      {"root's file in the user's folder", "mine", 0777, 0, 0644},
      {"the user's own read-only file", "mine", 0777, kNobody, 0444},
      {"root's writable file in a sticky folder", "shared", 01777, 0, 0666},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir / c.folder;
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    WritePng(folder / "in.png", 16, 16, std::vector<uint8_t>(16 * 16 * 4, 0x40));
    fs::create_directory(folder / "cap");
    ASSERT_EQ(::chmod((folder / "cap").c_str(), c.folder_mode), 0);
    for (const char* name : {"run.gif", "out.pcx", "cap/frames.tsv"}) {
      const fs::path file = folder / name;
      std::FILE* f = std::fopen(file.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs("theirs", f);
      std::fclose(f);
      ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    const std::string as_user = Quoted(setpriv) + " --reuid=65534 --regid=65534 --clear-groups ";
    const std::string f = Quoted(folder.string());
    struct Run {
      std::string command;
      int exit_code;
      const char* file;
    } runs[] = {
        {as_user + Stretch2("--record " + f + "/run.gif"), 73, "run.gif"},
        {as_user + Stretch2("--capture " + f + "/cap"), 73, "cap/frames.tsv"},
#ifdef PCXTOOL
        {as_user + Quoted(PCXTOOL) + " convert " + f + "/in.png " + f + "/out.pcx", 73, "out.pcx"},
#endif
    };
    for (const Run& r : runs) {
      SCOPED_TRACE(std::string(c.what) + ", " + r.file);
      const RunResult run = Shell(r.command);
      EXPECT_EQ(run.exit_code, r.exit_code) << run.err;
      EXPECT_EQ(Lines(run.err), 1u) << run.err;
      EXPECT_NE(run.err.find(r.file), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");  // refused before the program started
      struct stat st {};
      ASSERT_EQ(::stat((folder / r.file).c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, c.owner);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      EXPECT_EQ(ReadFile(folder / r.file), "theirs");
      EXPECT_EQ(Hidden(folder), std::vector<std::string>{});
    }
  }
}

}  // namespace
