// libFuzzer target for the host options: an argv made from the input (its
// NUL bytes separate the arguments) is either a set of options or a usage
// error with a message, never a crash or an exit. The options parsed are
// within their ranges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "host/options.h"
#include "platform/heap.h"
#include "tests/fuzz/seeds.h"
#include "tools/convert/error.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "host_options_fuzzer: %s\n", what);
  std::abort();
}

void CheckOptions(const host::HostOptions& options) {
  if (!options.drives.contains('C')) Fail("no drive C:");
  if (options.keys) {
    try {
      host::KeyScript::Parse(*options.keys);
    } catch (const scaler::Error&) {
      Fail("a key script that does not parse");
    }
  }
  if (options.fps < 0 || options.fps > 1000) Fail("--fps out of range");
  if (options.heap_bytes > platform::Heap::kMaxBytes) Fail("--heap out of range");
}

fuzz::Bytes Argv(std::vector<std::string> args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) joined += (i ? std::string(1, '\0') : "") + args[i];
  return fuzz::ToBytes(joined);
}

fuzz::Seeds MakeSeeds() {
  return {
      {"none", {}},
      {"headless", Argv({"--video", "headless", "--keys", "enter +30 space", "--capture", "out"})},
      {"equals", Argv({"--video=terminal", "--fps=0", "--heap=65536", "--scale=3"})},
      {"flags", Argv({"--fullscreen", "--no-aspect", "--help", "--term-graphics", "sixel"})},
      {"drives", Argv({"--drive", "C=/", "--drive", "d=/tmp", "--drive", "E="})},
      {"record", Argv({"--record", "run.gif", "--record", ""})},
      {"bad-values", Argv({"--fps", "1001", "--heap", "-1", "--scale", "0x3"})},
      {"missing-value", Argv({"--keys"})},
      {"unknown", Argv({"-h", "--version", "picture.pcx", "--fullscreen=1"})},
  };
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::MakeSeedsIfAsked(*argc, *argv, MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"stretch1"};
  if (size > 0) {
    args.emplace_back();
    for (size_t i = 0; i < size; ++i) {
      if (data[i] == 0)
        args.emplace_back();
      else
        args.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  try {
    CheckOptions(
        host::ParseHostOptions(static_cast<int>(args.size()), argv.data(), "/nonexistent/C"));
  } catch (const scaler::Error& e) {
    // It is printed with its control characters escaped (command_line.cpp):
    // one line whatever the input.
    if (e.exit_code() != scaler::ExitCode::kUsage) Fail("an error that is not a usage error");
    if (e.message().empty()) Fail("a usage error without a message");
  }
  return 0;
}
