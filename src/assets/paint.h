// Drawing helpers shared by the picture files: a pixel canvas, text pixel grids with a palette,
// simple filled shapes and mirror/rotate copies. Used by src/assets and the title generator.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "assets/pictures.h"

namespace assets::paint {

// A colour reference 0x00BBGGRR from its three channels.
constexpr uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
constexpr int Red(uint32_t c) { return static_cast<int>(c & 0xFF); }
constexpr int Green(uint32_t c) { return static_cast<int>(c >> 8 & 0xFF); }
constexpr int Blue(uint32_t c) { return static_cast<int>(c >> 16 & 0xFF); }

// Colour a + (b - a) * t, channel by channel, t in 0..1.
uint32_t Mix(uint32_t a, uint32_t b, float t);

// One palette entry of a text grid: the character and the colour it paints.
struct Ink {
  char key;
  uint32_t colour;
};

// A picture being drawn. Writes outside the canvas are dropped.
class Canvas {
 public:
  Canvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  uint32_t Get(int x, int y) const;
  void Set(int x, int y, uint32_t colour);
  // Fills x0..x1, y0..y1, bounds inclusive.
  void Fill(int x0, int y0, int x1, int y1, uint32_t colour);
  // Filled ellipse centred on (cx, cy) in pixel-centre coordinates (pixel x covers x..x+1).
  void Ellipse(float cx, float cy, float rx, float ry, uint32_t colour);
  // A line of round dots of the given radius from (x0, y0) to (x1, y1).
  void Line(float x0, float y0, float x1, float y1, float radius, uint32_t colour);
  // Filled polygon (even-odd rule, sampled at pixel centres).
  void Polygon(std::span<const float> xy, uint32_t colour);
  // Paints a text grid with its top-left at (x, y). Rows end with '\n' (a leading '\n' is
  // skipped) and are all as wide; '.' and ' ' leave the canvas as it is; every other character
  // must be in the palette. A malformed grid throws std::logic_error.
  void Stamp(int x, int y, std::string_view grid, std::span<const Ink> palette);
  // Gives every empty pixel that touches a painted one (4-neighbour) the outline colour.
  void Outline(uint32_t colour);
  // Copies a picture onto the canvas at (x, y), skipping its black pixels.
  void Paste(int x, int y, const Picture& picture);
  Picture Take() const;

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

Picture MirrorX(const Picture& p);
Picture FlipY(const Picture& p);
// Quarter turn clockwise (square pictures).
Picture RotateRight(const Picture& p);
// A picture turned clockwise by the given angle about its centre, nearest-pixel sampled.
Picture Rotate(const Picture& p, float degrees);

// The wooden boomerang, open side up at 0 degrees and turned clockwise by `degrees`, centred on
// (cx, cy); scale 1 spans about 30 pixels. Shared by the spin frames and the item picture.
void Boomerang(Canvas& canvas, float cx, float cy, float scale, float degrees);

// A repeatable pseudo-random value in 0..1 for a pixel position and a seed.
float Noise(int x, int y, uint32_t seed);

}  // namespace assets::paint
