// What kind of file a picture is, told by its first bytes: the formats that
// are converted (PNG, JPEG, GIF, WebP), a PCX of the kind the programs show
// as it is (manufacturer 10, run-length encoded, 8 bits a pixel), and for
// anything else a few words on what it looks like, for a one-line refusal.
// Header-only, so that the host tells a PICTURE's kind as the decoders do
// without linking the conversion.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace pcxkit {

enum class PictureKind { kPng, kJpeg, kGif, kWebp, kPcx, kOther };

// The most of a file's beginning that the functions below look at.
inline constexpr size_t kPictureHeadSize = 512;

// The formats taken, for messages.
inline constexpr char kPictureFormats[] = "PNG, JPEG, GIF, WebP or PCX";

inline PictureKind KindOfPicture(std::string_view head) {
  if (head.starts_with("\x89PNG\r\n\x1a\n")) return PictureKind::kPng;
  if (head.starts_with("\xFF\xD8\xFF")) return PictureKind::kJpeg;
  if (head.starts_with("GIF87a") || head.starts_with("GIF89a")) return PictureKind::kGif;
  if (head.size() >= 16 && head.starts_with("RIFF") && head.substr(8, 4) == "WEBP")
    return PictureKind::kWebp;
  if (head.size() >= 4 && head[0] == 10 && head[2] == 1 && head[3] == 8) return PictureKind::kPcx;
  return PictureKind::kOther;
}

// What a file of PictureKind::kOther is: "an empty file", "a BMP picture",
// "a PCX picture of 4 bits a pixel", "text", "data of an unknown kind".
inline std::string WhatThePictureIs(std::string_view head) {
  using namespace std::string_view_literals;  // magic numbers hold NULs
  if (head.empty()) return "an empty file";
  const struct {
    std::string_view magic;
    const char* what;
  } kinds[] = {
      {"BM"sv, "a BMP picture"},
      {"II*\0"sv, "a TIFF picture"},
      {"MM\0*"sv, "a TIFF picture"},
      {"%PDF"sv, "a PDF document"},
      {"PK\3\4"sv, "a ZIP archive"},
      {"\x1f\x8b"sv, "gzip data"},
      {"\x7f"
       "ELF"sv,
       "a program"},
      {"8BPS"sv, "a Photoshop file"},
      {"\0\0\1\0"sv, "an icon"},
      {"P1"sv, "a PBM picture"},
      {"P4"sv, "a PBM picture"},
      {"P2"sv, "a PGM picture"},
      {"P5"sv, "a PGM picture"},
      {"P3"sv, "a PPM picture"},
      {"P6"sv, "a PPM picture"},
      {"qoif"sv, "a QOI picture"},
      {"\xff\x0a"sv, "a JPEG XL picture"},
  };
  for (const auto& k : kinds)
    if (head.starts_with(k.magic)) return k.what;
  if (head.size() >= 12 && head.substr(4, 4) == "ftyp") {
    const std::string_view brand = head.substr(8, 4);
    if (brand == "avif" || brand == "avis") return "an AVIF picture";
    if (brand == "heic" || brand == "heix" || brand == "mif1") return "a HEIF picture";
    return "a video or other MPEG-4 file";
  }
  if (head.starts_with("RIFF")) return "a RIFF file that is no WebP picture";
  if (head[0] == 10) {
    if (head.size() < 4) return "a PCX header cut short";
    if (head[2] != 1) return "a PCX picture without run-length encoding";
    return "a PCX picture of " + std::to_string(static_cast<unsigned char>(head[3])) +
           " bits a pixel, not 8";
  }
  // Text: no NUL and no control characters but tab, line feed, carriage
  // return and form feed (bytes of 128 and more pass: UTF-8 and the like).
  const bool text = std::all_of(head.begin(), head.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 || u == '\t' || u == '\n' || u == '\r' || u == '\f';
  });
  if (text) return head.starts_with("<") ? "text (XML, SVG or HTML)" : "text";
  return "data of an unknown kind";
}

}  // namespace pcxkit
