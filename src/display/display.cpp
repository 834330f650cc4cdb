// The display start of the load event: the display mode, every surface in order, the four sprite
// sheets filled from the image lists with black as their colour key; and bitmap files to surfaces.
#include "display/display.h"

#include "assets/pictures.h"
#include "game/numbers.h"
#include "platform/backend.h"

namespace mw {
namespace {

plat::Picture ToPicture(const assets::Picture& a) {
  plat::Picture p;
  p.width = a.width;
  p.height = a.height;
  p.pixels = a.pixels;
  return p;
}

void Fill(plat::ImageList& list, const std::vector<assets::Picture>& pictures) {
  list.Clear();
  if (pictures.empty()) return;
  list.imageWidth = pictures.front().width;
  list.imageHeight = pictures.front().height;
  for (size_t i = 0; i < pictures.size(); ++i) list.Add("p" + std::to_string(i + 1), ToPicture(pictures[i]));
}

// Draws picture n of `list` at pixel (x, y) of the context, the position passed in twips.
void DrawAt(Game& g, const plat::ImageList& list, int n, plat::DeviceContext& dc, int x, int y) {
  list.Draw(n, dc, static_cast<float>(I32(static_cast<long long>(x) * g.TwipsPerPixelX)),
            static_cast<float>(I32(static_cast<long long>(y) * g.TwipsPerPixelY)));
}

}  // namespace

void LoadImageLists(Game& g) {
  Fill(g.imlGuy, assets::HeroPictures());
  Fill(g.imlPeople, assets::PeoplePictures());
  Fill(g.imlWeapons, assets::WeaponPictures());
  Fill(g.imlStatus, assets::StatusPictures());
  Fill(g.imlFloorTiles, assets::StartTilePictures());
}

std::unique_ptr<plat::Surface> CreateOffscreenSurface(Game&, int w, int h) {
  if (w <= 0 || h <= 0)
    plat::Fail("CreateSurface: a " + std::to_string(w) + "x" + std::to_string(h) + " surface cannot be made");
  return std::make_unique<plat::Surface>(w, h);
}

void DisplayStart(Game& g) {
  g.Primary = g.plat.CreatePrimary();
  g.displayOpen = true;
  g.WorkSurface = CreateOffscreenSurface(g, kScreenW + 2 * kWorkMargin, kScreenH + 2 * kWorkMargin);

  g.GuySheet = CreateOffscreenSurface(g, 192, 240);
  g.TwipsPerPixelX = Round32(plat::ScreenTwipsPerPixelX());
  g.TwipsPerPixelY = Round32(plat::ScreenTwipsPerPixelY());
  {
    plat::DeviceContext dc = plat::GetDC(*g.GuySheet);
    int column = 0, row = 0;
    for (int n = 1; n <= g.imlGuy.Count(); ++n) {
      DrawAt(g, g.imlGuy, n, dc, column * 48, row * 48);
      if (++column == 4) {
        column = 0;
        ++row;
      }
    }
    plat::ReleaseDC(*g.GuySheet, dc);
  }

  g.PeopleSheet = CreateOffscreenSurface(g, 512, 64);
  {
    plat::DeviceContext dc = plat::GetDC(*g.PeopleSheet);
    for (int n = 1; n <= g.imlPeople.Count(); ++n) DrawAt(g, g.imlPeople, n, dc, (n - 1) * 64, 0);
    plat::ReleaseDC(*g.PeopleSheet, dc);
  }

  // The weapon sheet's bounds are fixed: four swords, then eight boomerang frames.
  g.WeaponSheet = CreateOffscreenSurface(g, 384, 192);
  {
    plat::DeviceContext dc = plat::GetDC(*g.WeaponSheet);
    for (int n = 1; n <= 4; ++n) DrawAt(g, g.imlWeapons, n, dc, (n - 1) * 48, 0);
    for (int n = 5; n <= 12; ++n) DrawAt(g, g.imlWeapons, n, dc, (n - 5) * 48, 48);
    plat::ReleaseDC(*g.WeaponSheet, dc);
  }

  g.TileStrip = CreateOffscreenSurface(g, kScreenW, kCellPx);
  g.FloorBuffer = CreateOffscreenSurface(g, kScreenW, kScreenH);

  g.StatusSheet = CreateOffscreenSurface(g, kScreenW, kStatusBarH);
  {
    plat::DeviceContext dc = plat::GetDC(*g.StatusSheet);
    for (int n = 1; n <= g.imlStatus.Count(); ++n) DrawAt(g, g.imlStatus, n, dc, (n - 1) * 32, 0);
    plat::ReleaseDC(*g.StatusSheet, dc);
  }

  plat::SetColorKey(*g.GuySheet, 0);
  plat::SetColorKey(*g.PeopleSheet, 0);
  plat::SetColorKey(*g.WeaponSheet, 0);
  plat::SetColorKey(*g.StatusSheet, 0);
}

std::unique_ptr<plat::Surface> LoadBitmapSurface(Game& g, const std::string& path) {
  // The picture is read whole, then copied one to one onto a new surface of its size.
  plat::Picture picture = plat::LoadBitmapFile(path);
  auto surface = CreateOffscreenSurface(g, picture.width, picture.height);
  plat::ImageList list;
  list.imageWidth = picture.width;
  list.imageHeight = picture.height;
  list.Add("bitmap", picture);
  plat::DeviceContext dc = plat::GetDC(*surface);
  list.Draw(1, dc, 0, 0);
  plat::ReleaseDC(*surface, dc);
  return surface;
}

}  // namespace mw
