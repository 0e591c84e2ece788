/*
 * Runs a program on the emulated machine, from command line to exit code. The options choose a
 * backend, which decides whether the clock is real or virtual; the recorder passes frames to the
 * file sinks and the backend, and a session ties these together as the machine's host. Setup
 * failures return 64 or 73, a HostError during the run returns 74, and otherwise the program's own
 * code comes back.
 */
#include "platform/host/launcher.h"

#include <cstdio>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/host/capture.h"
#include "platform/host/console_font.h"
#include "platform/host/gif_recorder.h"
#include "platform/host/host_error.h"
#include "platform/host/interrupt.h"
#include "platform/host/options.h"
#include "platform/host/session.h"
#include "platform/host/window.h"
#include "platform/machine.h"

namespace platform::host {
namespace {

int Usage(const char* name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", name, message.c_str(), name);
  return 64;
}

// Each case that returns null has printed its message and put the exit code in failure, which the
// caller returns.
std::unique_ptr<Backend> ChooseBackend(const char* name, const HostOptions& options, int& failure) {
  std::string why_not;
  switch (options.video) {
    case Video::kHeadless:
      return std::make_unique<HeadlessBackend>();
    case Video::kTerminal:
      failure = Usage(name, "the terminal backend is not built yet");
      return nullptr;
    case Video::kWindow:
      if (auto window = OpenWindowBackend(options, why_not)) return window;
      failure = Usage(name, "cannot open a window: " + why_not);
      return nullptr;
    case Video::kDefault:
      if (auto window = OpenWindowBackend(options, why_not)) return window;
      // Headless stands in for a window only with a key script, since that backend has no keyboard
      // to answer a key read.
      if (options.keys) {
        std::fprintf(stderr, "%s: no window (%s); running headless\n", name, why_not.c_str());
        return std::make_unique<HeadlessBackend>();
      }
      failure = Usage(name, "no window (" + why_not + "); give --video headless --keys SCRIPT");
      return nullptr;
  }
  return nullptr;
}

}  // namespace

int RunHosted(int argc, const char* const* argv, const char* name, const Program& program,
              const std::filesystem::path& default_drive_c) {
  auto parsed = ParseHostOptions(argc, argv, default_drive_c);
  if (auto* error = std::get_if<UsageError>(&parsed)) return Usage(name, error->message);
  const HostOptions& options = std::get<HostOptions>(parsed);
  if (options.help) {
    std::fputs(HostUsage(name).c_str(), stdout);
    return 0;
  }
  std::optional<KeyScript> script;
  if (options.keys) {
    std::string error;
    script = KeyScript::Parse(*options.keys, error);
  }

  int failure = 0;
  std::unique_ptr<Backend> backend = ChooseBackend(name, options, failure);
  if (!backend) return failure;

  ProgramClock clock(options.fps, backend->real_time());
  FrameRecorder recorder(clock);
  std::vector<std::unique_ptr<FrameSink>> sinks;
  try {
    if (options.capture_dir) sinks.push_back(std::make_unique<CaptureSink>(*options.capture_dir));
    if (options.record_gif) sinks.push_back(OpenGifRecorder(*options.record_gif));
  } catch (const HostError& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 73;
  }
  if (options.record_gif || backend->has_keyboard()) {
    // Text is drawn with the console font: say so once when it had to fall back.
    std::string why;
    TheConsoleFont(&why);
    if (!why.empty()) std::fprintf(stderr, "%s: %s\n", name, why.c_str());
  }
  // The recorder gets bare pointers; sinks and backend own the objects and must outlive the run.
  for (auto& sink : sinks) recorder.AddSink(sink.get());
  recorder.AddSink(backend.get());

  Session session(*backend, clock, recorder, std::move(script));
  MachineConfig config;
  config.heap_bytes = options.heap_bytes;
  config.drives = options.drives;
  // The reset comes before session.Start, which types the script's first keys into the machine's
  // keyboard: a later reset would replace that keyboard and lose them.
  ResetMachine(config, &session);
  InstallInterruptHandlers();

  try {
    session.Start();
    const int code = RunProgram(program);
    // Samples the screen the program left, which no further keyboard call or delay would record.
    session.Finish();
    return code;
  } catch (const HostError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 74;
  }
}

}  // namespace platform::host
