// The three pictures the demos load, made from code, and where each program finds its
// picture on drive C: (the build's list of programs).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "tools/convert/pcx_image.h"

namespace pcxkit {

IndexedImage MakeTestCard();         // gen3.pcx: a test card for the halvings
IndexedImage MakeDragonLandscape();  // s_dragon.pcx: a dragon curve over a landscape
IndexedImage MakePlanet();           // vornix1.pcx: a ringed planet in a starfield

struct PictureSlot {
  std::string_view program;  // "stretch1"
  std::string dos_path;      // "C:\zips\gen3.pcx"
  std::string_view folder;   // "zips", under drive C:'s folder
  std::string_view file;     // "gen3.pcx"
  IndexedImage (*make)();    // null for a picture not made from code
};

// One per program, in the order of the list.
std::span<const PictureSlot> PictureSlots();
// The programs' names for messages: "a, b" then `last_separator` and the last.
std::string ProgramNames(std::string_view last_separator);

// Nothing when program is not one of the demos.
const PictureSlot* FindSlot(std::string_view program);

}  // namespace pcxkit
