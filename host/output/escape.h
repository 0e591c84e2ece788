// Text from outside (paths, option values, key scripts) made safe to print
// in a one-line message: control characters are shown as C escapes, so that
// a carriage return cannot overwrite the message and a line feed cannot
// forge a second one.
#pragma once

#include <string>
#include <string_view>

namespace host {

// "\r", "\n", "\t", "\e", and "\xHH" for the other bytes below 0x20 and DEL.
std::string Escaped(std::string_view text);

}  // namespace host
