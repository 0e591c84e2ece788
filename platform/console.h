// The text console: what the programs see of the screen as text, with the
// services a DOS run-time's console unit gave them. It writes into the text
// page at B800h while the VGA is in mode 3 and draws nothing in mode 13h;
// everything written also goes to the host (its standard output), a line
// at a time, so that messages stay visible after a window closes.
//
// The cursor is 1-based to the program, as DOS had it: (1, 1) is the top
// left corner, (80, 25) the bottom right. Text is written at the cursor in
// the current text attribute (colour in bits 0-3, background in bits 4-6,
// blink in bit 7), which also fills the rows that clearing and scrolling
// make. The start-up attribute is the cell's under the cursor, so the demos,
// which never change it, write light grey on black (07h) as before.
//
// Writing honours a recorded Ctrl-Break first (see keyboard.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class Console {
 public:
  // Start-up: keep the text mode (or select mode 3) and take the colour of
  // the character under the cursor, without the blink bit, as text colour.
  void Init();
  // Blanks in the current attribute, the cursor to the top left.
  void ClrScr();
  // The text at the cursor: characters in the current attribute, wrapping at
  // the right edge and scrolling at the bottom; CR returns to the row's
  // start, LF moves a row down, BS a column left (not past the first), BEL
  // draws nothing.
  void Write(std::string_view text);
  // The text, then CR LF; the host gets the line with what Write put before
  // it on the same line.
  void WriteLine(std::string_view text);
  // Moves the cursor to column x, row y (1-based); outside the screen it
  // stays where it is.
  void GotoXY(int x, int y);
  // The text written since the last line end goes to the host as a line of
  // its own (at a cursor move, a clear, and the program's end).
  void FlushLine();

  void Home() { row_ = col_ = 0; }
  int row() const { return row_; }  // 0-based
  int col() const { return col_; }
  uint8_t attribute() const { return attribute_; }
  void set_attribute(uint8_t attribute) { attribute_ = attribute; }

 private:
  void Put(char c);
  void NewLine();
  void Scroll();

  int row_ = 0;
  int col_ = 0;
  uint8_t attribute_ = 0x07;
  std::string pending_;  // written without a line end yet, for the host
};

// The sixteen text colours, and the blink bit TextColor takes with them.
enum TextColour : uint8_t {
  Black,
  Blue,
  Green,
  Cyan,
  Red,
  Magenta,
  Brown,
  LightGray,
  DarkGray,
  LightBlue,
  LightGreen,
  LightCyan,
  LightRed,
  LightMagenta,
  Yellow,
  White,
  Blink = 128,
};

// The programs' calls.
void ClrScr();
// Text without a line end, and text with one (CR LF), at the cursor in the
// current colours.
void Write(std::string_view text);
void WriteLn(std::string_view text = {});
// The text colour, 0-15 (plus Blink); the background colour, 0-7 (higher
// values lose their bright bit, as on a PC).
void TextColor(uint8_t colour);
void TextBackground(uint8_t colour);
// The cursor, 1-based: column 1-80, row 1-25. GotoXY outside the screen
// does nothing.
void GotoXY(uint8_t x, uint8_t y);
uint8_t WhereX();
uint8_t WhereY();

}  // namespace platform
