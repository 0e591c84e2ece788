// A module that is not one of this build's, or not a whole library, is
// refused in one line before it is loaded, and the default takes the next
// backend: the run ends as it does without the module.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;

// A copy of stretch1 in a tree of its own, with the pictures, whose window
// module is what a case makes of it.
class Tree {
 public:
  Tree() {
    const fs::path bin(SCALER_BIN_DIR);
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "lib" / "scaler-demos");
    fs::copy_file(bin / "stretch1", program());
    fs::create_directory_symlink(fs::canonical(bin.parent_path() / "share"), dir_ / "share");
  }
  fs::path program() const { return dir_.path() / "bin" / "stretch1"; }
  fs::path module() const { return dir_.path() / "lib" / "scaler-demos" / "libscaler-window.so"; }

  // A display is named, so the default tries the window first; the keys
  // let it go on to headless.
  RunResult Run() const {
    return testing_support::RunCommand({testing_support::FindProgram("timeout").string(), "-k", "5",
                                        "30", "/usr/bin/env", "DISPLAY=:9999", program().string(),
                                        "--keys", "enter enter enter enter enter"});
  }

 private:
  TempDir dir_;
};

void Copy(const fs::path& from, const fs::path& to, uintmax_t size) {
  const std::string bytes = testing_support::ReadFile(from);
  std::FILE* out = std::fopen(to.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(bytes.data(), 1, std::min<uintmax_t>(size, bytes.size()), out);
  std::fclose(out);
}

TEST(ModuleFiles, OneLineAndTheNextBackend) {
  const fs::path real =
      fs::path(SCALER_BIN_DIR).parent_path() / "lib" / "scaler-demos" / "libscaler-window.so";
  const uintmax_t real_size = fs::file_size(real);
  struct Case {
    const char* name;
    std::function<void(const Tree&)> make;
    const char* says;  // after the module's path
  } cases[] = {
      {"another build",
       [](const Tree& t) { Copy(SCALER_OTHER_BUILD_MODULE, t.module(), UINTMAX_MAX); },
       " belongs to another build of the programs"},
      {"cut short at half", [&](const Tree& t) { Copy(real, t.module(), real_size / 2); },
       " is cut short"},
      {"cut short in its header", [&](const Tree& t) { Copy(real, t.module(), 40); },
       " is cut short"},
      {"empty", [&](const Tree& t) { Copy(real, t.module(), 0); }, " is empty"},
      // A page zeroed: the headers and the identity are whole, its code is
      // not, and the loader would fault in its initialisers.
      {"a page zeroed",
       [&](const Tree& t) {
         Copy(real, t.module(), UINTMAX_MAX);
         std::fstream file(t.module(), std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(3 * 4096);
         file.write(std::string(4096, '\0').data(), 4096);
       },
       " is damaged: its contents do not match their digest"},
      {"a FIFO", [](const Tree& t) { ASSERT_EQ(::mkfifo(t.module().c_str(), 0600), 0); },
       ": not a regular file"},
      {"a folder", [](const Tree& t) { fs::create_directory(t.module()); }, ": Is a directory"},
      {"text", [](const Tree& t) { std::ofstream(t.module()) << "#!/bin/sh\nexit 0\n"; },
       " is not a library"},
      {"a program", [](const Tree& t) { Copy(t.program(), t.module(), UINTMAX_MAX); },
       " carries no module identity"},
  };

  const Tree without;
  const RunResult expected = without.Run();
  ASSERT_NE(expected.err.find("no window (cannot load the window module: " +
                              without.module().string() + ": No such file or directory)"),
            std::string::npos)
      << expected.err;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tree tree;
    c.make(tree);
    const RunResult run = tree.Run();
    EXPECT_EQ(run.exit_code, expected.exit_code);
    EXPECT_EQ(run.out, expected.out);
    EXPECT_EQ(run.err, std::string("stretch1: no window (cannot load the window module: ") +
                           tree.module().string() + c.says + "); running headless\n");
  }
}

// A package's build strips its libraries: the digest covers what the
// loader maps, which strip leaves as it was, so a stripped module loads (and
// here finds no display).
TEST(ModuleFiles, AStrippedModuleLoads) {
  const Tree tree;
  fs::copy_file(
      fs::path(SCALER_BIN_DIR).parent_path() / "lib" / "scaler-demos" / "libscaler-window.so",
      tree.module());
  const RunResult strip = testing_support::RunCommand(
      {testing_support::FindProgram("strip").string(), tree.module().string()});
  ASSERT_EQ(strip.exit_code, 0) << strip.err;
  const RunResult run = tree.Run();
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "stretch1: no window (cannot open display :9999); running headless\n");
}

// The source files linked into `file`, from its symbol table.
std::set<std::string> SourceFiles(const fs::path& file) {
  const RunResult listing = testing_support::RunCommand(
      {testing_support::FindProgram("readelf").string(), "-sW", file.string()});
  std::set<std::string> files;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
    if (f.size() == 8 && f[3] == "FILE") files.insert(f[7]);
  }
  return files;
}

// Each module holds its own code alone (none of the program's files: the
// host, the emulated PC and the C++ run-time are the program's), and
// exports its entry and little else.
TEST(ModuleFiles, AModuleHoldsItsOwnCodeAlone) {
  const fs::path bin(SCALER_BIN_DIR);
  const std::set<std::string> program = SourceFiles(bin / "stretch1");
  ASSERT_TRUE(program.count("session.cpp")) << "stretch1 has no symbol table to read";
  int modules = 0;
  for (const auto& entry : fs::directory_iterator(bin.parent_path() / "lib" / "scaler-demos")) {
    const std::string file = entry.path().filename().string();  // libscaler-NAME.so
    SCOPED_TRACE(file);
    ++modules;
    for (const std::string& source : SourceFiles(entry.path()))
      EXPECT_TRUE(source == "crtstuff.c" || !program.count(source)) << source;
    const RunResult exported = testing_support::RunCommand(
        {testing_support::FindProgram("nm").string(), "-D", "--defined-only", entry.path()});
    EXPECT_LE(std::count(exported.out.begin(), exported.out.end(), '\n'), 10) << exported.out;
    const std::string name = file.substr(10, file.size() - 13);
    EXPECT_NE(exported.out.find(" T scaler_" + name + "_module\n"), std::string::npos)
        << exported.out;
  }
  EXPECT_GE(modules, 1);
}

// The dynamic symbols of `file` that nm lists with `which` (--defined-only,
// --undefined-only), demangled, without their versions.
std::set<std::string> DynamicSymbols(const fs::path& file, const char* which) {
  const RunResult listing =
      testing_support::RunCommand({testing_support::FindProgram("nm").string(), "-DC", which,
                                   "--format=just-symbols", file.string()});
  std::set<std::string> names;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(0, line.find('@')));
  return names;
}

// What a module takes from the program is the host's and the C++ run-time's
// alone, and only the parts its row names: the picture conversion takes
// nothing of ours (no emulated PC, no MCGA, no program's PCX loader), the
// backends and the video recorder the host's own calls. A new module gets a
// row here.
TEST(ModuleFiles, AModuleImportsFromTheProgramOnlyWhatItsRowNames) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"picture", {}},
      {"video", {"host::"}},
      {"window", {"host::"}},
      {"terminal", {"host::"}},
  };
  // The C++ run-time, which the program holds when it is linked statically.
  const char* runtime[] = {"std::", "__cxa",        "__cxxabiv1::",    "__gnu_cxx::",
                           "__gxx", "operator new", "operator delete", "_Unwind"};
  const char* kinds[] = {"vtable for ", "typeinfo for ",       "typeinfo name for ",
                         "VTT for ",    "guard variable for ", "non-virtual thunk to "};
  const fs::path bin(SCALER_BIN_DIR);
  const std::set<std::string> provided = DynamicSymbols(bin / "stretch1", "--defined-only");
  ASSERT_FALSE(provided.empty()) << "stretch1 exports nothing";
  int modules = 0;
  for (const auto& entry : fs::directory_iterator(bin.parent_path() / "lib" / "scaler-demos")) {
    const std::string file = entry.path().filename().string();  // libscaler-NAME.so
    const std::string name = file.substr(10, file.size() - 13);
    SCOPED_TRACE(file);
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == name; });
    ASSERT_NE(row, rows.end()) << "a module without a row";
    ++modules;
    for (const std::string& symbol : DynamicSymbols(entry.path(), "--undefined-only")) {
      // A library's of its own, or a C library's (giflib, libc) the program holds.
      if (!provided.count(symbol) || symbol.find_first_of(":(") == std::string::npos) continue;
      std::string_view what = symbol;
      for (const char* kind : kinds)
        if (what.starts_with(kind)) what.remove_prefix(std::string_view(kind).size());
      const auto starts = [&](const std::string& prefix) { return what.starts_with(prefix); };
      EXPECT_TRUE(std::any_of(std::begin(runtime), std::end(runtime), starts) ||
                  std::any_of(row->second.begin(), row->second.end(), starts))
          << "imports " << symbol;
    }
  }
  EXPECT_GE(modules, 1);
}

}  // namespace
