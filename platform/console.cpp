/*
 * Keeps a cursor and an attribute, draws characters into text memory while the VGA is in a text
 * mode, and gathers the same characters in pending_ for the host. In graphics modes Write neither
 * draws nor moves the cursor, but the host still gets its lines. The free functions at the end
 * forward to the machine's one Console; Write and WriteLn check for a break first.
 */
#include "platform/console.h"

#include <cstring>

#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/video_bios.h"

namespace platform {
namespace {

// A cell is two bytes, character then attribute: row 1, column 5 is at (80 + 5) * 2 = 170.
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
  FlushLine();
  row_ = col_ = 0;
  if (TheMachine().vga.graphics()) return;
  for (int i = 0; i < kTextColumns * kTextRows; ++i) {
    // The column may run past the row's end, as offsets are linear: 85 in row 0 is column 5 of row
    // 1.
    uint8_t* cell = TextCell(0, i);
    cell[0] = ' ';
    cell[1] = attribute_;
  }
}

void Console::Write(std::string_view text) {
  Machine& m = TheMachine();
  const bool shown = !m.vga.graphics();
  for (char c : text) {
    switch (c) {
      case '\r':
        if (shown) col_ = 0;
        break;
      case '\n':
        // Only the row changes here; the column stays until a CR, unlike in NewLine.
        if (shown && ++row_ == kTextRows) {
          Scroll();
          row_ = kTextRows - 1;
        }
        m.host->ConsoleLine(pending_);
        pending_.clear();
        break;
      case '\b':
        if (shown && col_ > 0) --col_;
        // The host's copy loses the character, while the screen keeps it until it is overwritten.
        if (!pending_.empty()) pending_.pop_back();
        break;
      case '\a':
        break;
      default:
        if (shown) Put(c);
        pending_ += c;
    }
  }
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  if (!TheMachine().vga.graphics()) NewLine();
  // Sent even when empty, so that a blank line reaches the host; FlushLine would drop it.
  TheMachine().host->ConsoleLine(pending_);
  pending_.clear();
}

void Console::GotoXY(int x, int y) {
  // Tested before the flush, so that a refused move does not split the host's line.
  if (x < 1 || x > kTextColumns || y < 1 || y > kTextRows) return;
  FlushLine();
  col_ = x - 1;
  row_ = y - 1;
}

void Console::FlushLine() {
  if (pending_.empty()) return;
  TheMachine().host->ConsoleLine(pending_);
  pending_.clear();
}

void Console::Put(char c) {
  uint8_t* cell = TextCell(row_, col_);
  cell[0] = static_cast<uint8_t>(c);
  cell[1] = attribute_;
  // Wraps as soon as the last column is filled, which keeps col_ a valid index. Eighty characters
  // from column 0 and then LF therefore move two rows down; the host's line is not split by the
  // wrap.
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
  // Source and target overlap, hence memmove.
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

void Write(std::string_view text) {
  CheckBreak();
  TheMachine().console.Write(text);
}

void WriteLn(std::string_view text) {
  CheckBreak();
  TheMachine().console.WriteLine(text);
}

void TextColor(uint8_t colour) {
  Console& console = TheMachine().console;
  // Keeps the background and replaces colour and blink together: 1Fh with Yellow (14) becomes 1Eh,
  // and a colour without Blink stops the blinking.
  console.set_attribute(static_cast<uint8_t>((console.attribute() & 0x70) | (colour & 0x8F)));
}

void TextBackground(uint8_t colour) {
  Console& console = TheMachine().console;
  console.set_attribute(
      static_cast<uint8_t>((console.attribute() & 0x8F) | ((colour & 0x07) << 4)));
}

void GotoXY(uint8_t x, uint8_t y) {
  TheMachine().console.GotoXY(x, y);
}

uint8_t WhereX() {
  return static_cast<uint8_t>(TheMachine().console.col() + 1);
}

uint8_t WhereY() {
  return static_cast<uint8_t>(TheMachine().console.row() + 1);
}

}  // namespace platform
