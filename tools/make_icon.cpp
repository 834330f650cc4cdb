// make_icon OUTDIR: paints the desktop icon, the hero standing on a mossy rounded tile, and writes
// it as RGBA PNG at 48, 128 and 256 pixels into OUTDIR/NxN/apps/mosswarden.png (the hicolor layout).
// Each size is drawn as pixel art on a coarse grid and enlarged by a whole number, so it stays crisp.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets/paint.h"
#include "assets/pictures.h"

namespace {

using assets::paint::Canvas;
using assets::paint::Mix;
using assets::paint::Noise;
using assets::paint::Rgb;

constexpr int kSizes[] = {48, 128, 256};
// The hero facing the viewer, and where the figure sits in its 48x48 picture (bounds inclusive).
constexpr int kHeroPicture = 4;
constexpr int kFigureX0 = 10, kFigureY0 = 2, kFigureX1 = 37, kFigureY1 = 45;
constexpr float kFigureShare = 0.8f;  // the figure's height as a share of the icon, at most

constexpr uint32_t kMossDark = Rgb(34, 84, 40);
constexpr uint32_t kMossLight = Rgb(86, 150, 62);
constexpr uint32_t kFleck = Rgb(150, 196, 92);
constexpr uint32_t kRim = Rgb(20, 44, 26);
constexpr uint32_t kShadow = Rgb(24, 58, 30);

// True when cell (x, y) lies inside the rounded square that leaves a one-cell margin in a grid of
// side x side cells, with corner radius `r`.
bool InRoundedSquare(int x, int y, int side, float r) {
  const float lo = 1.0f + r, hi = side - 1.0f - r;
  const float cx = std::clamp(x + 0.5f, lo, hi), cy = std::clamp(y + 0.5f, lo, hi);
  const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
  return dx * dx + dy * dy <= r * r;
}

// The icon on a grid of side x side cells; 0 marks the transparent corners.
Canvas Paint(int side) {
  Canvas c(side, side);
  const float radius = side / 5.0f;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      if (!InRoundedSquare(x, y, side, radius)) continue;
      const float light = 1.0f - static_cast<float>(y) / side * 0.6f;  // lit from above
      uint32_t moss = Mix(kMossDark, kMossLight, light * (0.7f + 0.3f * Noise(x, y, 7)));
      if (Noise(x, y, 11) > 0.93f) moss = kFleck;
      c.Set(x, y, moss);
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const bool inside = InRoundedSquare(x, y, side, radius);
      const bool edge =
          inside && (!InRoundedSquare(x - 1, y, side, radius) || !InRoundedSquare(x + 1, y, side, radius) ||
                     !InRoundedSquare(x, y - 1, side, radius) || !InRoundedSquare(x, y + 1, side, radius));
      c.Set(x, y, inside ? (edge ? kRim : c.Get(x, y)) : 0);
    }
  // The hero, centred, his feet a little below the middle, on a soft shadow.
  const int figureW = kFigureX1 - kFigureX0 + 1, figureH = kFigureY1 - kFigureY0 + 1;
  // On the smallest grid the figure nearly fills it: keep him inside the rim.
  const int left = (side - figureW) / 2, top = std::min((side - figureH) / 2 + side / 24, side - 2 - figureH);
  c.Ellipse(left + figureW / 2.0f, top + figureH - 0.5f, figureW * 0.45f, 1.6f, kShadow);
  c.Paste(left - kFigureX0, top - kFigureY0, assets::HeroPictures()[kHeroPicture]);
  return c;
}

// Writes `c` enlarged `scale` times, centred on a size x size transparent picture.
bool Save(const Canvas& c, int scale, int size, const std::string& path) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return false;
  const int offset = (size - c.Width() * scale) / 2;
  for (int y = 0; y < size; ++y) {
    auto* row = reinterpret_cast<uint8_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < size; ++x) {
      const int cx = (x - offset) / scale, cy = (y - offset) / scale;
      const bool on = x >= offset && y >= offset && cx < c.Width() && cy < c.Height();
      const uint32_t ref = on ? c.Get(cx, cy) : 0;
      uint8_t* p = row + 4 * x;
      p[0] = static_cast<uint8_t>(ref & 0xFF);
      p[1] = static_cast<uint8_t>(ref >> 8 & 0xFF);
      p[2] = static_cast<uint8_t>(ref >> 16 & 0xFF);
      p[3] = ref != 0 ? 255 : 0;
    }
  }
  const bool ok = IMG_SavePNG(s, path.c_str()) == 0;
  SDL_FreeSurface(s);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icon OUTDIR\n");
    return 2;
  }
  constexpr int kFigureH = kFigureY1 - kFigureY0 + 1;
  for (int size : kSizes) {
    const int scale = std::max(1, static_cast<int>(size * kFigureShare) / kFigureH);
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / name / "apps";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::string path = (dir / "mosswarden.png").string();
    if (ec || !Save(Paint(size / scale), scale, size, path)) {
      std::fprintf(stderr, "make_icon: cannot write %s: %s\n", path.c_str(),
                   ec ? ec.message().c_str() : SDL_GetError());
      return 1;
    }
  }
  return 0;
}
