// The screens: the title picture and its three buttons, the inventory page (slide-in, selection,
// slide-out, the G key while it is open), the help box, the stat box and the death spin.
#include "screens/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/headless/headless.h"
#include "screens/screens_internal.h"
#include "test_support.h"
#include "world/world.h"

namespace {

constexpr uint16_t kMarker = 0x5AEB;  // a colour no screen paints
constexpr uint16_t kWhite = plat::ToPixel(0xFFFFFF);
constexpr uint16_t kBlue = plat::ToPixel(0xFF0000);
constexpr int16_t kKeyG = 'G';

void Fill(plat::Surface& s, uint16_t px) { std::fill(s.pixels.begin(), s.pixels.end(), px); }

// Pixels of the w x h block at (x, y) of `a` that differ from the block at (ax, ay) of `b`.
int BlockMismatches(const plat::Surface& a, int x, int y, const plat::Surface& b, int bx, int by, int w, int h) {
  int bad = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) bad += a.At(x + i, y + j) != b.At(bx + i, by + j);
  return bad;
}

// A headless window that runs `beforePump` ahead of each message pump and `beforeIdle` ahead of
// each idle wait, so a test can act between the passes of the screens' own loops.
struct HookedPlatform : plat::HeadlessPlatform {
  using plat::HeadlessPlatform::HeadlessPlatform;
  std::function<void()> beforePump, beforeIdle;
  int pumps = 0;
  void PumpMessages() override {
    ++pumps;
    if (beforePump) beforePump();
    plat::HeadlessPlatform::PumpMessages();
  }
  void Idle() override {
    if (beforeIdle) beforeIdle();
    plat::HeadlessPlatform::Idle();
  }
};

// TestGame's fresh game on the hooked window, with the window's events connected to the game.
struct HookedGame : BasicTestGame<HookedPlatform> {
  HookedGame() { mw::ConnectEvents(g); }
};

// ---- Title ------------------------------------------------------------------------------------

TEST(Title, ShowsThePictureFromWorkSurface) {
  TestGame t;
  ASSERT_EQ(t.Call([&] { mw::ShowTitle(t.g); }), -1);
  ASSERT_TRUE(t.Boxes().empty());
  ASSERT_GE(t.g.WorkSurface->width, 640);
  ASSERT_GE(t.g.WorkSurface->height, 480);
  EXPECT_EQ(BlockMismatches(*t.g.Primary, 0, 0, *t.g.WorkSurface, 0, 0, mw::kScreenW, mw::kScreenH), 0);
}

TEST(Title, WithoutThePictureTheWindowCloses) {
  TestGame t;
  t.plat.SetAppPath(std::string(MW_FIXTURES) + "/no-such-folder");
  EXPECT_EQ(t.Call([&] { mw::ShowTitle(t.g); }), 1);
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].title, "ShowTitle Test Error");
}

TEST(Title, ReleasesInTheButtonsStartTheGame) {
  // Positions in twips (15 a pixel). The bounds are inclusive; the pixel is rounded, not floored.
  struct Case {
    float x, y;
    int16_t button;
    bool starts;
  };
  constexpr Case kCases[] = {
      {77 * 15, 396 * 15, 1, true},   {219 * 15, 429 * 15, 1, true},  {76 * 15, 400 * 15, 1, false},
      {220 * 15, 400 * 15, 1, false}, {300 * 15, 395 * 15, 1, false}, {300 * 15, 430 * 15, 1, false},
      {240 * 15, 410 * 15, 1, false}, {253 * 15, 396 * 15, 1, true},  {395 * 15, 429 * 15, 1, true},
      {427 * 15, 410 * 15, 1, true},  {569 * 15, 410 * 15, 1, true},  {570 * 15, 410 * 15, 1, false},
      {100 * 15, 410 * 15, 2, true},  {1148, 410 * 15, 1, true},      {1147, 410 * 15, 1, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x / 15 << "," << c.y / 15 << " button " << c.button);
    TestGame t;
    t.g.GameMode = mw::kModeTitle;
    ASSERT_EQ(t.Call([&] { mw::ShowTitle(t.g); }), -1);
    ASSERT_EQ(t.Call([&] { mw::Form_MouseUp(t.g, c.button, 0, c.x, c.y); }), -1);
    EXPECT_TRUE(t.Boxes().empty());
    EXPECT_EQ(t.g.Running, c.starts ? mw::kTrue : mw::kFalse);
    const plat::Surface& work = *t.g.WorkSurface;
    if (c.starts) {
      // A fresh work surface in place of the title picture's.
      EXPECT_EQ(work.width, 704);
      EXPECT_EQ(work.height, 544);
      EXPECT_TRUE(std::all_of(work.pixels.begin(), work.pixels.end(), [](uint16_t p) { return p == 0; }));
      EXPECT_EQ(t.g.SoundFiles[4], std::string(MW_DATA_DIR) + "/Sounds/button.wav");
    } else {
      // Still the title picture (640x480), and no sound.
      EXPECT_EQ(work.width, 640);
      EXPECT_EQ(BlockMismatches(*t.g.Primary, 0, 0, work, 0, 0, mw::kScreenW, mw::kScreenH), 0);
      EXPECT_EQ(t.g.SoundFiles[4], "");
    }
  }
}

TEST(Title, ReleaseDuringPlayDoesNothing) {
  TestGame t;
  t.g.GameMode = mw::kModePlaying;
  t.g.WorkSurface->pixels[0] = kMarker;  // a fresh surface would not have it
  ASSERT_EQ(t.Call([&] { mw::Form_MouseUp(t.g, 1, 0, 100 * 15, 410 * 15); }), -1);
  EXPECT_EQ(t.g.Running, 0);
  EXPECT_EQ(t.g.WorkSurface->pixels[0], kMarker);
  EXPECT_EQ(t.g.SoundFiles[4], "");
}

// ---- Inventory ----------------------------------------------------------------------------------

constexpr int kLeft = 1, kRight = 2, kUp = 4, kDown = 8;

// The cell whose whole selection frame shows white on the screen; -1 for none, -2 for several or a
// broken frame.
int FramedCell(const plat::Surface& screen) {
  int found = -1;
  for (int k = 0; k < 20; ++k) {
    const int x = 202 + 40 * (k % 5), y = 202 + 40 * (k / 5);
    const int white = (screen.At(x, y + 18) == kWhite) + (screen.At(x + 35, y + 18) == kWhite) +
                      (screen.At(x + 18, y) == kWhite) + (screen.At(x + 18, y + 35) == kWhite);
    if (white == 0) continue;
    if (white != 4 || found != -1) return -2;
    found = k;
  }
  return found;
}

// One visit of the page. Once the selection loop runs, each tap's arrows are held until the frame
// moves, then released; after the last tap S closes the page.
struct Visit {
  std::vector<int> framed;     // the framed cell after each tap
  std::vector<uint32_t> when;  // virtual ms at which each move showed
  uint32_t selectingAt = 0;    // virtual ms when the selection loop first pumped
  int frameAtStart = 0;        // FramedCell when the selection loop first pumped
  int pageMismatches = -1;     // screen against the page when the selection loop first pumped
  int status = 0;
};

Visit RunPage(HookedGame& h, const std::vector<int>& taps) {
  Visit v;
  mw::Game& g = h.g;
  size_t next = 0;
  bool started = false, holding = false;
  int last = -1, guard = 0;
  auto hold = [&g](int keys) {
    g.LeftPressed = keys & kLeft ? mw::kTrue : 0;
    g.RightPressed = keys & kRight ? mw::kTrue : 0;
    g.UpPressed = keys & kUp ? mw::kTrue : 0;
    g.DownPressed = keys & kDown ? mw::kTrue : 0;
  };
  h.plat.beforePump = [&] {
    if (g.GameMode != mw::kModeInventory) return;
    if (++guard > 20000) g.EscPressed = mw::kTrue;  // a loop that never moves the frame
    const int framed = FramedCell(*g.Primary);
    if (!started) {
      started = true;
      v.selectingAt = h.plat.Elapsed();
      v.frameAtStart = framed;
      v.pageMismatches = BlockMismatches(*g.Primary, 0, 0, *g.WorkSurface, 0, 0, mw::kScreenW, mw::kScreenH);
    }
    if (holding) {
      if (framed == last) return;
      v.framed.push_back(framed);
      v.when.push_back(h.plat.Elapsed());
      last = framed;
      hold(0);
      holding = false;
    } else if (next < taps.size()) {
      hold(taps[next++]);
      holding = true;
    } else {
      g.SPressed = mw::kTrue;
    }
  };
  v.status = h.Call([&] { mw::ShowInventory(g); });
  h.plat.beforePump = nullptr;
  return v;
}

TEST(Inventory, ArrowsMoveTheFrameAndWrap) {
  struct Case {
    std::vector<int> taps;
    std::vector<int> framed;
  };
  const Case kCases[] = {
      {{kRight}, {2}},
      {{kLeft}, {0}},
      {{kUp}, {16}},
      {{kDown}, {6}},
      {{kLeft, kLeft, kRight}, {0, 19, 0}},  // 0 -> 19 and 19 -> 0
      {{kLeft, kLeft, kLeft, kRight}, {0, 19, 18, 19}},
      {{kRight, kRight, kRight, kRight}, {2, 3, 4, 5}},                       // 4 -> 5
      {{kRight, kUp, kDown}, {2, 17, 2}},                                     // 2 -> 17 and 17 -> 2
      {{kDown, kDown, kDown, kDown}, {6, 11, 16, 1}},                         // Down from the bottom row: 16 -> 1
      {{kLeft, kUp, kDown}, {0, 15, 0}},                                      // 15 -> 0: 20 is no cell
      {{kLeft, kLeft, kDown}, {0, 19, 4}},                                    // 19 -> 4
      {{kRight, kRight, kRight, kDown, kDown, kDown}, {2, 3, 4, 9, 14, 19}},  // 14 -> 19 stays
      {{kLeft | kRight}, {0}},                                                // left wins over right
      {{kUp | kRight}, {2}},                                                  // right wins over up
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "first tap " << c.taps[0] << ", " << c.taps.size() << " taps");
    HookedGame h;
    const int objects = plat::GdiObjectCount();
    const uint32_t start = h.plat.Elapsed();
    Visit v = RunPage(h, c.taps);
    ASSERT_EQ(v.status, -1);
    EXPECT_TRUE(h.plat.MessageBoxes().empty());
    EXPECT_EQ(v.framed, c.framed);
    EXPECT_EQ(v.frameAtStart, -1) << "a frame before the selection first changed";
    // The slide-in's 113 steps take at least 8 ms each and end with the whole page on the screen.
    EXPECT_GE(v.selectingAt - start, 113u * 8);
    EXPECT_EQ(v.pageMismatches, 0);
    // A pass takes at least 100 ms, so moves show at least 100 ms apart.
    for (size_t i = 1; i < v.when.size(); ++i) EXPECT_GE(v.when[i] - v.when[i - 1], 100u);
    EXPECT_EQ(h.g.GameMode, mw::kModePlaying);
    EXPECT_EQ(h.g.Running, mw::kTrue);
    EXPECT_EQ(h.g.SPressed, 0) << "the S that closed the page would throw the boomerang";
    EXPECT_EQ(plat::GdiObjectCount(), objects);
    EXPECT_FALSE(h.g.Primary->dcHeld);
  }
}

TEST(Inventory, EscClosesThePage) {
  HookedGame h;
  h.plat.beforePump = [&] {
    if (h.g.GameMode == mw::kModeInventory) h.g.EscPressed = mw::kTrue;
  };
  ASSERT_EQ(h.Call([&] { mw::ShowInventory(h.g); }), -1);
  EXPECT_EQ(h.g.GameMode, mw::kModePlaying);
  EXPECT_EQ(h.g.EscPressed, mw::kTrue);  // left to the key handlers
}

TEST(Inventory, GWhileThePageIsOpenRaisesGemsAndPlayGoesOn) {
  // The G handler repaints the status bar on the screen from inside the selection loop's pumps.
  HookedGame h;
  const int16_t gems = h.g.Gems;
  bool queued = false;
  h.plat.beforePump = [&] {
    if (h.g.GameMode != mw::kModeInventory) return;
    if (!queued) {
      h.plat.QueueKeyDown(kKeyG);
      h.plat.QueueKeyUp(kKeyG);
      queued = true;
    } else if (h.g.Gems != gems) {
      h.g.SPressed = mw::kTrue;
    }
  };
  EXPECT_EQ(h.Call([&] { mw::ShowInventory(h.g); }), -1);
  EXPECT_TRUE(h.plat.MessageBoxes().empty());
  EXPECT_EQ(h.g.Gems, gems + 1);
  EXPECT_EQ(h.g.Running, mw::kTrue);
  EXPECT_EQ(h.g.GameMode, mw::kModePlaying);
}

TEST(Inventory, PageHoldsTwentyItemPicturesAndTheBar) {
  TestGame t;
  t.g.Gems = 7;
  // The real bar on a black screen, for comparison with the page's copy.
  Fill(*t.g.Primary, 0);
  ASSERT_EQ(t.Call([&] { mw::ShowStatus(t.g, *t.g.Primary, 0); }), -1);
  ASSERT_EQ(t.Call([&] { mw::DrawInventory(t.g); }), -1);
  const plat::Surface& page = *t.g.WorkSurface;
  EXPECT_EQ(BlockMismatches(page, 0, 447, *t.g.Primary, 0, 0, 640, 32), 0);
  EXPECT_EQ(TextMismatches(page, 200, 180, "Inventory", 0xFFFFFF, 0), 0);
  // The grid's outline, and black around it.
  for (auto [x, y] : {std::pair{200, 200}, {399, 359}, {300, 200}, {200, 300}, {399, 250}, {250, 359}})
    EXPECT_EQ(page.At(x, y), kWhite) << x << "," << y;
  EXPECT_EQ(page.At(201, 201), 0);
  EXPECT_EQ(page.At(400, 300), 0);
  // Each cell is one of the item pictures (status images 4..12).
  for (int k = 0; k < 20; ++k) {
    const int x = 204 + 40 * (k % 5), y = 204 + 40 * (k / 5);
    bool item = false;
    for (int n = 4; n <= 12 && !item; ++n)
      item = BlockMismatches(page, x, y, *t.g.StatusSheet, (n - 1) * 32, 0, 32, 32) == 0;
    EXPECT_TRUE(item) << "cell " << k;
  }
}

// The cells' draws are Int(r x 9 + 4) in 32-bit floats: with seed 338259 the second draw (column 0,
// row 1) is r = 9320675 / 2^24, whose float sum rounds up to 9 (double precision gives 8); the
// other cells, as the draws give them in the order column by column.
TEST(Inventory, EachCellsPictureIsItsDrawInFloats) {
  TestGame t;
  t.plat.FixSeed(338259);
  t.plat.Randomize();
  std::vector<int> want;
  {
    plat::HeadlessPlatform same;
    same.FixSeed(338259);
    same.Randomize();
    for (int k = 0; k < 20; ++k) want.push_back(static_cast<int>(std::floor(same.Rnd() * 9.0f + 4.0f)));
  }
  ASSERT_EQ(want[1], 9);
  ASSERT_EQ(t.Call([&] { mw::DrawInventory(t.g); }), -1);
  const plat::Surface& page = *t.g.WorkSurface;
  for (int column = 0; column < 5; ++column)
    for (int row = 0; row < 4; ++row) {
      const int n = want[static_cast<size_t>(column * 4 + row)];
      EXPECT_EQ(BlockMismatches(page, 204 + 40 * column, 204 + 40 * row, *t.g.StatusSheet, (n - 1) * 32, 0, 32, 32), 0)
          << "column " << column << ", row " << row << ": picture " << n;
    }
}

TEST(Inventory, SlideOutUncoversTheFloorAndPaintsTheBar) {
  // The top screen (whose map row above does not exist) and the screen below it.
  for (int16_t screenY : {int16_t{0}, int16_t{15}}) {
    SCOPED_TRACE(screenY);
    TestGame t;
    mw::ConnectEvents(t.g);
    t.SetOpenMap(40, 30);
    t.g.MapTiles(3, screenY) = 2;  // something to see in the floor's first row
    t.g.ScreenTileY = screenY;
    ASSERT_EQ(t.Call([&] {
      mw::FillTileBuffer(t.g);
      mw::FillFloorBuffer(t.g, t.g.ScreenTileX, t.g.ScreenTileY);
      mw::DrawInventory(t.g);
    }),
              -1);
    const std::vector<uint16_t> playFloor = t.g.FloorBuffer->pixels;
    // The bar expected at the top: the page's last 32 rows with the real bar painted over them.
    plat::Surface top(640, 32);
    plat::BltFast(top, 0, 0, *t.g.WorkSurface, {0, 448, 640, 480}, plat::kBltFastWait);
    ASSERT_EQ(t.Call([&] { mw::ShowStatus(t.g, top, 0); }), -1);

    t.plat.QueueKeyDown(kKeyG);  // the slide-out pumps nothing
    ASSERT_EQ(t.Call([&] { mw::HideInventory(t.g); }), -1);
    EXPECT_TRUE(t.Boxes().empty());
    EXPECT_EQ(t.g.Gems, 0);
    EXPECT_EQ(t.g.FloorBuffer->pixels, playFloor);
    EXPECT_EQ(BlockMismatches(*t.g.Primary, 0, 32, *t.g.FloorBuffer, 0, 0, 640, 448), 0);
    EXPECT_EQ(BlockMismatches(*t.g.Primary, 0, 0, top, 0, 0, 640, 32), 0);
  }
}

// ---- Help ---------------------------------------------------------------------------------------

TEST(Help, BlueBoxWithTheKeys) {
  TestGame t;
  Fill(*t.g.Primary, kMarker);
  ASSERT_EQ(t.Call([&] { mw::ShowHelp(t.g); }), -1);
  const plat::Surface& s = *t.g.Primary;
  for (auto [x, y] : {std::pair{100, 100}, {539, 100}, {100, 399}, {539, 399}, {530, 390}})
    EXPECT_EQ(s.At(x, y), kBlue) << x << "," << y;
  for (auto [x, y] : {std::pair{99, 100}, {540, 399}, {100, 99}, {539, 400}})
    EXPECT_EQ(s.At(x, y), kMarker) << x << "," << y;
  struct Line {
    int x, y;
    const char* text;
  };
  constexpr Line kLines[] = {
      {108, 104, "Moss Warden Help"},
      {108, 144, "Arrow Keys"},
      {250, 144, "Move character / change selection"},
      {108, 164, "<A> Button 1"},
      {250, 164, "Attack with sword"},
      {108, 184, "<S> Button 2"},
      {250, 184, "Use item or throw boomerang"},
      {108, 204, "<I>"},
      {250, 204, "Show inventory"},
      {108, 224, "<F1>"},
      {250, 224, "Help (this screen)"},
      {108, 244, "<Q>"},
      {250, 244, "Quit demo"},
  };
  for (const Line& l : kLines) EXPECT_EQ(TextMismatches(s, l.x, l.y, l.text, 0x00FFFF, 0xFF0000), 0) << l.text;
}

TEST(Help, StaysUntilF1IsReleased) {
  TestGame t;
  mw::ConnectEvents(t.g);
  t.g.F1Pressed = mw::kTrue;
  plat::ScriptEvent release{};
  release.kind = plat::ScriptEvent::KeyUp;
  release.time = t.plat.Elapsed() + 300;
  release.key = plat::kVkF1;
  t.plat.SetScript({release});
  ASSERT_EQ(t.Call([&] { mw::ShowHelp(t.g); }), -1);
  EXPECT_EQ(t.g.F1Pressed, 0);
  EXPECT_GE(t.plat.Elapsed(), 300u);
}

// ---- Stat box -----------------------------------------------------------------------------------

TEST(StatBox, NumbersAsTheRuntimeWritesThem) {
  struct IntCase {
    int32_t v;
    const char* text;
  };
  for (IntCase c : {IntCase{0, " 0"}, {24, " 24"}, {-3, "-3"}, {32767, " 32767"}}) EXPECT_EQ(mw::StrOf(c.v), c.text);
  struct FloatCase {
    float v;
    const char* text;
  };
  for (FloatCase c : {FloatCase{9, " 9"},
                      {8.5f, " 8.5"},
                      {0, " 0"},
                      {-0.5f, "-.5"},
                      {0.1f, " .1"},
                      {-1.25f, "-1.25"},
                      {1234567, " 1234567"},
                      {1e7f, " 1E+07"},
                      {2.0f / 3, " .6666667"}})
    EXPECT_EQ(mw::StrOf(c.v), c.text) << c.v;
}

TEST(StatBox, Lines) {
  struct Case {
    float hp, maxHp;
    int16_t x, y;
    const char *hpLine, *xyLine;
  };
  constexpr Case kCases[] = {
      {9, 24, 192, 160, "HP:  9/ 24", "X:  200   Y:  166"},
      {8.5f, 24, 192, 160, "HP:  8.5/ 24", "X:  200   Y:  166"},
      {-1, 24, -20, -10, "HP: -1/ 24", "X: -12   Y: -4"},
  };
  TestGame t;
  for (const Case& c : kCases) {
    t.g.HP = c.hp;
    t.g.MaxHP = c.maxHp;
    t.g.GuyX = c.x;
    t.g.GuyY = c.y;
    const auto lines = mw::StatBoxLines(t.g);
    EXPECT_EQ(lines[0], "Videzo's Stats");
    EXPECT_EQ(lines[1], c.hpLine);
    EXPECT_EQ(lines[2], c.xyLine);
  }
}

TEST(StatBox, WhiteBorderBlueInsideWhiteLines) {
  TestGame t;  // HP 9 of 24 at (192, 160)
  Fill(*t.g.WorkSurface, kMarker);
  ASSERT_EQ(t.Call([&] { mw::ShowStatBox(t.g); }), -1);
  const plat::Surface& s = *t.g.WorkSurface;
  // The border around (51, 359)..(232, 470); the blue inside (52, 360)..(231, 469).
  for (auto [x, y] : {std::pair{51, 400}, {232, 400}, {140, 359}, {140, 470}, {51, 359}, {232, 470}})
    EXPECT_EQ(s.At(x, y), kWhite) << x << "," << y;
  for (auto [x, y] : {std::pair{52, 360}, {231, 469}, {52, 469}, {231, 360}, {220, 440}})
    EXPECT_EQ(s.At(x, y), kBlue) << x << "," << y;
  for (auto [x, y] : {std::pair{48, 400}, {234, 400}, {140, 356}, {140, 472}})
    EXPECT_EQ(s.At(x, y), kMarker) << x << "," << y;
  EXPECT_EQ(TextMismatches(s, 60, 368, "Videzo's Stats", 0xFFFFFF, 0xFF0000), 0);
  EXPECT_EQ(TextMismatches(s, 60, 392, "HP:  9/ 24", 0xFFFFFF, 0xFF0000), 0);
  EXPECT_EQ(TextMismatches(s, 60, 416, "X:  200   Y:  166", 0xFFFFFF, 0xFF0000), 0);
}

TEST(StatBox, OverflowGivesBackPenBrushAndContext) {
  TestGame t;
  t.g.GuyX = 32767;  // GuyX + 8 leaves 16 bits
  const int objects = plat::GdiObjectCount();
  EXPECT_EQ(t.Call([&] { mw::ShowStatBox(t.g); }), 1);
  ASSERT_EQ(t.Boxes().size(), 1u);
  EXPECT_EQ(t.Boxes()[0].title, "ShowStatBox ERROR");
  EXPECT_EQ(t.Boxes()[0].text, "Overflow");
  EXPECT_FALSE(t.g.WorkSurface->dcHeld);
  EXPECT_EQ(plat::GdiObjectCount(), objects);
}

// ---- Death spin ---------------------------------------------------------------------------------

TEST(GameOver, ThirtyTwoTurnsEndingUpWithoutPumping) {
  HookedGame h;
  mw::Game& g = h.g;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) g.FloorBuffer->pixels[y * 640 + x] = static_cast<uint16_t>(x * 7 + y * 131);
  std::vector<int32_t> facings;
  h.plat.beforeIdle = [&] {
    if (facings.empty() || facings.back() != g.Facing) facings.push_back(g.Facing);
  };
  h.plat.QueueKeyDown(kKeyG);
  const uint32_t start = h.plat.Elapsed();
  const int pumps = h.plat.pumps;
  ASSERT_EQ(h.Call([&] { mw::GameOver(g); }), -1);

  std::vector<int32_t> expected;
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {3, 2, 4, 1});
  EXPECT_EQ(facings, expected);
  EXPECT_EQ(g.Facing, mw::kFacingUp);
  EXPECT_EQ(g.Running, 0);
  EXPECT_GE(h.plat.Elapsed() - start, 3200u);
  EXPECT_EQ(h.plat.pumps, pumps);
  EXPECT_EQ(g.Gems, 0) << "the queued G was handled during the spin";
  // The screen's play field: the floor with the figure standing up, nothing else.
  int bad = 0;
  for (int y = 32; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      uint16_t want = g.FloorBuffer->At(x, y - 32);
      const int fx = x - g.GuyX, fy = y - 32 - g.GuyY;
      if (fx >= 0 && fx < 48 && fy >= 0 && fy < 48 && g.GuySheet->At(fx, fy) != 0) want = g.GuySheet->At(fx, fy);
      bad += g.Primary->At(x, y) != want;
    }
  EXPECT_EQ(bad, 0);
  h.plat.PumpMessages();
  EXPECT_EQ(g.Gems, 1) << "the G stays queued until the next pump";
}

// A death at the end of a frame: the spin starts with the frame's end, wherever the frame stands in
// the eight-frame cycle (the cycle's end pumps once more first), and its 32 turns take 100 ms each,
// so the spin is over 3200 ms after the frame began.
TEST(GameOver, TheSpinKeepsToItsTurnsInMidCycleAndAtTheCyclesEnd) {
  struct Case {
    const char* name;
    int16_t phaseBefore;  // FramePhase when the frame begins: the frame raises it by one
  };
  constexpr Case kCases[] = {{"mid-cycle", 3}, {"the cycle's last frame", 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HookedGame h;
    mw::Game& g = h.g;
    h.SetOpenMap(40, 30);
    mw::FillFloorBuffer(g, 0, 0);
    g.Running = mw::kTrue;
    g.HP = 0;
    g.FramePhase = c.phaseBefore;
    std::vector<uint32_t> turns;  // the tick at each turn's first look at the clock
    int16_t facing = 0;
    h.plat.beforeIdle = [&] {
      if (turns.empty() || g.Facing != facing) turns.push_back(h.plat.Now());
      facing = g.Facing;
    };
    uint32_t over = 0;  // the tick at the first pump after the spin
    h.plat.beforePump = [&] {
      if (g.Running == 0 && over == 0) over = h.plat.Now();
    };
    const uint32_t start = h.plat.Now();
    EXPECT_EQ(h.Call([&] { mw::GameLoop(g); }), 0);
    ASSERT_EQ(turns.size(), 32u);
    for (size_t k = 0; k < turns.size(); ++k) EXPECT_EQ(turns[k] - start, 100 * k) << "turn " << k + 1;
    EXPECT_EQ(over - start, 3200u);
  }
}

// ---- The timed waits name their deadlines -----------------------------------------------------

// Each timed wait tells the window the tick it waits for, so that the window may sleep until then
// (woken by input): every idle look of the slide-in (8 ms), the selection loop (100 ms) and the
// death spin (100 ms, Idle) has a deadline standing, no further off than the wait is long.
struct TimedWait {
  const char* name;
  int32_t longest;  // ms: the wait's length
  std::function<void(HookedGame&)> run;
  bool inIdle;     // the wait pumps nothing
  bool selection;  // looks counted only in the inventory's selection loop (else only outside it)
};

TEST(Waits, EveryTimedWaitNamesTheTickItWaitsFor) {
  const TimedWait waits[] = {
      {"inventory slide-in", 8, [](HookedGame& h) { mw::ShowInventory(h.g); }, false, false},
      {"inventory selection", 100, [](HookedGame& h) { mw::ShowInventory(h.g); }, false, true},
      {"death spin", 100, [](HookedGame& h) { mw::GameOver(h.g); }, true, false},
  };
  for (const TimedWait& w : waits) {
    SCOPED_TRACE(w.name);
    HookedGame h;
    int looks = 0, without = 0;
    int32_t farthest = 0;
    auto look = [&] {
      if ((h.g.GameMode == mw::kModeInventory) != w.selection) return;
      const int32_t left = h.plat.WakeLeft(h.plat.Now());
      ++looks;
      if (left == 0) ++without;
      farthest = std::max(farthest, left);
    };
    (w.inIdle ? h.plat.beforeIdle : h.plat.beforePump) = look;
    // The selection loop's passes: three, then Esc closes the page.
    int passes = 0;
    if (!w.inIdle)
      h.plat.beforePump = [&, look] {
        look();
        if (h.g.GameMode == mw::kModeInventory && h.plat.WakeLeft(h.plat.Now()) == 1 && ++passes == 3)
          h.g.EscPressed = mw::kTrue;
      };
    ASSERT_EQ(h.Call([&] { w.run(h); }), -1);
    EXPECT_GT(looks, 100);
    EXPECT_EQ(without, 0) << "looks with no deadline standing";
    EXPECT_EQ(farthest, w.longest);
  }
}

// The title's and the help box's waits read no clock: they tell the window they wait for input, so
// that it may sleep until some comes; a frame's tick read ends that.
TEST(Waits, TheTitleAndTheHelpBoxWaitForInput) {
  {
    HookedGame h;
    int pumps = 0, waiting = 0;
    h.plat.beforePump = [&] {
      ++pumps;
      waiting += h.plat.WaitingForInput();
      if (pumps == 50) h.g.F1Pressed = 0;
    };
    h.g.F1Pressed = mw::kTrue;
    ASSERT_EQ(h.Call([&] { mw::ShowHelp(h.g); }), -1);
    EXPECT_EQ(pumps, 50);
    EXPECT_EQ(waiting, pumps);
    h.plat.GetTickCount();
    EXPECT_FALSE(h.plat.WaitingForInput());
  }
  {
    HookedGame h;
    int pumps = 0, waiting = 0;
    h.plat.beforePump = [&] {
      if (h.g.GameMode != mw::kModeTitle) return;  // the title's wait only
      ++pumps;
      waiting += h.plat.WaitingForInput();
      if (pumps == 20) h.plat.QueueCloseFromOutside();
    };
    h.Call([&] { mw::tmrMain_Timer(h.g); });
    EXPECT_EQ(pumps, 20);
    EXPECT_EQ(waiting, pumps);
  }
}

}  // namespace
