// preview_art OUTDIR: writes each group of compiled-in pictures as PNG sheets at 1x and 4x, on mid
// grey with black (transparent) pixels shown as a dark checker, plus the ground tiles repeated and a
// scene of sword strokes on grass.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/pictures.h"

namespace {

constexpr int kGap = 4;  // grey gutter between cells
constexpr uint32_t kGrey = 0x808080;

struct Group {
  const char* name;
  const std::vector<assets::Picture>* pictures;
  int columns;
};

// A 0xRRGGBB image being laid out.
struct Sheet {
  int width, height;
  std::vector<uint32_t> rgb;
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) rgb[static_cast<size_t>(y * width + x)] = c;
  }
};

uint32_t ToRgb(uint32_t ref) { return (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF); }

// Pictures in a grid of cells; transparent pixels become a checker so the cell's extent shows.
Sheet LayOut(const Group& g) {
  int cw = 0, ch = 0;
  for (const auto& p : *g.pictures) cw = std::max(cw, p.width), ch = std::max(ch, p.height);
  int n = static_cast<int>(g.pictures->size());
  int rows = (n + g.columns - 1) / g.columns;
  Sheet s{kGap + g.columns * (cw + kGap), kGap + rows * (ch + kGap), {}};
  s.rgb.assign(static_cast<size_t>(s.width * s.height), kGrey);
  for (int i = 0; i < n; ++i) {
    const auto& p = (*g.pictures)[static_cast<size_t>(i)];
    int ox = kGap + (i % g.columns) * (cw + kGap), oy = kGap + (i / g.columns) * (ch + kGap);
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        uint32_t c = p.pixels[static_cast<size_t>(y * p.width + x)];
        s.Put(ox + x, oy + y, c != 0 ? ToRgb(c) : (((x / 4 + y / 4) & 1) ? 0x202020 : 0x303030));
      }
  }
  return s;
}

void Paste(Sheet& s, int ox, int oy, const assets::Picture& p) {
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      uint32_t c = p.pixels[static_cast<size_t>(y * p.width + x)];
      if (c != 0) s.Put(ox + x, oy + y, ToRgb(c));
    }
}

// The four sword strokes, a walking hero and enemies on a grass-like floor, placed the way the game
// places them: the sword one 32-pixel cell beside the hero's sprite.
Sheet Scene() {
  Sheet s{400, 150, {}};
  s.rgb.assign(static_cast<size_t>(s.width * s.height), 0);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      uint32_t v = static_cast<uint32_t>((x * 7 + y * 13) % 5);
      s.Put(x, y, ((40 + v * 4) << 16) | ((110 + v * 6) << 8) | 40);
    }
  const auto& hero = assets::HeroPictures();
  const auto& weapons = assets::WeaponPictures();
  const auto& people = assets::PeoplePictures();
  constexpr int kDx[4] = {0, 0, -32, 32}, kDy[4] = {-32, 32, 0, 0};
  for (int f = 0; f < 4; ++f) {
    int gx = 36 + f * 80, gy = 50;
    Paste(s, gx + kDx[f], gy + kDy[f], weapons[static_cast<size_t>(f)]);
    Paste(s, gx, gy, hero[static_cast<size_t>(16 + f)]);
  }
  Paste(s, 340, 0, hero[5]);
  Paste(s, 340, 50, hero[13]);
  Paste(s, 300, 90, people[2]);
  Paste(s, 340, 100, weapons[6]);
  Paste(s, 0, 100, people[6]);
  return s;
}

// Each ground tile repeated 3x3, to show its seams.
Sheet TileRepeats() {
  const auto& tiles = assets::StartTilePictures();
  Sheet s{kGap + static_cast<int>(tiles.size()) * (96 + kGap), 96 + 2 * kGap, {}};
  s.rgb.assign(static_cast<size_t>(s.width * s.height), kGrey);
  for (size_t i = 0; i < tiles.size(); ++i)
    for (int r = 0; r < 9; ++r)
      Paste(s, kGap + static_cast<int>(i) * (96 + kGap) + (r % 3) * 32, kGap + (r / 3) * 32, tiles[i]);
  return s;
}

bool Save(const Sheet& s, int scale, const std::string& path) {
  SDL_Surface* surf =
      SDL_CreateRGBSurfaceWithFormat(0, s.width * scale, s.height * scale, 32, SDL_PIXELFORMAT_XRGB8888);
  if (!surf) return false;
  for (int y = 0; y < surf->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surf->pixels) + y * surf->pitch);
    for (int x = 0; x < surf->w; ++x) row[x] = s.rgb[static_cast<size_t>((y / scale) * s.width + x / scale)];
  }
  bool ok = IMG_SavePNG(surf, path.c_str()) == 0;
  SDL_FreeSurface(surf);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: preview_art OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  const Group groups[] = {
      {"hero", &assets::HeroPictures(), 4},       {"people", &assets::PeoplePictures(), 4},
      {"weapons", &assets::WeaponPictures(), 4},  {"status", &assets::StatusPictures(), 6},
      {"tiles", &assets::StartTilePictures(), 3},
  };
  std::vector<std::pair<std::string, Sheet>> sheets;
  for (const auto& g : groups) sheets.emplace_back(g.name, LayOut(g));
  sheets.emplace_back("tiles_repeated", TileRepeats());
  sheets.emplace_back("scene", Scene());
  for (const auto& [name, sheet] : sheets)
    for (int scale : {1, 4}) {
      std::string path = dir + "/" + name + "_" + std::to_string(scale) + "x.png";
      if (!Save(sheet, scale, path)) {
        std::fprintf(stderr, "preview_art: cannot write %s: %s\n", path.c_str(), SDL_GetError());
        return 1;
      }
      std::printf("%s\n", path.c_str());
    }
  return 0;
}
