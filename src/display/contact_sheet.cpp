// The contact sheet: the four sprite sheets, the start-up ground tiles and the title picture as
// they stand after start-up, written as PNG at 1x and 4x so every picture can be looked at.
#include "display/contact_sheet.h"

#include <algorithm>

#include "display/display.h"
#include "game/common.h"
#include "platform/backend.h"

namespace mw {
namespace {

constexpr uint16_t kBackA = plat::ToPixel(0x505050), kBackB = plat::ToPixel(0x606060);

// A checker board, so that the sheets' transparent black shows as such.
void Checker(plat::Surface& s) {
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      s.pixels[static_cast<size_t>(y) * s.width + x] = ((x / 8 + y / 8) % 2) ? kBackA : kBackB;
}

std::unique_ptr<plat::Surface> Scaled(const plat::Surface& s, int k) {
  auto out = std::make_unique<plat::Surface>(s.width * k, s.height * k);
  for (int y = 0; y < out->height; ++y)
    for (int x = 0; x < out->width; ++x) out->pixels[static_cast<size_t>(y) * out->width + x] = s.At(x / k, y / k);
  return out;
}

}  // namespace

void WriteContactSheet(Game& g, const std::string& dir) {
  // Start-up ground tiles, as the floor tile list holds them before a tile set loads.
  plat::Surface tiles(3 * 32, 32);
  {
    plat::DeviceContext dc = plat::GetDC(tiles);
    for (int n = 1; n <= g.imlFloorTiles.Count() && n <= 3; ++n)
      g.imlFloorTiles.Draw(n, dc, static_cast<float>((n - 1) * 32 * g.TwipsPerPixelX), 0.0f);
    plat::ReleaseDC(tiles, dc);
  }
  struct Item {
    const plat::Surface* s;
    bool keyed;
  };
  const Item items[] = {{g.GuySheet.get(), true},
                        {g.PeopleSheet.get(), true},
                        {g.WeaponSheet.get(), true},
                        {g.StatusSheet.get(), true},
                        {&tiles, false}};
  int width = 0, height = 0;
  for (const Item& it : items) {
    width = std::max(width, it.s->width);
    height += it.s->height + 8;
  }
  plat::Surface sheet(width + 16, height + 8);
  Checker(sheet);
  int y = 8;
  for (const Item& it : items) {
    plat::BltFast(sheet, 8, y, *it.s, {0, 0, it.s->width, it.s->height},
                  plat::kBltFastWait | (it.keyed ? plat::kBltFastSrcColorKey : 0));
    y += it.s->height + 8;
  }
  plat::SavePNG(sheet, dir + "/contact-sheet.png");
  plat::SavePNG(*Scaled(sheet, 4), dir + "/contact-sheet-4x.png");

  auto title = LoadBitmapSurface(g, AppFile(g, "\\Title.bmp"));
  plat::SavePNG(*title, dir + "/title.png");
}

}  // namespace mw
