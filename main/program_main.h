// main() of a program: the one SCALER_PROGRAM declared (platform/program.h),
// with MCGA, on the emulated PC under the host. scaler_add_program makes each
// program's main() a call of ProgramMain:
//
//   int main(int argc, char** argv) {
//     return ProgramMain(argc, argv, {"plasma", "/usr/lib/scaler-demos", "", "", "", ""});
//   }
#pragma once

// What the build says of a program. An empty string, or a field left out
// of the braces, is "none".
struct ProgramPlace {
  // Drive C: is share/SHARE/C beside the program's folder, under the user's
  // drive, unless --drive C=DIR says otherwise; none: the user's alone.
  const char* share;
  // Where the window's and the terminal's modules are looked for when they
  // are not in lib/scaler-demos beside the program's folder: the installed
  // package the program was built against.
  const char* module_dir;
  // The picture on drive C: that a PICTURE argument stands in for.
  const char* picture;
  // What it shows and what it waits for, one line each, for --help.
  const char* summary;
  const char* keys;
  // Its manual page, "plasma(6)", which --help names; none: it has none.
  const char* manual;
};

// Parses the host options and runs the program; its exit code.
int ProgramMain(int argc, char** argv, const ProgramPlace& place);
