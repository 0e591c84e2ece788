// PNG files written with libpng: an 8-bit indexed picture with its palette,
// or 8-bit RGB. Both write to a temporary name and rename it, so a failed
// write leaves no partial file; they throw HostError on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace host {

void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t, 768> palette_rgb8);
void WriteRgbPng(const std::filesystem::path& path, int width, int height,
                 std::span<const uint8_t> rgb);

}  // namespace host
