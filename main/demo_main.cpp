// main() of each program: its demo (demos/) run by the host (host/). This
// is the one place where the two meet.
#include "demos/scaler.h"
#include "host/data_dir.h"
#include "host/launcher.h"

int main(int argc, char** argv) {
  const host::ProgramInfo info{kDemo.name, SCALER_PROGRAM_PICTURE, SCALER_PROGRAM_SUMMARY,
                               SCALER_PROGRAM_KEYS};
  return host::RunHosted(argc, argv, info, DemoProgram(kDemo), host::DataDir() / "C");
}
