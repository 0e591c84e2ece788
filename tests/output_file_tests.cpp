// Output files: what each kind of destination becomes, the temporaries'
// names and their cleanup, and files created inside a folder.
#include "host/output/output_file.h"
#include "host/output/write_deadline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/output/escape.h"
#include "tests/support/run_program.h"
#include "tests/support/skip.h"

namespace {

namespace fs = std::filesystem;
using host::OutputFile;
using testing_support::TempDir;

// These 13 bytes are the payload of most tests here. They are shorter than the 27-byte text that
// RegularFileIsReplaced puts down first, so a write in place that did not cut the old file would
// leave a tail and fail the comparison.
const std::string kPicture = "picture bytes";

// A path that cannot be opened reads as an empty string, so a missing output shows up as a
// mismatch with the expected bytes and not as an exception.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const fs::path& path, const std::string& text) {
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

// Dot names are included, which is how a leftover temporary is noticed. Directory order is
// unspecified, so the names are sorted to be comparable with a literal list.
std::vector<std::string> List(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The OutputFile is destroyed on return, so a caller looks at what remains after both the commit
// and the destructor.
void WriteAndCommit(const fs::path& destination) {
  OutputFile out(destination);
  out.Write(kPicture.data(), kPicture.size());
  out.Commit();
}

// One row of the table below. `make` runs before the OutputFile is opened and `check` after it is
// destroyed, both with the same temporary folder.
struct Destination {
  const char* name;
  // Makes the destination in `folder` and returns its path.
  std::function<fs::path(const fs::path& folder)> make;
  // Checks what is there after a committed write.
  std::function<void(const fs::path& folder, const fs::path& destination)> check;
  // The expected answer of OutputFile::direct(). It is true for the device row, where the bytes go
  // into the destination itself, and false for the rows that end as regular files.
  bool direct;
};

class OutputDestination : public ::testing::TestWithParam<Destination> {};

TEST_P(OutputDestination, CommittedWriteEndsAsExpected) {
  TempDir dir;
  const Destination& c = GetParam();
  const fs::path destination = c.make(dir.path());
  {
    // The inner scope destroys the OutputFile before the checks, so the folder is examined after
    // its cleanup as well as after the commit.
    OutputFile out(destination);
    EXPECT_EQ(out.direct(), c.direct);
    out.Write(kPicture.data(), kPicture.size());
    out.Commit();
  }
  c.check(dir.path(), destination);
  // No temporary left beside it.
  for (const auto& name : List(dir.path())) EXPECT_NE(name.rfind(".", 0), 0u) << name;
}

const Destination kDestinations[] = {
    {"RegularFileIsReplaced",
     [](const fs::path& d) {
       Spit(d / "out.pcx", "an older and longer picture");
       return d / "out.pcx";
     },
     [](const fs::path& d, const fs::path& p) {
       EXPECT_EQ(Slurp(p), kPicture);
       EXPECT_EQ(List(d), std::vector<std::string>{"out.pcx"});
     },
     false},
    {"PrivateFileStaysPrivate",
     [](const fs::path& d) {
       Spit(d / "secret.pcx", "old");
       // The mode is set explicitly because Spit's file gets whatever the umask gives. Under a
       // umask of 022 a fresh file would be 0644, so finding 0600 afterwards shows that the
       // replaced file's mode was carried over.
       fs::permissions(d / "secret.pcx", fs::perms::owner_read | fs::perms::owner_write);
       return d / "secret.pcx";
     },
     [](const fs::path&, const fs::path& p) {
       EXPECT_EQ(Slurp(p), kPicture);
       struct stat st;
       // A failed ASSERT returns from this lambda alone; the test body that called it still goes
       // on to its search for temporaries.
       ASSERT_EQ(::stat(p.c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 0777, 0600u);
     },
     false},
    {"MissingFileIsCreatedWithTheUsualMode", [](const fs::path& d) { return d / "new.pcx"; },
     [](const fs::path&, const fs::path& p) {
       EXPECT_EQ(Slurp(p), kPicture);
       // The umask can be read only by setting it, so the next call puts the old value back at
       // once. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
       const mode_t mask = ::umask(022);
       ::umask(mask);
       struct stat st;
       ASSERT_EQ(::stat(p.c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
     },
     false},
    {"DevNullStaysADevice", [](const fs::path&) { return fs::path("/dev/null"); },
     [](const fs::path&, const fs::path& p) {
       struct stat st;
       ASSERT_EQ(::stat(p.c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
     },
     true},
    {"LongNameWorks", [](const fs::path& d) { return d / (std::string(246, 'n') + ".gif"); },
     [](const fs::path&, const fs::path& p) { EXPECT_EQ(Slurp(p), kPicture); }, false},
    {"SymlinkToFileReplacesTheFileAndKeepsTheLink",
     [](const fs::path& d) {
       fs::create_directory(d / "real");
       Spit(d / "real" / "target.pcx", "old");
       // A relative link target is resolved from the link's own folder, so this works whatever the
       // current directory is.
       fs::create_symlink("real/target.pcx", d / "link.pcx");
       return d / "link.pcx";
     },
     [](const fs::path& d, const fs::path& p) {
       EXPECT_TRUE(fs::is_symlink(p));
       EXPECT_EQ(Slurp(d / "real" / "target.pcx"), kPicture);
       // The test body lists only the top folder, so a temporary left beside the link's target has
       // to be looked for here.
       EXPECT_EQ(List(d / "real"), std::vector<std::string>{"target.pcx"});
     },
     false},
};

// The row's name becomes the last part of the test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, OutputDestination, ::testing::ValuesIn(kDestinations),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(OutputFile, FifoWithAReaderIsWrittenIntoAndStaysAFifo) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader first, so that opening for writing does not wait.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The few bytes fit in the pipe's buffer, so the write finishes although nobody reads until
  // later in this same thread.
  WriteAndCommit(fifo);
  // The buffer is larger than the payload, so extra bytes in the FIFO would show in the
  // comparison.
  std::string got(64, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  // This must stop the test before the resize: a result of -1 cast to size_t would ask for an
  // enormous string.
  ASSERT_GT(n, 0);
  got.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(got, kPicture);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"pipe"});
}

// A reader that holds the FIFO open and reads nothing: the write waits for
// it, until an ending's deadline has begun and passed; then it gives up with
// one line, and the FIFO is left as it is.
TEST(OutputFile, AReaderThatTakesNothingIsGivenUpAfterTheDeadline) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  OutputFile out(fifo);
  ASSERT_TRUE(out.direct());
  // The deadline has to begin before the write, because this one thread is also the reader and
  // nothing else could end the wait.
  host::BeginWriteDeadline();
  const std::vector<uint8_t> more(4 << 20, 0x55);  // far more than a pipe holds
  try {
    out.Write(more);
    ADD_FAILURE() << "wrote it all";
  } catch (const scaler::Error& e) {
    EXPECT_EQ(e.system_error(), ETIMEDOUT);
    EXPECT_NE(std::string(e.what()).find("gave up writing '" + fifo.string() + "'"),
              std::string::npos)
        << e.what();
  }
  // The deadline is set by a free function and not on `out`, so it is cleared here to keep it from
  // applying to later writes in this process.
  host::ClearWriteDeadline();
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// One row of the refusals. Only the end of the message is compared, since the part before it holds
// the path of a temporary folder that differs from run to run.
struct Refused {
  const char* name;
  std::function<fs::path(const fs::path& folder)> make;
  const char* message_end;  // the end of the one-line message
};

class OutputRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(OutputRefused, WithOneLineAndNothingMade) {
  TempDir dir;
  const fs::path destination = GetParam().make(dir.path());
  // The listing is taken after `make`, which may itself add a folder or a link, so any difference
  // later comes from the refused open.
  const auto before = List(dir.path());
  try {
    OutputFile out(destination);
    FAIL() << "opened";
  } catch (const scaler::Error& e) {
    const std::string what = e.what();
    // The error carries the path as it was given: for the link rows that is the link, not what it
    // leads to.
    EXPECT_EQ(e.path(), destination);
    EXPECT_EQ(what.find('\n'), std::string::npos);
    EXPECT_NE(what.find(host::QuotePath(destination)), std::string::npos) << what;
    const std::string end = GetParam().message_end;
    // Without this guard a message shorter than the expected ending would make the subtraction
    // below wrap around, and substr would throw.
    ASSERT_GE(what.size(), end.size());
    EXPECT_EQ(what.substr(what.size() - end.size()), end) << what;
  }
  EXPECT_EQ(List(dir.path()), before);
}

// The rows cover both sides of the name limit together with LongNameWorks: 256 characters is one
// more than the 255 usual on Linux file systems, while the 250 there still succeed.
const Refused kRefused[] = {
    {"Folder",
     [](const fs::path& d) {
       fs::create_directory(d / "frames");
       return d / "frames";
     },
     " is a folder"},
    {"SymlinkToFolder",
     [](const fs::path& d) {
       fs::create_directory(d / "frames");
       fs::create_symlink("frames", d / "link");
       return d / "link";
     },
     " is a folder"},
    {"SymlinkToNothing",
     [](const fs::path& d) {
       // Opening a dangling link for creation would normally make its target. The unchanged
       // listing shows that nowhere.pcx did not appear.
       fs::create_symlink("nowhere.pcx", d / "link.pcx");
       return d / "link.pcx";
     },
     ": No such file or directory"},
    {"MissingFolder", [](const fs::path& d) { return d / "no" / "x.gif"; },
     ": No such file or directory"},
    {"NameTooLong", [](const fs::path& d) { return d / std::string(256, 'n'); },
     ": File name too long"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, OutputRefused, ::testing::ValuesIn(kRefused),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(OutputFile, UncommittedLeavesNoTrace) {
  TempDir dir;
  Spit(dir.path() / "kept.pcx", "old");
  {
    OutputFile replaced(dir.path() / "kept.pcx");
    OutputFile created(dir.path() / "new.pcx");
    replaced.Write(kPicture.data(), kPicture.size());
    created.Write(kPicture.data(), kPicture.size());
    // The old file is still in place and new.pcx does not exist yet; had it been created before
    // the commit, there would be a fourth entry.
    EXPECT_EQ(List(dir.path()).size(), 3u);  // kept.pcx and two temporaries
  }
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"kept.pcx"});
  EXPECT_EQ(Slurp(dir.path() / "kept.pcx"), "old");
}

TEST(OutputFile, TemporaryIsShortPrivateAndBesideTheDestination) {
  TempDir dir;
  // With 250 characters, a temporary's name cannot just extend the destination's: the
  // six-character ending alone would bring it to 256, past the usual limit of 255.
  for (const std::string& name : {std::string("out.gif"), std::string(250, 'n')}) {
    OutputFile out(dir.path() / name);
    const fs::path temp = out.temporary();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_LE(temp.filename().string().size(), 48u);
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the name begins with the prefix.
    EXPECT_EQ(temp.filename().string().rfind(host::TemporaryPrefix(name), 0), 0u);
    struct stat st;
    // lstat does not follow links, so a link to a regular file would not pass the next check.
    ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // No bit may be set for group or others: 0600 & 0077 is 0, while 0644 & 0077 would be 0044 and
    // fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
  }
}

TEST(OutputFile, StaleTemporariesOfItsOwnPatternAreRemoved) {
  TempDir dir;
  const fs::path destination = dir.path() / "out.gif";
  const std::string prefix = host::TemporaryPrefix("out.gif");
  Spit(dir.path() / (prefix + "AbC123"), "left by a killed run");
  Spit(dir.path() / (prefix + "xyz789"), "another");
  // Not of the pattern: another length, another destination, the user's.
  Spit(dir.path() / (prefix + "AbC1234"), "user");
  // This has the right ending but belongs to another destination, whose writer alone may remove
  // it.
  Spit(dir.path() / (host::TemporaryPrefix("other.gif") + "AbC123"), "other output");
  Spit(dir.path() / "victim", "precious");
  // A link of the pattern is not ours: neither it nor what it names goes.
  fs::create_symlink("victim", dir.path() / (prefix + "Link00"));
  {
    OutputFile out(destination);
    // Only the two regular files with the prefix and exactly six more characters count; the link
    // matches by name but is not included.
    EXPECT_EQ(out.stale_removed(), 2);
    // A temporary held by a running writer is not stale.
    EXPECT_EQ(host::RemoveStaleTemporaries(destination), 0);
    EXPECT_TRUE(fs::exists(out.temporary()));
    out.Commit();
  }
  // The expected order relies on List sorting by byte value: dot names come before letters, and
  // the capital A before the capital L.
  EXPECT_EQ(List(dir.path()),
            (std::vector<std::string>{host::TemporaryPrefix("other.gif") + "AbC123",
                                      prefix + "AbC1234", prefix + "Link00", "out.gif", "victim"}));
  EXPECT_EQ(Slurp(dir.path() / "victim"), "precious");
}

TEST(OutputFile, StaleTemporaryOfALongNameIsRemoved) {
  TempDir dir;
  const std::string name(250, 'n');
  // The prefix is worked out from the name alone, so a later run arrives at the same one and can
  // find what an earlier run left.
  Spit(dir.path() / (host::TemporaryPrefix(name) + "q1w2e3"), "left");
  OutputFile out(dir.path() / name);
  EXPECT_EQ(out.stale_removed(), 1);
}

TEST(OutputFile, MovedFileCommitsOnce) {
  TempDir dir;
  OutputFile first(dir.path() / "a.pcx");
  // Both objects live until the end of the test, so the checks below see the effect of Commit
  // itself and do not depend on a destructor.
  OutputFile second = std::move(first);
  second.Write(kPicture.data(), kPicture.size());
  second.Commit();
  EXPECT_EQ(Slurp(dir.path() / "a.pcx"), kPicture);
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"a.pcx"});
}

TEST(OutputFile, WriteFailureNamesThePathAndTheReason) {
  // /dev/full takes no bytes.
  if (!fs::exists("/dev/full")) SCALER_SKIP() << "no /dev/full";
  OutputFile out("/dev/full");
  try {
    // The error must come from Write and not wait for Commit, since reaching the next line fails
    // the test.
    out.Write(kPicture.data(), kPicture.size());
    FAIL() << "wrote";
  } catch (const scaler::Error& e) {
    EXPECT_EQ(e.system_error(), ENOSPC);
    EXPECT_EQ(e.exit_code(), scaler::ExitCode::kIoError);
    EXPECT_EQ(e.path(), "/dev/full");
    EXPECT_STREQ(e.what(), "cannot write '/dev/full': No space left on device");
  }
}

class CreateInFolderRefuses : public ::testing::TestWithParam<const char*> {};

TEST_P(CreateInFolderRefuses, AnExistingEntry) {
  TempDir dir;
  Spit(dir.path() / "victim", "precious");
  const std::string kind = GetParam();
  const fs::path planted = dir.path() / "frames.tsv";
  // The strings must match those given to Values below. An unmatched kind would plant nothing, and
  // the creation would then succeed and fail the test.
  if (kind == "symlink") fs::create_symlink("victim", planted);
  // The target does not exist, so a creation that followed the link would make it; the last check
  // looks for exactly that.
  if (kind == "dangling symlink") fs::create_symlink("made-outside", planted);
  if (kind == "file") Spit(planted, "old");
  if (kind == "folder") fs::create_directory(planted);
  const host::UniqueFd folder = host::OpenFolder(dir.path());
  try {
    host::CreateInFolder(folder.get(), "frames.tsv", planted);
    FAIL() << "created";
  } catch (const scaler::Error& e) {
    // All four kinds must give the same reason, the folder and the dangling link too, which an
    // exclusive creation reports without following anything.
    EXPECT_EQ(e.system_error(), EEXIST) << e.what();
  }
  EXPECT_EQ(Slurp(dir.path() / "victim"), "precious");
  EXPECT_FALSE(fs::exists(dir.path() / "made-outside"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreateInFolderRefuses,
                         ::testing::Values("symlink", "dangling symlink", "file", "folder"),
                         [](const auto& test) {
                           std::string name = test.param;
                           // Test names may not contain spaces, so "dangling symlink" becomes
                           // "dangling_symlink".
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(CreateInFolder, CreatesANewFileAndRefusesPaths) {
  TempDir dir;
  const host::UniqueFd folder = host::OpenFolder(dir.path());
  {
    host::UniqueFd fd = host::CreateInFolder(folder.get(), "00001.png", dir.path() / "00001.png");
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), "x", 1), 1);
  }
  EXPECT_EQ(Slurp(dir.path() / "00001.png"), "x");
  // A name must be a single plain entry of the folder: empty, the folder itself, its parent and
  // anything with a slash are refused. Only the type of the error is checked, not its reason.
  for (const char* name : {"", ".", "..", "../escape", "a/b"})
    EXPECT_THROW(host::CreateInFolder(folder.get(), name, name), scaler::Error) << name;
}

// The one way messages list names: commas, and the last word before the last.
TEST(MessageLists, JoinNamesWithCommasAndTheLastWord) {
  const struct {
    std::vector<std::string> names;
    const char* last;
    const char* joined;
  } cases[] = {
      {{}, " or ", ""},
      {{"window"}, " or ", "window"},
      {{"window", "headless"}, " or ", "window or headless"},
      {{"a", "b", "c", "d"}, " and ", "a, b, c and d"},
  };
  // An empty list gives an empty string and a single name stands without a separator. With four
  // names, `last` takes the place of the final comma, giving "a, b, c and d"; its spaces come from
  // the argument.
  for (const auto& c : cases) EXPECT_EQ(host::Joined(c.names, c.last), c.joined);
}

}  // namespace
