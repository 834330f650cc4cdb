// The soak: whole games on the headless window driven by random held keys (the inventory, help,
// stat box, sword, boomerang, G and K included), game after game until each seed has run its
// frames; the game's invariants checked at every message pump and its releases at every end.
// The suite runs a short soak; `scripts/soak` runs the long one (MW_SOAK_FRAMES, MW_SOAK_SEEDS).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "actors/actors.h"
#include "actors/actors_internal.h"
#include "core/core.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "test_support.h"

namespace {

// A key the soak presses: how often (relative weight) and how long it is held (virtual ms).
struct KeyRow {
  int16_t key;
  int weight;
  uint32_t minHold, maxHold;
};
constexpr std::array<KeyRow, 14> kKeys{{
    {plat::kVkLeft, 8, 30, 800},
    {plat::kVkRight, 8, 30, 800},
    {plat::kVkUp, 8, 30, 800},
    {plat::kVkDown, 8, 30, 800},
    {'A', 3, 20, 250},
    {'S', 3, 20, 200},
    {'I', 1, 20, 60},
    {plat::kVkEscape, 2, 20, 120},
    {plat::kVkF1, 1, 20, 400},
    {'Z', 2, 100, 900},
    {'G', 1, 10, 40},
    {'K', 1, 10, 40},
    {'X', 1, 10, 40},
    {plat::kVkEnter, 1, 10, 40},  // keys the game ignores
}};
constexpr int kPressOneIn = 20;          // a new press in one pump of this many
constexpr int kWanderOneIn = 4;          // arrows held at random; the rest head for an enemy
constexpr int kQuitOneInFrames = 40000;  // Q pressed in one frame of this many
constexpr int kTitleClickX = 150, kTitleClickY = 410;
constexpr int kSurfacesInPlay = 8;  // Primary, WorkSurface, the four sheets, TileStrip, FloorBuffer

// The model's own floor division: the quotient on real numbers, rounded down (exact for the
// pixel sums here), so that a fault in the game's own (mw::FloorDiv) cannot hide in the model too.
long long ModelFloorDiv(long long a, long long b) {
  return static_cast<long long>(std::floor(static_cast<double>(a) / static_cast<double>(b)));
}

// What the soak saw, over every game of a seed.
struct Tally {
  uint64_t frames = 0, games = 0, deaths = 0, quits = 0, inventories = 0, helps = 0, kills = 0;
};

// The headless window with the soak's hook in every message pump: the checks, then the random
// keys, then the pump itself.
class SoakPlatform : public plat::HeadlessPlatform {
 public:
  std::function<void()> beforePump;
  void PumpMessages() override {
    if (beforePump) beforePump();
    HeadlessPlatform::PumpMessages();
  }
};

// Inside SoakGame: notes the first invariant that fails, with its frame.
#define SOAK_CHECK(cond) \
  if (!(cond)) Fault(#cond)

// One game from the load event to its end, with random keys from `seed`.
class SoakGame {
 public:
  // Plays until death or Q; Q comes at the latest when the tally reaches `budget` frames.
  SoakGame(uint32_t seed, Tally& tally, uint64_t budget) : keys_(seed), tally_(tally), budget_(budget) {
    plat_.printBoxes = false;
    plat_.runOutMs = UINT32_MAX;  // no script: nothing runs out
    plat_.SetAppPath(MW_DATA_DIR);
    plat_.FixSeed(seed);
    mw::ConnectEvents(g_);
    plat_.beforePump = [this] { Pump(); };
  }

  // Runs the game to its end; returns the exit status.
  int Run() { return plat_.Run(); }
  const mw::Game& game() const { return g_; }
  const std::string& fault() const { return fault_; }
  const plat::HeadlessPlatform& platform() const { return plat_; }
  bool quit() const { return quit_; }  // the soak pressed Q

 private:
  void Fault(const std::string& what) {
    if (!fault_.empty()) return;
    std::ostringstream s;
    s << "frame " << g_.FrameCount << " (virtual " << plat_.Elapsed() << " ms): " << what;
    fault_ = s.str();
    plat_.QueueCloseFromOutside();  // stop this game; the test reports the fault
  }
  const std::string& Tag(int col, int row) const { return g_.TileTags(g_.MapTiles(col, row)); }

  // Holds at every pump, in play, on the inventory page, in help and in the title wait alike.
  void CheckPump() {
    SOAK_CHECK(plat_.MessageBoxes().empty());
    SOAK_CHECK(plat::Surface::LiveCount() == kSurfacesInPlay);
    SOAK_CHECK(plat::SoundBuffer::LiveCount() <= 8);
    // Only the inventory's selection loop keeps its two brushes across its pumps; no procedure
    // holds a device context while it pumps.
    SOAK_CHECK(plat::GdiObjectCount() == (g_.GameMode == mw::kModeInventory ? 2 : 0));
    for (const auto* s : {&g_.Primary, &g_.WorkSurface, &g_.GuySheet, &g_.PeopleSheet, &g_.WeaponSheet, &g_.TileStrip,
                          &g_.FloorBuffer, &g_.StatusSheet})
      SOAK_CHECK(*s && !(*s)->dcHeld);
  }

  // Holds at the first pump of every frame.
  void CheckFrame() {
    SOAK_CHECK(g_.HP <= g_.MaxHP);
    SOAK_CHECK(g_.Mana >= 0 && g_.Mana <= g_.MaxMana);
    SOAK_CHECK(g_.Gems >= 0 && g_.Keys >= 0 && g_.Bombs >= 0);
    SOAK_CHECK(g_.HurtCooldown >= 0 && g_.HurtCooldown <= 32);
    SOAK_CHECK(g_.FramePhase >= 0 && g_.FramePhase <= 8);
    SOAK_CHECK(g_.WalkStep >= 0 && g_.WalkStep <= 8);
    SOAK_CHECK(g_.SwordFrames >= 0 && g_.BoomAge >= 0);
    SOAK_CHECK(g_.Facing >= 1 && g_.Facing <= 4);
    SOAK_CHECK(g_.ScreenTileX % 20 == 0 && g_.ScreenTileY % 15 == 0);
    // The hero's cells: the one under his reference point is a walkable cell of the grid, and his
    // sprite's top-left cell lies in the grid too.
    const long long col = ModelFloorDiv(g_.GuyX + 24, 32) + g_.ScreenTileX;
    const long long row = ModelFloorDiv(g_.GuyY + 30, 32) + g_.ScreenTileY;
    const long long left = ModelFloorDiv(g_.GuyX, 32) + g_.ScreenTileX;
    const long long top = ModelFloorDiv(g_.GuyY, 32) + g_.ScreenTileY;
    SOAK_CHECK(col >= 0 && col < g_.MapWidth && row >= 0 && row < g_.MapHeight);
    SOAK_CHECK(left >= 0 && left <= g_.MapWidth && top >= 0 && top <= g_.MapHeight);
    if (fault_.empty()) {
      const std::string& tag = Tag(static_cast<int>(col), static_cast<int>(row));
      SOAK_CHECK(tag != "NoGo" && !tag.empty());
    }
    for (int i = 1; i <= g_.PeopleCount; ++i) {
      const mw::Person& p = g_.People[static_cast<size_t>(i)];
      SOAK_CHECK(p.Health <= 2 && p.StunFrames >= 0 && p.StunFrames <= 100);
      if (p.Health > 0) {
        SOAK_CHECK(p.TileX >= 1 && p.TileX < g_.MapWidth && p.TileY >= 1 && p.TileY < g_.MapHeight);
      } else if (alive_[static_cast<size_t>(i)]) {
        ++tally_.kills;
      }
      alive_[static_cast<size_t>(i)] = p.Health > 0;
    }
    for (const mw::Pickup& p : g_.Pickups) SOAK_CHECK(p.Kind >= 0 && p.Kind <= 6 && p.Life >= 0 && p.Life <= 200);
    SOAK_CHECK(g_.BoomActive == mw::kTrue || g_.BoomActive == mw::kFalse);
  }

  enum class Step { Blocked, OnScreen, LeavesScreen };

  // Whether the hero can walk through each cell of the current screen and the ring of cells
  // around it (the game's rule: not "NoGo", not the empty tag, inside the grid); made once per screen.
  void MapScreen() {
    if (walkX_ == g_.ScreenTileX && walkY_ == g_.ScreenTileY) return;
    walkX_ = g_.ScreenTileX, walkY_ = g_.ScreenTileY;
    for (int r = 0; r < 17; ++r) {
      for (int c = 0; c < 22; ++c) {
        const long col = g_.ScreenTileX + c - 1, row = g_.ScreenTileY + r - 1;
        bool free = col >= 0 && row >= 0 && col < g_.MapTiles.Columns() && row < g_.MapTiles.Rows();
        if (free) {
          const int16_t tile = g_.MapTiles(col, row);
          free = tile >= g_.TileTags.Lo() && tile <= g_.TileTags.Hi() && !g_.TileTags(tile).empty() &&
                 g_.TileTags(tile) != "NoGo";
        }
        walkable_[static_cast<size_t>(r * 22 + c)] = free;
      }
    }
  }

  // Whether the hero at (x, y) can take one step (sx, sy): the game's three probes, 24 pixels
  // ahead, must find their cells free; and whether the lead cell then leaves the screen.
  Step TryStep(long x, long y, int sx, int sy) const {
    Step result = Step::OnScreen;
    for (long side : {16L, -16L, 0L}) {
      const long c = ModelFloorDiv(x + 24 + 24L * sx - side * std::abs(sy), 32);
      const long r = ModelFloorDiv(y + 30 + 24L * sy + side * std::abs(sx), 32);
      if (c < -1 || r < -1 || c > 20 || r > 15 || !walkable_[static_cast<size_t>((r + 1) * 22 + c + 1)])
        return Step::Blocked;
      if (side == 0 && (c < 0 || c > 19 || r < 0 || r > 14)) result = Step::LeavesScreen;
    }
    return result;
  }

  // The arrow (row 0..3 of kKeys) that starts the shortest walk, in the hero's own 8-pixel steps,
  // to a place where a live enemy on the screen touches him; with none on the screen, to the
  // screen's edge in the direction `exit` (then on to the next screen). `k` when nothing is in reach.
  size_t Hunt(size_t k, int exit) {
    MapScreen();
    std::vector<plat::Rect> enemies;
    for (int i = 1; i <= g_.PeopleCount; ++i) {
      const mw::Person& p = g_.People[static_cast<size_t>(i)];
      if (p.Health > 0 && mw::OnCurrentScreen(g_, p.TileX, p.TileY))
        enemies.push_back(mw::MakeHitRect(p.Box, p.PixelX, p.PixelY));
    }
    constexpr int kSteps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};  // kKeys rows 0..3
    constexpr long kLo = -8, kW = 82, kH = 62;                        // x, y in -8..640, -8..480
    auto inside = [&](long x, long y) { return x >= kLo && x < kLo + 8 * kW && y >= kLo && y < kLo + 8 * kH; };
    auto slot = [&](long x, long y) { return static_cast<size_t>(((y - kLo) / 8) * kW + (x - kLo) / 8); };
    if (!inside(g_.GuyX, g_.GuyY) || g_.GuyX % 8 != 0 || g_.GuyY % 8 != 0) return k;
    std::vector<int8_t> first(kW * kH, -1);  // the first step of the walk to each place; 4 at the start
    std::vector<std::pair<long, long>> queue{{g_.GuyX, g_.GuyY}};
    first[slot(g_.GuyX, g_.GuyY)] = 4;
    for (size_t q = 0; q < queue.size(); ++q) {
      const auto [x, y] = queue[q];
      const int8_t from = first[slot(x, y)];
      if (enemies.empty() && TryStep(x, y, kSteps[exit][0], kSteps[exit][1]) == Step::LeavesScreen)
        return static_cast<size_t>(from == 4 ? exit : from);
      for (const plat::Rect& e : enemies)
        if (from != 4 && mw::Touch(mw::MakeHitRect(g_.GuyHitBox, x, y), e)) return static_cast<size_t>(from);
      for (int d = 0; d < 4; ++d) {
        const long nx = x + 8L * kSteps[d][0], ny = y + 8L * kSteps[d][1];
        if (!inside(nx, ny) || first[slot(nx, ny)] != -1 || TryStep(x, y, kSteps[d][0], kSteps[d][1]) != Step::OnScreen)
          continue;
        first[slot(nx, ny)] = from == 4 ? static_cast<int8_t>(d) : from;
        queue.emplace_back(nx, ny);
      }
    }
    return k;
  }

  // Presses a random key now and then, and lets each one go when its hold is up.
  void Keys() {
    const uint32_t now = plat_.Elapsed();
    for (size_t k = 0; k < kKeys.size(); ++k) {
      if (releaseAt_[k] != 0 && now >= releaseAt_[k]) {
        releaseAt_[k] = 0;
        plat_.QueueKeyUp(kKeys[k].key);
      }
    }
    if (std::uniform_int_distribution<int>(1, kPressOneIn)(keys_) != 1) return;
    int total = 0;
    for (const KeyRow& row : kKeys) total += row.weight;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(keys_);
    size_t k = 0;
    while (pick >= kKeys[k].weight) pick -= kKeys[k++].weight;
    uint32_t hold = std::uniform_int_distribution<uint32_t>(kKeys[k].minHold, kKeys[k].maxHold)(keys_);
    if (k < 4 && std::uniform_int_distribution<int>(1, kWanderOneIn)(keys_) != 1) {
      if (g_.ScreenTileX != exitScreenX_ || g_.ScreenTileY != exitScreenY_) {
        exitScreenX_ = g_.ScreenTileX, exitScreenY_ = g_.ScreenTileY;  // a new screen: a new way out
        exit_ = std::uniform_int_distribution<int>(0, 3)(keys_);
      }
      if (huntFrame_ != g_.FrameCount) huntFrame_ = g_.FrameCount, hunt_ = Hunt(k, exit_);
      k = hunt_;
      hold = 40;                                    // a step or two, then look again
      for (size_t other = 0; other < 4; ++other) {  // the other arrows let go: this one counts
        if (other == k || releaseAt_[other] == 0) continue;
        releaseAt_[other] = 0;
        plat_.QueueKeyUp(kKeys[other].key);
      }
    }
    if (releaseAt_[k] != 0) return;  // already held
    if (kKeys[k].key == plat::kVkF1) ++tally_.helps;
    releaseAt_[k] = now + hold;
    plat_.QueueKeyDown(kKeys[k].key);
  }

  void Pump() {
    CheckPump();
    if (g_.GameMode == mw::kModeTitle && !clicked_) {
      clicked_ = true;
      plat_.QueueClick(kTitleClickX, kTitleClickY);
      return;
    }
    if (g_.GameMode == 0 || g_.GameMode == mw::kModeTitle) return;
    if (g_.GameMode == mw::kModeInventory && !inInventory_) ++tally_.inventories;
    inInventory_ = g_.GameMode == mw::kModeInventory;
    if (g_.FrameCount != lastFrame_) {
      lastFrame_ = g_.FrameCount;
      ++tally_.frames;
      CheckFrame();
      if (!quit_ && (tally_.frames >= budget_ || std::uniform_int_distribution<int>(1, kQuitOneInFrames)(keys_) == 1)) {
        plat_.QueueKeyDown('Q');
        plat_.QueueKeyUp('Q');
        quit_ = true;
      }
    }
    Keys();
  }

  SoakPlatform plat_;
  mw::Game g_{plat_};
  std::mt19937 keys_;
  Tally& tally_;
  uint64_t budget_;
  std::array<uint32_t, kKeys.size()> releaseAt_{};
  std::array<bool, 51> alive_{};
  uint32_t lastFrame_ = 0;
  std::array<bool, 22 * 17> walkable_{};
  int16_t walkX_ = -1, walkY_ = -1;
  int exit_ = 0;
  uint32_t huntFrame_ = UINT32_MAX;  // the frame whose way to an enemy `hunt_` holds
  size_t hunt_ = 0;
  int16_t exitScreenX_ = -1, exitScreenY_ = -1;
  bool clicked_ = false, inInventory_ = false, quit_ = false;
  std::string fault_;
};
#undef SOAK_CHECK

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 10) : fallback;
}

std::vector<uint32_t> Seeds() {
  const char* v = std::getenv("MW_SOAK_SEEDS");
  std::vector<uint32_t> seeds;
  std::stringstream s(v != nullptr && *v != '\0' ? v : "1,2,3");
  for (std::string item; std::getline(s, item, ',');) seeds.push_back(static_cast<uint32_t>(std::stoul(item)));
  return seeds;
}

TEST(Soak, RandomPlayKeepsTheInvariantsAndReleasesEverything) {
  const uint64_t framesPerSeed = EnvNumber("MW_SOAK_FRAMES", 6000);
  Tally all;
  for (uint32_t seed : Seeds()) {
    Tally tally;
    for (uint32_t n = 0; tally.frames < framesPerSeed; ++n) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", game " + std::to_string(n));
      const int status = [&] {
        SoakGame game(seed * 1000 + n, tally, framesPerSeed);
        const int s = game.Run();
        EXPECT_EQ(game.fault(), "");
        EXPECT_TRUE(game.platform().MessageBoxes().empty())
            << game.platform().MessageBoxes().front().title << ": " << game.platform().MessageBoxes().front().text;
        EXPECT_EQ(game.game().teardownCount, 1);
        EXPECT_TRUE(game.game().HP <= 0 || game.quit()) << "the game ended neither by the spin nor by Q";
        ++tally.games;
        if (game.game().HP <= 0) ++tally.deaths;
        if (game.quit() && game.game().HP > 0) ++tally.quits;
        // Released at the teardown, before the game itself goes.
        EXPECT_EQ(plat::Surface::LiveCount(), 0);
        EXPECT_EQ(plat::SoundBuffer::LiveCount(), 0);
        EXPECT_EQ(plat::GdiObjectCount(), 0);
        return s;
      }();
      ASSERT_EQ(status, 0);
      if (HasFailure()) return;
    }
    std::printf(
        "soak seed %u: %llu frames, %llu games (%llu deaths, %llu quits), %llu inventory visits, "
        "%llu F1 presses, %llu enemies defeated\n",
        seed, static_cast<unsigned long long>(tally.frames), static_cast<unsigned long long>(tally.games),
        static_cast<unsigned long long>(tally.deaths), static_cast<unsigned long long>(tally.quits),
        static_cast<unsigned long long>(tally.inventories), static_cast<unsigned long long>(tally.helps),
        static_cast<unsigned long long>(tally.kills));
    std::fflush(stdout);  // a long soak reports each seed as it ends
    all.frames += tally.frames, all.deaths += tally.deaths, all.inventories += tally.inventories;
    all.helps += tally.helps;
  }
  // The soak reached what it is for: the death spin, the inventory and help.
  EXPECT_GT(all.deaths, 0u);
  EXPECT_GT(all.inventories, 0u);
  EXPECT_GT(all.helps, 0u);
}

// Found by the soak: at a screen's edge the hero can stand one step further out than WorkSurface's
// margin allows for, and a swing facing out there failed its copy and ended the game (BugSection 4).
// The sword is now copied clipped to the surface.
TEST(SoakFound, ASwordFacingOutAtTheScreensEdgeIsCopiedClipped) {
  struct Case {
    int32_t facing;
    int16_t guyX, guyY;
    int swordX, swordY;  // where the sword's top-left falls on WorkSurface
  };
  const Case cases[] = {
      {3, -8, 160, -8, 192},    // left, before the flip to the left
      {1, 192, -8, 224, -8},    // up, before the flip up
      {4, 600, 160, 664, 192},  // right, after a flip to the left
      {2, 192, 440, 224, 504},  // down, after a flip up
  };
  constexpr uint16_t kFill = 0x1234;
  for (const Case& c : cases) {
    SCOPED_TRACE("facing " + std::to_string(c.facing));
    TestGame t;
    mw::Game& g = t.g;
    plat::BltColorFill(*g.WorkSurface, {0, 0, 704, 544}, kFill);
    g.APressed = mw::kTrue, g.SwordFrames = 1;  // a swing under way: no strike, no sound
    g.Facing = c.facing, g.GuyX = c.guyX, g.GuyY = c.guyY;
    plat::Rect hero{};
    ASSERT_NO_THROW(mw::SwordSection(g, hero));
    const int column = (c.facing - 1) * 48;
    int drawn = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        const int wx = c.swordX + x, wy = c.swordY + y;
        if (wx < 0 || wy < 0 || wx >= 704 || wy >= 544) continue;
        const uint16_t from = g.WeaponSheet->At(column + x, y);
        ASSERT_EQ(g.WorkSurface->At(wx, wy), from == g.WeaponSheet->colorKey ? kFill : from) << wx << "," << wy;
        drawn += from != g.WeaponSheet->colorKey;
      }
    }
    EXPECT_GT(drawn, 0);
  }
}

}  // namespace
