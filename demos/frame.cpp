// The title screen, the texture's life, and each program's start.
#include "MCGA/MCGA.h"
#include "demos/scaler.h"
#include "platform/console.h"
#include "platform/heap.h"
#include "platform/host/launcher.h"
#include "platform/keyboard.h"

// Holds the texture that the demos share through Tex: AllocTex must come before CaptureTex, which
// fills it from the virtual screen, and FreeTex ends its use.
TexMap Tex;

void ShowTitle(std::initializer_list<std::string_view> lines, std::string_view date) {
  platform::ClrScr();
  for (std::string_view line : lines) platform::WriteLn(line);
  platform::WriteLn();
  platform::WriteLn(date);
  platform::ReadKey();
}

void AllocTex() {
  platform::GetMem(Tex, 64000);
}

void CaptureTex() {
  TMapper& texture = *Tex;
  const VirtScreen& picture = *VirScr;
  // The picture is stored row by row and the texture column by column, both indexed from 1: r = 5,
  // c = 2 copies picture[1603] to texture[3][6].
  for (int r = 0; r <= 199; ++r)
    for (int c = 0; c <= 319; ++c) texture[c + 1][r + 1] = picture[320 * r + c + 1];
}

void FreeTex() {
  platform::FreeMem(Tex, 64000);
}

void Scaler_ZeroGlobals() {
  // Clears only the pointer; a block it still held would not be freed.
  Tex = {};
}

namespace {

// Carries the program's own zeroing into ZeroGlobals, which takes no arguments; null means there
// is none.
void (*g_zero_program_globals)();

void ZeroGlobals() {
  MCGA_ZeroGlobals();
  Scaler_ZeroGlobals();
  if (g_zero_program_globals) g_zero_program_globals();
}

}  // namespace

int RunDemo(int argc, char** argv, const char* name, void (*zero_globals)(),
            void (*main_sequence)()) {
  g_zero_program_globals = zero_globals;
  const platform::Program program{ZeroGlobals, MCGA_StartUp, main_sequence};
  return platform::host::RunHosted(argc, argv, name, program, SCALER_DOSROOT);
}
