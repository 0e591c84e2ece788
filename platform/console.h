// The text console: what the programs see of the screen as text. It writes
// into the text page at B800h while the VGA is in mode 3 and draws nothing
// in mode 13h; every line written also goes to the host (its standard
// output), so that messages stay visible after a window closes.
//
// Writing a line first honours a recorded Ctrl-Break (see keyboard.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

class Console {
 public:
  // Start-up: keep the text mode (or select mode 3) and take the colour of
  // the character under the cursor, without the blink bit, as text colour.
  void Init();
  void ClrScr();
  // The text, then CR LF, scrolling at the bottom of the screen.
  void WriteLine(std::string_view text);

  void Home() { row_ = col_ = 0; }
  int row() const { return row_; }
  int col() const { return col_; }
  uint8_t attribute() const { return attribute_; }

 private:
  void Put(char c);
  void NewLine();
  void Scroll();

  int row_ = 0;
  int col_ = 0;
  uint8_t attribute_ = 0x07;
};

// The programs' calls.
void ClrScr();
void WriteLn(std::string_view text = {});

}  // namespace platform
