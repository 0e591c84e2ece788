#include "tools/pictures.h"

namespace pcxkit {
namespace {

constexpr PictureSlot kSlots[] = {
    {"stretch1", "C:\\zips\\gen3.pcx", "zips", "gen3.pcx", MakeTestCard},
    {"stretch2", "C:\\windows\\s_dragon.pcx", "windows", "s_dragon.pcx", MakeDragonLandscape},
    {"stretch3", "C:\\qwork\\vornix1.pcx", "qwork", "vornix1.pcx", MakePlanet},
};

}  // namespace

std::span<const PictureSlot> PictureSlots() {
  return kSlots;
}

const PictureSlot* FindSlot(std::string_view program) {
  for (const PictureSlot& slot : kSlots)
    if (slot.program == program) return &slot;
  return nullptr;
}

}  // namespace pcxkit
