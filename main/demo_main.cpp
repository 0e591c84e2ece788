// main() of each program: its demo (demos/) run by the host (host/). This
// is the one place where the two meet.
#include "demos/scaler.h"
#include "host/data_dir.h"
#include "host/launcher.h"

int main(int argc, char** argv) {
  return host::RunHosted(argc, argv, kDemo.name, DemoProgram(kDemo), host::DataDir() / "C");
}
