// The status bar, painted over a marker colour at the top of a surface (row 0) and at the inventory
// page's row 447: hearts, icons, counts, the mana bar, the item boxes, and the pixels it must not touch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "screens/screens.h"
#include "test_support.h"

namespace {

constexpr uint16_t kMarker = 0x5AEB;  // a colour the bar never paints
constexpr uint16_t kWhite = plat::ToPixel(0xFFFFFF);
constexpr uint16_t kBlack = 0;
constexpr uint16_t kBlue = plat::ToPixel(0xFF0000);

// Pixels of the w x h block at (x, y) of `dest` that differ from the `src` rectangle of `sheet`
// copied there; with `keyed`, the sheet's black pixels must show `under` instead.
int BlitMismatches(const plat::Surface& dest, int x, int y, const plat::Surface& sheet, plat::Rect src, bool keyed,
                   uint16_t under) {
  int bad = 0;
  for (int j = 0; j < src.bottom - src.top; ++j)
    for (int i = 0; i < src.right - src.left; ++i) {
      uint16_t s = sheet.At(src.left + i, src.top + j);
      uint16_t want = keyed && s == 0 ? under : s;
      bad += dest.At(x + i, y + j) != want;
    }
  return bad;
}

class StatusBar : public ::testing::TestWithParam<int16_t> {
 protected:
  TestGame t;
  plat::Surface dest{640, 480};
  int16_t y = GetParam();

  StatusBar() { std::fill(dest.pixels.begin(), dest.pixels.end(), kMarker); }
  // Paints the bar; every call gives back its context and deletes its pen and brushes.
  void Paint() {
    const int objects = plat::GdiObjectCount();
    ASSERT_EQ(t.Call([&] { mw::ShowStatus(t.g, dest, y); }), -1);
    EXPECT_FALSE(dest.dcHeld);
    EXPECT_EQ(plat::GdiObjectCount(), objects);
  }
  const plat::Surface& Sheet() const { return *t.g.StatusSheet; }
};

INSTANTIATE_TEST_SUITE_P(AtTopAndOnThePage, StatusBar, ::testing::Values(int16_t{0}, int16_t{447}));

TEST_P(StatusBar, HeartsFollowTheRoundedLife) {
  // F full, H half, E empty, for hearts 1..12 (MaxHP 24). 8.5 rounds to 8 and 9.5 to 10 (ties to even).
  struct Case {
    float hp;
    const char* kinds;
  };
  constexpr Case kCases[] = {
      {9, "FFFFHEEEEEEE"}, {0, "EEEEEEEEEEEE"},    {-3, "EEEEEEEEEEEE"},   {24, "FFFFFFFFFFFF"},
      {1, "HEEEEEEEEEEE"}, {8.5f, "FFFFEEEEEEEE"}, {9.5f, "FFFFFEEEEEEE"}, {17, "FFFFFFFFHEEE"},
  };
  const plat::Rect kFull{0, 0, 16, 15}, kHalf{16, 0, 32, 15}, kEmpty{32, 0, 48, 15};
  for (const Case& c : kCases) {
    std::fill(dest.pixels.begin(), dest.pixels.end(), kMarker);
    t.g.HP = c.hp;
    Paint();
    for (int d = 1; d <= 12; ++d) {
      const int r = d <= 8 ? 0 : 1;
      const int x = 432 + 18 * (d - 8 * r), top = y + 16 * r;
      const char kind = c.kinds[d - 1];
      const plat::Rect& src = kind == 'F' ? kFull : kind == 'H' ? kHalf : kEmpty;
      EXPECT_EQ(BlitMismatches(dest, x, top, Sheet(), src, true, kMarker), 0)
          << "HP " << c.hp << " heart " << d << " should be " << kind;
      // The quarter's sixteenth row is not copied.
      EXPECT_EQ(dest.At(x + 8, top + 15), kMarker) << "HP " << c.hp << " heart " << d;
    }
  }
}

TEST_P(StatusBar, ManaBarFillsToTheRoundedRight) {
  // Blue from x 250 up to (not including) R = Mana * 150 / MaxMana + 250, rounded ties to even.
  struct Case {
    float mana, maxMana;
    int blueEnd;
  };
  constexpr Case kCases[] = {{25, 50, 325}, {0, 50, 250}, {50, 50, 400}, {12.5f, 50, 288}};
  for (const Case& c : kCases) {
    t.g.Mana = c.mana;
    t.g.MaxMana = c.maxMana;
    Paint();
    // The outline's corners are white, the pixels just outside it untouched.
    for (auto [px, py] : {std::pair{249, 3}, {400, 3}, {249, 26}, {400, 26}})
      EXPECT_EQ(dest.At(px, y + py), kWhite) << px << "," << py;
    EXPECT_EQ(dest.At(248, y + 3), kMarker);
    EXPECT_EQ(dest.At(401, y + 26), kMarker);
    EXPECT_EQ(dest.At(249, y + 2), kMarker);
    // The inside's top and bottom rows (clear of the label): blue, then black.
    for (int row : {4, 25})
      for (int x = 250; x < 400; ++x)
        ASSERT_EQ(dest.At(x, y + row), x < c.blueEnd ? kBlue : kBlack) << "mana " << c.mana << " x " << x;
    // The label keeps its blue cells even with no mana.
    EXPECT_EQ(TextMismatches(dest, 258, y + 8, "Mana", 0x00FFFF, 0xFF0000), 0) << "mana " << c.mana;
  }
}

TEST_P(StatusBar, IconsCountsAndLife) {
  struct Case {
    int16_t gems, keys;
    const char *gemText, *keyText;
  };
  constexpr Case kCases[] = {{0, 12, "= 0", "= 12"}, {3, -5, "= 3", "=-5"}};
  for (const Case& c : kCases) {
    t.g.Gems = c.gems;
    t.g.Keys = c.keys;
    Paint();
    EXPECT_EQ(TextMismatches(dest, 120, y, c.gemText, 0x00FFFF, 0), 0) << c.gemText;
    EXPECT_EQ(TextMismatches(dest, 120, y + 16, c.keyText, 0x00FFFF, 0), 0) << c.keyText;
  }
  // The icons are copied opaquely, dark background and all.
  EXPECT_EQ(BlitMismatches(dest, 100, y, Sheet(), {32, 16, 48, 32}, false, 0), 0);
  EXPECT_EQ(BlitMismatches(dest, 100, y + 16, Sheet(), {0, 16, 16, 32}, false, 0), 0);
  EXPECT_EQ(TextMismatches(dest, 420, y, "Life", 0xFF0000, 0), 0);
}

TEST_P(StatusBar, ItemBoxesHoldThePictures) {
  Paint();
  // Each box: white outline 32x31, black inside, then the picture's non-black pixels over both.
  struct Box {
    int left;
    plat::Rect picture;
  };
  for (const Box& b : {Box{160, {224, 0, 255, 31}}, Box{200, {96, 0, 127, 31}}}) {
    int bad = 0;
    for (int j = 0; j < 31; ++j)
      for (int i = 0; i < 32; ++i) {
        bool edge = i == 0 || i == 31 || j == 0 || j == 30;
        uint16_t want = edge ? kWhite : kBlack;
        if (i < 31) {
          uint16_t p = Sheet().At(b.picture.left + i, j);
          if (p != 0) want = p;
        }
        bad += dest.At(b.left + i, y + j) != want;
      }
    EXPECT_EQ(bad, 0) << "box at x " << b.left;
    EXPECT_EQ(dest.At(b.left + 32, y + 30), kMarker);
    EXPECT_EQ(dest.At(b.left + 16, y + 31), kMarker);
  }
}

TEST_P(StatusBar, PixelsBetweenElementsKeepWhatWasThere) {
  Paint();
  // Gaps: the screen's edges, between icon and text, text and box, box and box, box and mana bar,
  // mana bar and "Life", "Life" and the hearts, right of the hearts, and the bar's last row.
  constexpr std::pair<int, int> kGaps[] = {{0, 0},    {0, 31},   {99, 5},   {117, 5}, {155, 20}, {195, 10},
                                           {240, 15}, {245, 30}, {410, 20}, {448, 5}, {449, 20}, {600, 5},
                                           {639, 31}, {300, 31}, {300, 28}, {520, 31}};
  for (auto [x, dy] : kGaps) EXPECT_EQ(dest.At(x, y + dy), kMarker) << x << "," << dy;
}

TEST(StatusBarFailure, GivesBackItsPenBrushesAndContext) {
  TestGame t;
  plat::Surface dest(640, 32);
  t.g.Mana = 1e9f;  // the mana bar's right edge overflows 16 bits, after the pen and brushes are made
  const int objects = plat::GdiObjectCount();
  EXPECT_EQ(t.Call([&] { mw::ShowStatus(t.g, dest, 0); }), 1);
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].title, "ShowStatus ERROR");
  EXPECT_EQ(t.Boxes()[0].text, "Overflow");
  EXPECT_FALSE(dest.dcHeld);
  EXPECT_EQ(plat::GdiObjectCount(), objects);
  // What was painted stays: the hearts came first.
  EXPECT_EQ(BlitMismatches(dest, 450, 0, *t.g.StatusSheet, {0, 0, 16, 15}, true, 0), 0);
}

}  // namespace
