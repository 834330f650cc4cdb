// The display start: every surface at its size, the sprite sheets holding the pictures at their
// layout positions with black as the key, and bitmap files turned into surfaces.
#include "display/display.h"

#include <gtest/gtest.h>

#include "assets/pictures.h"
#include "platform/backend.h"
#include "test_support.h"

namespace {

// True when `sheet` holds picture `p` (reduced to 16 bits) with its top-left at (x, y).
bool HoldsAt(const plat::Surface& sheet, const assets::Picture& p, int x, int y, int w = -1, int h = -1) {
  // A negative size stands for the picture's own, so a call without w and h compares the whole
  // picture.
  if (w < 0) w = p.width;
  if (h < 0) h = p.height;
  // The pixel index steps by p.width even when w is smaller, so a narrower comparison still reads
  // the right rows. Picture pixels go through plat::ToPixel first, because the sheet holds the
  // 16-bit form.
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      if (sheet.At(x + i, y + j) != plat::ToPixel(p.pixels[static_cast<size_t>(j) * p.width + i])) return false;
  return true;
}

TEST(Display, SurfacesHaveTheirSizesAndSheetsTheirKey) {
  TestGame t;
  mw::Game& g = t.g;
  struct Row {
    plat::Surface* s;
    int w, h;
    bool keyed;
  };
  // The rows borrow raw pointers from the game's own surfaces, so they are valid only while t
  // lives.
  const Row rows[] = {{g.Primary.get(), 640, 480, false},     {g.WorkSurface.get(), 704, 544, false},
                      {g.GuySheet.get(), 192, 240, true},     {g.PeopleSheet.get(), 512, 64, true},
                      {g.WeaponSheet.get(), 384, 192, true},  {g.TileStrip.get(), 640, 32, false},
                      {g.FloorBuffer.get(), 640, 480, false}, {g.StatusSheet.get(), 640, 32, true}};
  for (const Row& r : rows) {
    // A missing surface has to stop the test here, since the next lines dereference the pointer.
    ASSERT_NE(r.s, nullptr);
    EXPECT_EQ(r.s->width, r.w);
    EXPECT_EQ(r.s->height, r.h);
    EXPECT_EQ(r.s->hasColorKey, r.keyed);
    // The key's value is checked only on keyed surfaces; for the others hasColorKey being false is
    // enough.
    if (r.keyed) {
      EXPECT_EQ(r.s->colorKey, 0);
    }
  }
  // A twip is 1/1440 inch, so 15 per pixel corresponds to 96 pixels per inch.
  EXPECT_EQ(g.TwipsPerPixelX, 15);
  EXPECT_EQ(g.TwipsPerPixelY, 15);
}

TEST(Display, PicturesLandAtTheirLayoutPositions) {
  TestGame t;
  mw::Game& g = t.g;
  const auto& hero = assets::HeroPictures();
  // Pictures count from 1 and fill rows of four 48-pixel cells: n = 20 gives column 19 % 4 = 3 and
  // row 19 / 4 = 4, so (144, 192).
  for (int n = 1; n <= 20; ++n)
    EXPECT_TRUE(HoldsAt(*g.GuySheet, hero[n - 1], ((n - 1) % 4) * 48, ((n - 1) / 4) * 48)) << "hero " << n;
  // These two positions are written out as plain numbers, so a slip in the loop's formula can't
  // hide.
  EXPECT_TRUE(HoldsAt(*g.GuySheet, hero[19], 144, 192));
  EXPECT_TRUE(HoldsAt(*g.GuySheet, hero[4], 0, 48));
  const auto& people = assets::PeoplePictures();
  for (int n = 1; n <= 8; ++n) EXPECT_TRUE(HoldsAt(*g.PeopleSheet, people[n - 1], (n - 1) * 64, 0)) << n;
  const auto& weapons = assets::WeaponPictures();
  for (int n = 1; n <= 4; ++n) EXPECT_TRUE(HoldsAt(*g.WeaponSheet, weapons[n - 1], (n - 1) * 48, 0)) << n;
  // The second row starts again at x 0 with picture 5, and picture 12 lands at (12 - 5) * 48 =
  // 336.
  for (int n = 5; n <= 12; ++n) EXPECT_TRUE(HoldsAt(*g.WeaponSheet, weapons[n - 1], (n - 5) * 48, 48)) << n;
  EXPECT_TRUE(HoldsAt(*g.WeaponSheet, weapons[4], 0, 48));
  EXPECT_TRUE(HoldsAt(*g.WeaponSheet, weapons[11], 336, 48));
  for (int y = 96; y < 192; ++y)  // rows 2 and 3 of the weapon sheet are never drawn into
    for (int x = 0; x < 384; ++x) ASSERT_EQ(g.WeaponSheet->At(x, y), 0);
  const auto& status = assets::StatusPictures();
  for (int n = 1; n <= 12; ++n) EXPECT_TRUE(HoldsAt(*g.StatusSheet, status[n - 1], (n - 1) * 32, 0)) << n;
  for (int y = 0; y < 32; ++y)  // past picture 12 nothing is drawn; picture 8 ends at x 255
    for (int x = 384; x < 640; ++x) ASSERT_EQ(g.StatusSheet->At(x, y), 0);
  EXPECT_TRUE(HoldsAt(*g.StatusSheet, status[8], 256, 0));
}

TEST(Display, KeyedCopyFromEachSheetSkipsExactlyItsZeroPixels) {
  TestGame t;
  mw::Game& g = t.g;
  // The marker must not be 0, or a skipped pixel would look the same as a copied black one.
  const uint16_t marker = 0x1234;
  for (plat::Surface* sheet : {g.GuySheet.get(), g.PeopleSheet.get(), g.WeaponSheet.get(), g.StatusSheet.get()}) {
    // The destination has the sheet's exact size, so one index i names the same pixel in both.
    plat::Surface dest(sheet->width, sheet->height);
    std::fill(dest.pixels.begin(), dest.pixels.end(), marker);
    // The last argument picks the kind of copy: with 17 zero pixels are left out, with 16 below
    // they are copied as well.
    plat::BltFast(dest, 0, 0, *sheet, {0, 0, sheet->width, sheet->height}, 17);
    plat::Surface opaque(sheet->width, sheet->height);
    plat::BltFast(opaque, 0, 0, *sheet, {0, 0, sheet->width, sheet->height}, 16);
    for (size_t i = 0; i < dest.pixels.size(); ++i) {
      uint16_t src = sheet->pixels[i];
      ASSERT_EQ(dest.pixels[i], src == 0 ? marker : src);
      ASSERT_EQ(opaque.pixels[i], src);  // the opaque copy brings the black too
    }
  }
}

TEST(Display, BitmapFilesBecomeSurfacesOrFail) {
  TestGame t;
  auto rgb = mw::LoadBitmapSurface(t.g, MW_FIXTURES "/platform/rgb24.bmp");
  auto pal = mw::LoadBitmapSurface(t.g, MW_FIXTURES "/platform/pal8.bmp");
  plat::Picture rgbPicture = plat::LoadBitmapFile(MW_FIXTURES "/platform/rgb24.bmp");
  // The sizes are asserted before the loop, which indexes rgbPicture by the surface's bounds.
  ASSERT_EQ(rgb->width, rgbPicture.width);
  ASSERT_EQ(rgb->height, rgbPicture.height);
  for (int y = 0; y < rgb->height; ++y)
    for (int x = 0; x < rgb->width; ++x)
      EXPECT_EQ(rgb->At(x, y), plat::ToPixel(rgbPicture.pixels[static_cast<size_t>(y) * rgbPicture.width + x]));
  EXPECT_GT(pal->width, 0);
  auto title = mw::LoadBitmapSurface(t.g, std::string(MW_DATA_DIR) + "/Title.bmp");
  EXPECT_EQ(title->width, 640);
  EXPECT_EQ(title->height, 480);
  // Each way of failing must throw plat::Error: no file at all, one that is cut short, and one
  // that is not a bitmap.
  for (const char* bad :
       {MW_FIXTURES "/platform/missing.bmp", MW_FIXTURES "/platform/truncated.bmp", MW_FIXTURES "/platform/README.md"})
    EXPECT_THROW(mw::LoadBitmapSurface(t.g, bad), plat::Error) << bad;
}

}  // namespace
