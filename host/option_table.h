// One command-line option as a row of a table: its name, its argument, its
// help line and what it sets. The host's options (options.cpp) and each
// backend's own (its row of the backend table) are such tables; the parser
// and the --help text read them, so an option is written once.
#pragma once

#include <charconv>
#include <span>
#include <string>
#include <string_view>

namespace host {

template <class Target>
struct OptionRow {
  const char* name;      // "--fps"
  const char* argument;  // "N" in the help; null for a flag, which takes no value
  std::string help;      // the --help text; further lines begin with their own indent
  // Takes `value` (empty for a flag) into `target`; returns why the value
  // is bad ("use 0 to 1000"), or nothing when it is good.
  std::string (*set)(std::string_view value, Target& target);
};

// The setter of a flag that sets the bool member `Flag` of its target:
// `SetFlag<&HostOptions::help>`.
template <class Member>
struct MemberOf;
template <class Target, class Type>
struct MemberOf<Type Target::*> {
  using type = Target;
};
template <auto Flag>
std::string SetFlag(std::string_view, typename MemberOf<decltype(Flag)>::type& target) {
  target.*Flag = true;
  return {};
}

// The --help line(s) of `row`: name and argument in a column of 22, then
// the help (on the next line when they do not fit).
template <class Target>
std::string OptionHelp(const OptionRow<Target>& row) {
  std::string line = std::string("  ") + row.name;
  if (row.argument) line += std::string(" ") + row.argument;
  constexpr size_t kColumn = 22;
  if (line.size() < kColumn)
    line.resize(kColumn, ' ');
  else
    line += "\n" + std::string(kColumn, ' ');
  line += row.help;
  if (!line.ends_with('\n')) line += '\n';
  return line;
}

// `text` in single quotes for a message that refuses it: at most its first
// 200 characters (UTF-8 characters, never cut inside one), then "…", so
// that a megabyte of a bad value does not fill the screen or the console.
inline std::string Quoted(std::string_view text) {
  constexpr size_t kMaxCharacters = 200;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts_one = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_one && characters++ == kMaxCharacters)
      return "'" + std::string(text.substr(0, i)) + "…'";
  }
  return "'" + std::string(text) + "'";
}

// `text` as a whole number in [lo, hi] into `value`; false (and `value`
// untouched) when it is not one.
template <class T>
bool ParseNumber(std::string_view text, T& value, T lo, T hi) {
  T n{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size() || n < lo || n > hi) return false;
  value = n;
  return true;
}

}  // namespace host
