#include "platform/console.h"

#include <cstring>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/video_bios.h"

namespace platform {
namespace {

uint16_t CellOffset(int row, int col) {
  return static_cast<uint16_t>((row * kTextColumns + col) * 2);
}

uint8_t* TextCell(int row, int col) {
  return TheMemory().Ptr(kTextSegment, CellOffset(row, col));
}

}  // namespace

void Console::Init() {
  Machine& m = TheMachine();
  if (m.vga.graphics()) Int10h(0x0003);
  attribute_ = m.memory.View(kTextSegment, CellOffset(row_, col_))[1] & 0x7F;
}

void Console::ClrScr() {
  row_ = col_ = 0;
  if (TheMachine().vga.graphics()) return;
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    uint8_t* cell = TextCell(0, i);
    cell[0] = ' ';
    cell[1] = attribute_;
  }
}

void Console::WriteLine(std::string_view text) {
  Machine& m = TheMachine();
  if (!m.vga.graphics()) {
    for (char c : text) Put(c);
    NewLine();
  }
  m.host->ConsoleLine(text);
}

void Console::Put(char c) {
  uint8_t* cell = TextCell(row_, col_);
  cell[0] = static_cast<uint8_t>(c);
  cell[1] = attribute_;
  if (++col_ == kTextColumns) NewLine();
}

void Console::NewLine() {
  col_ = 0;
  if (++row_ == kTextRows) {
    Scroll();
    row_ = kTextRows - 1;
  }
}

void Console::Scroll() {
  uint8_t* text = TextCell(0, 0);
  const int row_bytes = kTextColumns * 2;
  std::memmove(text, text + row_bytes, static_cast<size_t>(row_bytes * (kTextRows - 1)));
  for (int col = 0; col < kTextColumns; ++col) {
    uint8_t* cell = TextCell(kTextRows - 1, col);
    cell[0] = ' ';
    cell[1] = attribute_;
  }
}

void ClrScr() {
  TheMachine().console.ClrScr();
}

void WriteLn(std::string_view text) {
  CheckBreak();
  TheMachine().console.WriteLine(text);
}

}  // namespace platform
