// Text from outside (paths, option values, key scripts) made safe to print
// in a one-line message: control characters are shown as C escapes, so that
// a carriage return cannot overwrite the message and a line feed cannot
// forge a second one. And lists of names for such messages.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace host {

// "\r", "\n", "\t", "\e", and "\xHH" for the other bytes below 0x20 and DEL.
std::string Escaped(std::string_view text);

// "a, b or c" (`last` " or "), "a and b" (" and "), "a" alone, "" for none.
std::string Joined(std::span<const std::string> items, std::string_view last);

}  // namespace host
