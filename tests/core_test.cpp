// The hero's movement: the arrow priority, the sword freeze, the three collision probes, the
// screen flips, the key handlers, and the game loop's error box.
#include "core/core.h"

#include <gtest/gtest.h>

#include <set>

#include "core/core_internal.h"
#include "platform/headless/headless.h"
#include "test_support.h"
#include "world/world.h"

namespace {

using Cell = std::pair<int, int>;

void Hold(mw::Game& g, char key) {
  g.LeftPressed = key == 'L' ? mw::kTrue : 0;
  g.RightPressed = key == 'R' ? mw::kTrue : 0;
  g.UpPressed = key == 'U' ? mw::kTrue : 0;
  g.DownPressed = key == 'D' ? mw::kTrue : 0;
}

// The cells whose blocking alone stops the step: exactly the three probes' cells.
std::set<Cell> BlockingCells(char key) {
  std::set<Cell> cells;
  for (int x = 3; x <= 10; ++x) {
    for (int y = 2; y <= 9; ++y) {
      TestGame t;
      t.SetOpenMap(20, 15);
      t.g.MapTiles(x, y) = 2;  // NoGo
      Hold(t.g, key);
      mw::ChooseStep(t.g);
      mw::TestProbes(t.g);
      if (t.g.StepX == 0 && t.g.StepY == 0) cells.insert({x, y});
    }
  }
  return cells;
}

TEST(Probes, WorkedExamplesFromTheStart) {
  struct Case {
    char key;
    std::set<Cell> cells;
    Cell lead;
  };
  const Case cases[] = {
      {'R', {{7, 6}, {7, 5}}, {7, 5}},
      {'L', {{6, 6}, {6, 5}}, {6, 5}},
      {'U', {{6, 5}, {7, 5}}, {6, 5}},
      {'D', {{6, 6}, {7, 6}}, {6, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(BlockingCells(c.key), c.cells);
    TestGame t;
    t.SetOpenMap(20, 15);
    Hold(t.g, c.key);
    mw::ChooseStep(t.g);
    mw::TestProbes(t.g);
    EXPECT_EQ(Cell(t.g.LeadCol, t.g.LeadRow), c.lead);
  }
  // Standing still: every probe tests the reference point's cell, and nothing moves.
  TestGame t;
  t.SetOpenMap(20, 15);
  t.g.MapTiles(6, 5) = 2;
  mw::ChooseStep(t.g);
  mw::TestProbes(t.g);
  EXPECT_EQ(Cell(t.g.LeadCol, t.g.LeadRow), Cell(6, 5));
  EXPECT_EQ(t.g.StepX, 0);
}

TEST(Probes, EmptyTagAndTileZeroBlockButOtherTagsDoNot) {
  struct Case {
    std::string tag;
    int16_t tile;
    bool blocks;
  };
  const Case cases[] = {{"NoGo", 3, true}, {"", 3, true}, {"nogo", 3, false}, {"Grass", 3, false}, {"", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag + "/" + std::to_string(c.tile));
    TestGame t;
    t.SetOpenMap(20, 15);
    t.g.TileTags.Make(0, 3);
    t.g.TileTags(1) = "Grass";
    t.g.TileTags(2) = "NoGo";
    t.g.TileTags(3) = c.tag;
    t.g.MapTiles(7, 5) = c.tile;
    t.g.MapTiles(7, 6) = c.tile;
    Hold(t.g, 'R');
    mw::ChooseStep(t.g);
    mw::TestProbes(t.g);
    EXPECT_EQ(t.g.StepX == 0, c.blocks);
  }
}

TEST(Movement, ArrowPriorityAndSwordFreeze) {
  TestGame t;
  t.SetOpenMap(20, 15);
  mw::Game& g = t.g;
  g.LeftPressed = g.RightPressed = g.UpPressed = g.DownPressed = mw::kTrue;
  mw::ChooseStep(g);
  EXPECT_EQ(std::make_pair(g.StepX, g.Facing), std::make_pair(int16_t(-1), 3));
  g.LeftPressed = 0;
  mw::ChooseStep(g);
  EXPECT_EQ(std::make_pair(g.StepX, g.Facing), std::make_pair(int16_t(1), 4));
  g.RightPressed = 0;
  mw::ChooseStep(g);
  EXPECT_EQ(std::make_pair(g.StepY, g.Facing), std::make_pair(int16_t(-1), 1));
  g.UpPressed = 0;
  g.APressed = mw::kTrue;  // a swing: the hero turns down but does not move
  mw::ChooseStep(g);
  EXPECT_EQ(g.Facing, mw::kFacingDown);
  EXPECT_EQ(g.StepX, 0);
  EXPECT_EQ(g.StepY, 0);
  g.DownPressed = 0;
  g.APressed = 0;
  mw::ChooseStep(g);
  EXPECT_EQ(g.Facing, mw::kFacingDown);  // no arrow: the facing stays
}

// Runs exactly one frame of the game loop (Running is false, so it closes after the frame).
void OneFrame(TestGame& t) {
  t.g.Running = 0;
  EXPECT_EQ(t.Call([&] { mw::GameLoop(t.g); }), 0);
}

// The frame wait names its deadline, the frame's start plus 30 ms, so that the window may sleep
// until then; the clock and the frames go on exactly as before.
TEST(GameLoop, FrameWaitNamesTheFramesEnd) {
  struct Recording : plat::HeadlessPlatform {
    using plat::HeadlessPlatform::HeadlessPlatform;
    std::vector<int32_t> left;  // at each pump: ms to the standing deadline (0: none)
    void PumpMessages() override {
      left.push_back(WakeLeft(Now()));
      plat::HeadlessPlatform::PumpMessages();
    }
  };
  BasicTestGame<Recording> t;
  t.SetOpenMap(40, 30);
  mw::FillFloorBuffer(t.g, 0, 0);
  t.g.Running = mw::kTrue;
  t.plat.runOutMs = 100;  // no script: the run ends from outside after about three frames
  const uint32_t start = t.plat.Now();
  t.Call([&] { mw::GameLoop(t.g); });
  const int frames = t.g.FrameCount;
  ASSERT_GE(frames, 3);
  // Per frame: the end-of-frame pump (no deadline yet; it takes the first millisecond), then the
  // wait's 29 looks counting down to its end.
  std::vector<int32_t> waits(t.plat.left.begin(), t.plat.left.begin() + 30);
  std::vector<int32_t> want{0};
  for (int32_t ms = 29; ms >= 1; --ms) want.push_back(ms);
  EXPECT_EQ(waits, want);
  EXPECT_GE(t.plat.Now() - start, static_cast<uint32_t>(30 * (frames - 1)));
}

struct Flip {
  const char* name;
  int16_t sx, sy, gx, gy;
  char key;
  int16_t wantSx, wantSy, wantGx, wantGy;
};

TEST(Frame, ScreenFlipsSetTheHeroOnTheGrid) {
  const Flip cases[] = {
      {"right", 0, 0, 592, 168, 'R', 20, 0, 8, 192},
      {"left, still on screen", 20, 0, 0, 160, 'L', 20, 0, -8, 160},
      {"left, flips", 20, 0, -8, 160, 'L', 0, 0, 600, 160},
      {"down", 0, 0, 192, 432, 'D', 0, 15, 192, 8},
      {"up past the edge", 0, 15, 192, 0, 'U', 0, 15, 192, -8},
  };
  for (const Flip& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    t.SetOpenMap(40, 30);
    t.g.ScreenTileX = c.sx, t.g.ScreenTileY = c.sy, t.g.GuyX = c.gx, t.g.GuyY = c.gy;
    Hold(t.g, c.key);
    OneFrame(t);
    EXPECT_EQ(t.g.ScreenTileX, c.wantSx);
    EXPECT_EQ(t.g.ScreenTileY, c.wantSy);
    EXPECT_EQ(t.g.GuyX, c.wantGx);
    EXPECT_EQ(t.g.GuyY, c.wantGy);
  }
}

TEST(Frame, TakesThirtyVirtualMillisecondsAndWalksEightPixels) {
  TestGame t;
  t.SetOpenMap(20, 15);
  Hold(t.g, 'R');
  uint32_t before = t.plat.Now();
  OneFrame(t);
  EXPECT_GE(t.plat.Now() - before, 30u);
  EXPECT_EQ(t.g.GuyX, 200);
  EXPECT_EQ(t.g.WalkStep, 1);
  EXPECT_EQ(t.g.FramePhase, 1);
  EXPECT_EQ(t.g.FrameCount, 1u);
}

TEST(Frame, FrameWaitSurvivesTheTickCountWrapping) {
  TestGame t(0xFFFFFFFFu - 10);  // the frame starts 10 ms before the tick count wraps
  t.SetOpenMap(20, 15);
  uint32_t before = t.plat.Now();
  OneFrame(t);
  uint32_t spent = t.plat.Now() - before;
  EXPECT_GE(spent, 30u);
  EXPECT_LT(spent, 100u);
}

TEST(Frame, NoMapOrAProbeOffTheGridEndsWithMarkerZero) {
  {
    TestGame t;  // no map loaded at all
    t.g.Running = mw::kTrue;
    EXPECT_EQ(t.Call([&] { mw::GameLoop(t.g); }), 1);
    ASSERT_EQ(t.Boxes().size(), 1u);
    EXPECT_EQ(t.Boxes()[0].title, "tmrMain_Timer ERROR");
    EXPECT_EQ(t.Boxes()[0].text, "BugSection= 0\r\nSubscript out of range");
  }
  {
    TestGame t;
    std::vector<int16_t> cells(20 * 15, 1);  // no fence: the hero walks off the left of the grid
    t.SetMap(20, 15, cells, {"Grass"});
    t.g.GuyX = 0;
    t.g.Running = mw::kTrue;
    Hold(t.g, 'L');
    EXPECT_EQ(t.Call([&] { mw::GameLoop(t.g); }), 1);
    ASSERT_FALSE(t.Boxes().empty());
    EXPECT_EQ(t.Boxes().back().text, "BugSection= 0\r\nSubscript out of range");
  }
}

TEST(Keys, FlagsQAndCounters) {
  TestGame t;
  mw::Game& g = t.g;
  const std::pair<int16_t, int16_t mw::Game::*> flags[] = {{40, &mw::Game::DownPressed}, {38, &mw::Game::UpPressed},
                                                           {37, &mw::Game::LeftPressed}, {39, &mw::Game::RightPressed},
                                                           {'A', &mw::Game::APressed},   {'S', &mw::Game::SPressed},
                                                           {'I', &mw::Game::IPressed},   {112, &mw::Game::F1Pressed},
                                                           {27, &mw::Game::EscPressed},  {'Z', &mw::Game::ZPressed}};
  for (auto [key, flag] : flags) {
    mw::Form_KeyDown(g, key, 1);  // Shift held: ignored
    EXPECT_EQ(g.*flag, -1) << key;
    mw::Form_KeyUp(g, key, 0);
    EXPECT_EQ(g.*flag, 0) << key;
  }
  g.SwordFrames = 3;
  mw::Form_KeyDown(g, 'A', 0);
  mw::Form_KeyUp(g, 'A', 0);
  EXPECT_EQ(g.SwordFrames, 0);

  g.Running = mw::kTrue;
  mw::Form_KeyDown(g, 'Q', 0);
  EXPECT_EQ(g.Running, 0);
  mw::Form_KeyDown(g, 'G', 0);
  mw::Form_KeyDown(g, 'G', 0);  // a repeat adds one more
  mw::Form_KeyDown(g, 'K', 0);
  mw::Form_KeyUp(g, 'G', 0);
  EXPECT_EQ(g.Gems, 2);
  EXPECT_EQ(g.Keys, 1);
  g.Gems = 32767;
  mw::Form_KeyDown(g, 'G', 0);  // the counter stops at its largest value
  EXPECT_EQ(g.Gems, 32767);
  mw::Form_KeyDown(g, 'X', 0);  // other keys are ignored
  EXPECT_TRUE(t.Boxes().empty());
  EXPECT_EQ(t.Call([&] { mw::Form_KeyUp(g, 'Q', 0); }), 0);  // Q's release closes the window
}

// The state dump keeps each box's title and text as JSON strings, every line end and other
// control character escaped, so the dump stays one line that a JSON reader gives back whole.
TEST(StateDump, BoxTextsKeepTheirLineEndsEscaped) {
  struct Case {
    const char* text;
    const char* json;
  };
  const Case cases[] = {
      {"BugSection= 0\r\nSubscript out of range", "\"BugSection= 0\\r\\nSubscript out of range\""},
      {"MMap.OpenMap Error\r\nFile not found", "\"MMap.OpenMap Error\\r\\nFile not found\""},
      {"a \"quoted\" C:\\path\tand\x01", "\"a \\\"quoted\\\" C:\\\\path\\tand\\u0001\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    TestGame t;
    t.g.plat.MessageBox(c.text, "tmrMain_Timer ERROR", plat::BoxIcon::None);
    const std::string dump = mw::StateJson(t.g);
    EXPECT_NE(dump.find(std::string("\"MessageBoxes\":[{\"title\":\"tmrMain_Timer ERROR\",\"text\":") + c.json + "}]"),
              std::string::npos)
        << dump.substr(dump.find("MessageBoxes"));
    EXPECT_EQ(dump.find('\n'), dump.size() - 1) << "the dump is one line";
    EXPECT_EQ(dump.find('\r'), std::string::npos);
  }
}

}  // namespace
