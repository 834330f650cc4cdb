// The game's sprite pictures and start-up ground tiles, drawn in code and compiled into the program.
// The display copies them into its sprite sheets once at start-up.
#pragma once
#include <cstdint>
#include <vector>
namespace assets {
// One 24-bit picture, row-major, top row first. Each pixel is a colour reference 0x00BBGGRR
// (red in the lowest byte); 0 is black, which the sprite sheets treat as transparent.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
const std::vector<Picture>& HeroPictures();       // 20 pictures, 48x48
const std::vector<Picture>& PeoplePictures();     // 8 pictures, 64x64
const std::vector<Picture>& WeaponPictures();     // 12 pictures, 48x48
const std::vector<Picture>& StatusPictures();     // 12 pictures, 32x32
const std::vector<Picture>& StartTilePictures();  // 3 ground tiles, 32x32
}  // namespace assets
