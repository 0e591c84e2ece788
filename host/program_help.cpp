#include "host/program_help.h"

#include <algorithm>

#include "host/backends.h"
#include "host/exit_codes.h"
#include "host/key_script.h"
#include "host/options.h"

namespace host {
namespace {

// `line`, then `words` one by one, wrapped within 80 columns; a line after
// the first starts with `indent`. Each word follows a blank.
std::string Wrapped(std::string line, const std::string& words, const std::string& indent) {
  std::string text;
  size_t at = 0;
  while (at < words.size()) {
    size_t end = words.find(' ', at);
    if (end == std::string::npos) end = words.size();
    const std::string word = words.substr(at, end - at);
    if (line.size() + 1 + word.size() > 80) {
      text += line + "\n";
      line = indent;
    }
    line += " " + word;
    at = end + 1;
  }
  return text + line + "\n";
}

// What the keyboard does in each backend of this build, from its row.
std::string BackendKeys() {
  std::string text;
  for (const BackendRow& row : BackendTable()) {
    std::string name = std::string("  ") + row.name;
    name.resize(std::max<size_t>(name.size() + 1, 11), ' ');
    text += Wrapped(name, row.keys, std::string(11, ' '));
  }
  return text;
}

// The names --keys takes, in any case.
std::string KeyNamesParagraph() {
  return Wrapped("Key names for --keys, in any case:", KeyScript::KeyNames() + ".", " ");
}

}  // namespace

std::string ProgramHelp(const ProgramInfo& info) {
  const std::string name = info.name;
  std::string text = name;
  if (info.summary) text += std::string(": ") + info.summary;
  // The demos scale a picture; a program of one's own may show anything.
  text +=
      info.picture
          ? ".\n"
            "A DOS graphics demonstration of 1996 (320x200, 256 colours) on a small emulated PC\n"
            "with a VGA card: a title screen, a key, then its picture scaled again and again.\n\n"
          : ".\nA program on a small emulated PC with a VGA card (320x200, 256 colours).\n\n";
  text += HostUsage(name, info.picture != nullptr);
  if (info.picture) {
    std::string dos = std::string("C:\\") + info.picture;
    for (char& ch : dos)
      if (ch == '/') ch = '\\';
    text += "\nPICTURE is shown in place of the program's own, " + dos +
            ": a PCX file as it is,\n"
            "or a PNG, JPEG, GIF or WebP converted in memory as 'pcxtool convert' does;\n"
            "any other file is refused (" +
            std::to_string(ToInt(ExitCode::kNoInput)) + ").\n";
  }
  text +=
      "\nDrive C: is your own drive, $XDG_DATA_HOME/scaler-demos/C (by default\n"
      "~/.local/share/scaler-demos/C), over the one the programs ship with, file by\n";
  // pcxtool installs pictures only for the programs that open one.
  text += info.picture ? "file; 'pcxtool install PICTURE " + name +
                             "' puts a picture into yours, and\n"
                             "--drive C=DIR replaces both.\n\nKeys"
                       : std::string("file; --drive C=DIR replaces both.\n\nKeys");
  if (info.keys) text += std::string(": ") + info.keys;
  text += ".\n" + BackendKeys() + KeyNamesParagraph() +
          "Ctrl-C in the shell, SIGTERM or SIGHUP end a run as Ctrl-Break does, its outputs\n"
          "whole.\n"
          "\n" +
          ExitCodeHelp(kPrograms, info.picture != nullptr);
  if (info.manual) text += std::string("\nSee ") + info.manual + ".\n";
  return text;
}

}  // namespace host
