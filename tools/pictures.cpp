/*
 * Matches the build's list of programs with the pictures made from code, one slot per program, in
 * a table that the lookups and the list of names share.
 */
#include "tools/pictures.h"

#include <vector>

#include "host/output/escape.h"
#include "scaler/programs.h"

namespace pcxkit {
namespace {

// The shipped pictures made from code, by their path on drive C:.
struct MadeFromCode {
  std::string_view picture;
  IndexedImage (*make)();
};
constexpr MadeFromCode kMade[] = {
    {"zips/gen3.pcx", MakeTestCard},
    {"windows/s_dragon.pcx", MakeDragonLandscape},
    {"qwork/vornix1.pcx", MakePlanet},
};

std::vector<PictureSlot> MakeSlots() {
  std::vector<PictureSlot> slots;
  for (const scaler::ListedProgram& program : scaler::kListedPrograms) {
    const std::string_view picture = program.picture;
    // Splits at the last slash; without one, folder stays empty and file is the whole path. Both
    // are views into the list's text, not copies.
    const size_t slash = picture.rfind('/');
    PictureSlot slot{program.name, "C:\\", {}, picture, nullptr};
    if (slash != std::string_view::npos) {
      slot.folder = picture.substr(0, slash);
      slot.file = picture.substr(slash + 1);
    }
    for (const char c : picture) slot.dos_path += c == '/' ? '\\' : c;
    // The whole path must match exactly, case included, or make stays null.
    for (const MadeFromCode& made : kMade)
      if (made.picture == picture) slot.make = made.make;
    slots.push_back(slot);
  }
  return slots;
}

const std::vector<PictureSlot>& Slots() {
  // Built on the first call and never changed, so spans and pointers into it stay valid until
  // exit.
  static const std::vector<PictureSlot> slots = MakeSlots();
  return slots;
}

}  // namespace

std::span<const PictureSlot> PictureSlots() {
  return Slots();
}

// The match is case-sensitive, and the result belongs to the shared table.
const PictureSlot* FindSlot(std::string_view program) {
  for (const PictureSlot& slot : Slots())
    if (slot.program == program) return &slot;
  return nullptr;
}

std::string ProgramNames(std::string_view last_separator) {
  std::vector<std::string> names;
  for (const PictureSlot& slot : Slots()) names.emplace_back(slot.program);
  return host::Joined(names, last_separator);
}

}  // namespace pcxkit
