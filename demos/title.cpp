// The title screen every program starts with.
#include "demos/scaler.h"
#include "platform/console.h"
#include "platform/keyboard.h"

void ShowTitle(std::initializer_list<std::string_view> lines, std::string_view date) {
  platform::ClrScr();
  for (std::string_view line : lines) platform::WriteLn(line);
  platform::WriteLn();
  platform::WriteLn(date);
  platform::ReadKey();
}
