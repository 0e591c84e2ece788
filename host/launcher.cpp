#include "host/launcher.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/backends.h"
#include "host/data_dir.h"
#include "host/exit_codes.h"
#include "host/interrupt.h"
#include "host/options.h"
#include "host/output/escape.h"
#include "host/output/output_file.h"
#include "host/output/standard_streams.h"
#include "host/output/write_deadline.h"
#include "host/picture/picture_argument.h"
#include "host/program_help.h"
#include "host/session.h"
#include "host/text/console_font.h"
#include "host/watchdog.h"
#include "platform/machine.h"
#include "scaler/features.h"

#include "host/record/outputs.h"
#if SCALER_HAVE(RECORDERS)
#include "host/record/capture.h"
#include "host/record/output_checks.h"
#endif

namespace host {
namespace {

// Drive C: when no --drive C=DIR names it: the user's drive over the
// shipped one, file by file. Says so when the shipped one is not there (a
// program copied away from its data, or started through the dynamic
// loader), since every picture will then be missing. A program that ships
// no drive (`shipped` empty) has the user's alone.
platform::DriveFolders DefaultDriveC(const char* name, const std::filesystem::path& shipped) {
  platform::DriveFolders c;
  if (const std::filesystem::path user = UserDataDir(); !user.empty())
    c.folders.push_back(user / "C");
  if (shipped.empty()) return c;
  c.folders.push_back(shipped);
  std::error_code ec;
  if (!std::filesystem::is_directory(shipped, ec))
    std::fprintf(stderr,
                 "%s: the shipped drive C: is not at %s, beside this program's folder; give "
                 "--drive C=DIR\n",
                 name, QuotePath(shipped).c_str());
  return c;
}

// After "PCX Not Found": which host files the picture was looked for in,
// and how to make one.
void HintMissingPicture(const char* name, const Session& session,
                        const std::optional<std::filesystem::path>& picture) {
  const auto& failed = platform::TheMachine().files.last_failed_open();
  if (session.last_console_line() != "PCX Not Found" || !failed) return;
  if (picture) {  // gone since it was checked
    std::fprintf(stderr, "%s: %s could not be opened\n", name, QuotePath(*picture).c_str());
    return;
  }
  std::vector<std::string> places;
  for (const auto& place : failed->looked_for) places.push_back(QuotePath(place));
  const std::string where = Joined(places, " and ");
  std::fprintf(stderr,
               "%s: no picture %s: looked for %s; 'pcxtool install PICTURE %s' installs one, "
               "'%s PICTURE' shows one\n",
               name, Escaped(failed->dos_path).c_str(), where.empty() ? "no drive" : where.c_str(),
               name, name);
}

// Throws scaler::Error when the row's backend is not there or cannot open.
std::unique_ptr<Backend> Open(const BackendRow& row, const HostOptions& options) {
  if (row.absent)
    if (std::optional<scaler::Error> absent = row.absent()) throw *absent;
  return row.open(options);
}

// The backend --video names, or the first of the table that the default
// rule allows and that opens; throws scaler::Error (ExitCode::kUsage) when
// there is none.
std::unique_ptr<Backend> ChooseBackend(const char* name, const HostOptions& options) {
  if (!options.video.empty()) {
    try {
      return Open(*FindBackend(options.video), options);
    } catch (const scaler::Error& e) {
      throw scaler::Error(ExitCode::kUsage,
                          "cannot use --video " + options.video + ": " + e.message());
    }
  }
  std::string passed;  // the rows that could not open, and why
  for (const BackendRow& row : BackendTable()) {
    if (!row.chosen_by_default(options)) continue;
    try {
      std::unique_ptr<Backend> backend = Open(row, options);
      if (!passed.empty())
        std::fprintf(stderr, "%s: %s; running %s\n", name, passed.c_str(), row.name);
      return backend;
    } catch (const scaler::Error& e) {
      if (!passed.empty()) passed += "; ";
      passed += "no " + std::string(row.name) + " (" + e.message() + ")";
    }
  }
  throw scaler::Error(ExitCode::kUsage, (passed.empty() ? std::string("no backend") : passed) +
                                            "; give --video headless --keys SCRIPT");
}

// --help, --version, --which-video: the answer and its exit code, when
// one of them is asked for (or a PICTURE given to a program without one).
std::optional<int> Answer(const ProgramInfo& info, const HostOptions& options) {
  if (options.help) return WriteStandardOutput(info.name, ProgramHelp(info));
  if (options.version) return WriteStandardOutput(info.name, ProgramVersion(info.name));
  if (options.picture && !info.picture)
    return ReportUsageError(info.name, "this program takes no PICTURE");
#if SCALER_HAVE(RECORDERS)
  try {
    CheckOutputsApart(options.record, options.capture_dir);
  } catch (const scaler::Error& e) {
    return ReportUsageError(info.name, e.message());
  }
#endif
  if (options.which_video) {
    const BackendRow* row = FirstChoice(options);
    std::printf("%s\n", row ? row->name : "none");
    return ToInt(ExitCode::kOk);
  }
  return std::nullopt;
}

// The PICTURE, read (and converted) before anything is shown, so that a bad
// one ends the run here: the exit code when it cannot be.
std::optional<int> ReadPicture(const char* name, const std::filesystem::path& path,
                               PictureArgument& picture) {
  try {
    picture = PreparePicture(path);
  } catch (const scaler::Error& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return ToInt(e.exit_code());
  }
  for (const std::string& note : picture.notes)
    std::fprintf(stderr, "%s: %s\n", name, Escaped(note).c_str());
  return std::nullopt;
}

// --capture and --record, into `sinks`: every output is checked or opened
// before any is touched (the capture folder is checked first, nothing
// changes; the recording opened, a temporary made; only then the earlier
// capture removed). Throws scaler::Error when one cannot be.
void OpenOutputs(const char* name, const HostOptions& options,
                 std::vector<std::unique_ptr<FrameSink>>& sinks) {
#if SCALER_HAVE(RECORDERS)
  std::unique_ptr<CaptureSink> capture;
  if (options.capture_dir) capture = std::make_unique<CaptureSink>(*options.capture_dir);
  if (options.record) {
    const bool to_stdout = IsStandardOutput(*options.record);
    // The console's lines, and any message, would go into the stream.
    if (to_stdout && StandardErrorSharesOutput())
      throw scaler::Error(ExitCode::kCannotCreate,
                          "--record into standard output needs a standard error of its own: "
                          "console lines would go into the recording (leave out 2>&1)");
    RecordRequest request;
    request.path = *options.record;
    request.square_pixels = options.no_aspect;
    Recording recording = OpenOutput(*options.record_format, request);
    sinks.push_back(std::move(recording.sink));
    const int stale = recording.stale_removed;
    // A recording into standard output (`--record /dev/stdout | ...`)
    // holds the recording alone: the console's lines go to standard error.
    if (to_stdout) {
      std::fflush(stdout);
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    if (stale > 0)
      std::fprintf(stderr, "%s: removed %d temporary file%s of an interrupted recording of %s\n",
                   name, stale, stale == 1 ? "" : "s", QuotePath(*options.record).c_str());
  }
  if (capture) {
    if (const int removed = capture->Start())
      std::fprintf(stderr, "%s: removed %d file%s of an earlier capture in %s\n", name, removed,
                   removed == 1 ? "" : "s", QuotePath(*options.capture_dir).c_str());
    sinks.insert(sinks.begin(), std::move(capture));
  }
#else
  (void)name;
  (void)sinks;
  if (options.capture_dir || options.record)
    throw scaler::Error(ExitCode::kCannotCreate,
                        "--capture and --record are not part of this build");
#endif
}

// What the run will show otherwise than asked: a recording whose frames do
// not move, text in a fallback font.
void SayWhatGivesWay(const char* name, const HostOptions& options, const Backend& backend) {
  if (options.record && options.fps == 0)
    std::fprintf(stderr,
                 "%s: --record with --fps 0: the recording keeps one screen per %s of the "
                 "program's clock, which frames do not move\n",
                 name, options.record_format->slot);
  if (options.record || backend.has_keyboard()) {
    // Text is drawn with the console font: say so once when it had to fall back.
    if (const std::string& note = TheConsoleFont().note; !note.empty())
      std::fprintf(stderr, "%s: %s\n", name, note.c_str());
  }
}

// The emulated PC switched on with the drives and the heap asked for, the
// PICTURE in place of the program's own.
void SwitchOn(const ProgramInfo& info, const HostOptions& options,
              const std::filesystem::path& shipped_drive_c, PictureArgument& picture,
              Session& session) {
  platform::MachineConfig config;
  config.heap_bytes = options.heap_bytes;
  for (const auto& [letter, folder] : options.drives) config.drives[letter] = folder;
  if (options.drives.at('C').empty())
    config.drives['C'] = DefaultDriveC(info.name, shipped_drive_c);
  platform::ResetMachine(config, &session);
  if (!options.picture) return;
  platform::DosFiles& files = platform::TheMachine().files;
  if (picture.file.empty())
    files.ReplaceFile(info.picture, std::move(picture.converted));
  else
    files.ReplaceFile(info.picture, picture.file);
}

}  // namespace

int RunHosted(int argc, const char* const* argv, const ProgramInfo& info,
              const platform::Program& program, const std::filesystem::path& shipped_drive_c) {
  const char* name = info.name;
  // First of all, before any file is opened (the help's output included).
  PrepareStandardStreams();
  // No default: drive C: unnamed is the user's over the shipped one.
  HostOptions options;
  try {
    options = ParseHostOptions(argc, argv, {});
  } catch (const scaler::Error& e) {
    return ReportUsageError(name, e.message());
  }
  if (const std::optional<int> answered = Answer(info, options)) return *answered;

  // Before the picture's conversion, so that a signal during it ends the run
  // as any other (^C, 255); before any backend opens, so that none takes
  // these signals for its own; and before the outputs: opening a FIFO no one
  // reads waits for a reader.
  InstallInterruptHandlers();

  PictureArgument picture;
  if (options.picture) {
    const std::optional<int> failed = ReadPicture(name, *options.picture, picture);
    if (InterruptRequested()) {
      std::fputs("^C\n", stdout);
      return ToInt(ExitCode::kBreak);
    }
    if (failed) return *failed;
  }
  std::optional<KeyScript> script;
  if (options.keys) script = KeyScript::Parse(*options.keys);  // as the options took it

  std::unique_ptr<Backend> backend;
  try {
    backend = ChooseBackend(name, options);
  } catch (const scaler::Error& e) {
    return ReportUsageError(name, e.message());
  }

  ProgramClock clock(options.fps, backend->real_time());
  FrameRecorder recorder(clock);
  std::vector<std::unique_ptr<FrameSink>> sinks;
  try {
    OpenOutputs(name, options, sinks);
  } catch (const scaler::Error& e) {
    if (InterruptRequested()) {  // the wait for an output was interrupted
      std::fputs("^C\n", stdout);
      return ToInt(ExitCode::kBreak);
    }
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return ToInt(e.exit_code());
  }
  SayWhatGivesWay(name, options, *backend);
  for (auto& sink : sinks) recorder.AddSink(sink.get());
  recorder.AddSink(backend.get());

  Session session(*backend, clock, recorder, std::move(script));
  session.set_program_name(name);
  SwitchOn(info, options, shipped_drive_c, picture, session);
  // Ends the run should the program stop calling the host; gone before
  // everything it uses.
  Watchdog watchdog(name, session, *backend, recorder);
  try {
    session.Start();
    const int code = platform::RunProgram(program);
    session.Finish();
    std::fflush(stdout);
    HintMissingPicture(name, session, options.picture);
    return code;
  } catch (const scaler::Error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    // An output given up on while the run was ending on an interrupt: the
    // run still ends as an interrupted one.
    return ToInt(WriteDeadlineBegun() ? ExitCode::kBreak : e.exit_code());
  }
}

}  // namespace host
