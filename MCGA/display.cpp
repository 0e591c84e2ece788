// Display modes, the frame buffer, pixels and the palette registers.
#include <cstring>

#include "MCGA/MCGA.h"
#include "platform/heap.h"
#include "platform/ports.h"
#include "platform/video_bios.h"

using platform::Mem;

VScr VirScr;
uint16_t VirAddr;
platform::PArray<uint16_t, 0, 199> YTable;
platform::PArray<uint8_t, 1, 3> Tmp;

namespace {

constexpr uint16_t kDwords = 16000;  // 64000 bytes as 32-bit transfers
constexpr uint32_t kSurfaceBytes = 4 * kDwords;

uint8_t* Surface(uint16_t segment) {
  return platform::TheMemory().Span(segment, 0, kSurfaceBytes);
}

}  // namespace

void Gmode() {
  platform::Int10h(0x0013);  // the mode first: a failed allocation leaves mode 13h
  platform::GetMem(VirScr, 64000);
  VirAddr = VirScr.seg;
  std::memset(&(*VirScr)[1], 0, 64000);
}

void Clscr(uint8_t Col) {
  // Every caller passes 0; another value fills the buffer with that colour.
  // 16000 32-bit stores in ascending order: what one fill of 64000 bytes does.
  std::memset(Surface(VirAddr), Col, kSurfaceBytes);
}

void Flip() {
  // 16000 32-bit transfers in ascending order; the two surfaces never
  // overlap, so one copy of 64000 bytes is the same.
  std::memcpy(Surface(VGA), platform::TheMemory().View(VirAddr, 0), kSurfaceBytes);
}

void PutPixel(int16_t X, int16_t Y, uint8_t Col, uint16_t Where) {
  // A row outside the table or an offset past the surface is dropped, so
  // nothing outside the 64000 bytes is ever written.
  if (Y < 0 || Y > 199) return;
  const uint16_t offset = static_cast<uint16_t>(YTable[Y] + static_cast<uint16_t>(X));
  if (offset >= 64000) return;
  Mem(Where, offset) = Col;
}

void SetPal(uint8_t Col, uint8_t R, uint8_t G, uint8_t B) {
  platform::PortOut(0x3C8, Col);
  platform::PortOut(0x3C9, R);
  platform::PortOut(0x3C9, G);
  platform::PortOut(0x3C9, B);
}

void GetPal(uint8_t Col, uint8_t& R, uint8_t& G, uint8_t& B) {
  platform::PortOut(0x3C7, Col);
  R = platform::PortIn(0x3C9);
  G = platform::PortIn(0x3C9);
  B = platform::PortIn(0x3C9);
}

void Tmode() {
  platform::Int10h(0x0003);
  platform::FreeMem(VirScr, 64000);
}

void SetupYTable() {
  for (uint8_t Loop = 0;; ++Loop) {
    YTable[Loop] = static_cast<uint16_t>(Loop * 320);
    if (Loop == 199) break;
  }
}

void MCGA_ZeroGlobals() {
  VirScr = {};
  VirAddr = 0;
  YTable = {};
  Tmp = {};
  Colors = {};
}

void MCGA_StartUp() {
  SetupYTable();
}
