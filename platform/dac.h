// The VGA's palette (DAC): 256 entries of red, green and blue, six bits
// each. Port 3C8h selects the entry that the next writes to 3C9h fill, port
// 3C7h the entry that the next reads from 3C9h return; each of the two has
// its own index, which moves on to the next entry after the third (blue)
// component. A written component keeps its low six bits.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

class Dac {
 public:
  static constexpr uint16_t kReadIndexPort = 0x3C7;
  static constexpr uint16_t kWriteIndexPort = 0x3C8;
  static constexpr uint16_t kDataPort = 0x3C9;

  void SelectWrite(uint8_t entry);
  void SelectRead(uint8_t entry);
  void WriteData(uint8_t value);
  uint8_t ReadData();

  // Entries 0 to 255, red, green and blue of each, 0 to 63.
  const std::array<uint8_t, 768>& components() const { return rgb_; }
  // How many components have been written or loaded, for the host to tell
  // whether the palette may have changed since it last looked.
  uint64_t writes() const { return writes_; }
  void LoadStandardPalette();
  void Reset();

 private:
  std::array<uint8_t, 768> rgb_{};
  uint8_t write_entry_ = 0;
  uint8_t write_component_ = 0;
  uint8_t read_entry_ = 0;
  uint8_t read_component_ = 0;
  uint64_t writes_ = 0;
};

// The palette a VGA BIOS loads when it sets mode 13h.
const std::array<uint8_t, 768>& StandardVgaPalette();

}  // namespace platform
