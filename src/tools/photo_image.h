// Turning image files into stored photos and back: decode, scale, square crop, flip to bottom-up rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tools {

struct Rgb {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // rows bottom-up, RGB
};

inline constexpr int kMaxSide = 1024;

// PNG or JPEG, bounded like the game's gallery pictures; any alpha is dropped. The longer side is
// scaled down (area average) to at most kMaxSide, then the centred square is kept.
bool loadPhotoImage(const std::filesystem::path& path, Rgb& out, std::string& error);

// Writes a PNG (rows top-down, as image files have them) with the safe replace.
bool savePng(const std::filesystem::path& path, const Rgb& photo, std::string& error);

}  // namespace tools
