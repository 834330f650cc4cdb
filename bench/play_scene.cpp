// The play benchmarks' scene on the demo world and the game loop's frame without its wait, composed
// from the loop's own procedures in the loop's order.
#include "play_scene.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "actors/actors.h"
#include "actors/actors_internal.h"
#include "core/core.h"
#include "screens/screens.h"

namespace bench {
namespace {

constexpr size_t kScenePeople = 10;
constexpr size_t kScenePickups = 6;
constexpr int16_t kHeroCol = 6, kHeroRow = 5;  // InitPlayer's hero (192, 160) on the first screen
constexpr int16_t kPersonHealth = 2;
constexpr float kHeroHP = 9;
constexpr int32_t kPickupLife = 200;

constexpr size_t kHeroBytes = 48 * 48 * 2;
constexpr size_t kPersonBytes = 64 * 64 * 2;
constexpr size_t kPickupBytes = 15 * 16 * 2;
constexpr size_t kBoomerangBytes = 47 * 47 * 2;

}  // namespace

PlayScene::PlayScene(plat::Platform& plat) : g_(plat) {
  mw::Form_Load(g_);
  mw::Form_Activate(g_);
  plat.EnableTimer(false);
  if (g_.MapWidth == 0) throw std::runtime_error("the demo map did not load from " + plat.AppPath());
  // As after a click on the title: playing, with the bar on the screen.
  g_.GameMode = 1;
  g_.Running = mw::kTrue;
  PlacePeople();
  PlacePickups();
  mw::Form_KeyDown(g_, 'S', 0);
  mw::ShowStatus(g_, *g_.Primary, 0);
}

uint32_t PlayScene::Frame() { return mw::PlayFrame(g_); }

size_t PlayScene::FrameBytes(int pickupsDrawn) const {
  size_t bytes = kFloorCopyBytes + kPresentBytes + kHeroBytes + static_cast<size_t>(pickupsDrawn) * kPickupBytes;
  for (int i = 1; i <= g_.PeopleCount; ++i) {
    const mw::Person& p = g_.People[static_cast<size_t>(i)];
    if (p.Health > 0 && p.PixelX >= 0 && p.PixelX < 576 && p.PixelY >= 0 && p.PixelY < 416) bytes += kPersonBytes;
  }
  if (g_.BoomActive != 0 && g_.BoomX > 0 && g_.BoomX < 592 && g_.BoomY > 0 && g_.BoomY < 432) bytes += kBoomerangBytes;
  return bytes;
}

int PlayScene::PickupsOnScreen() const {
  int n = 0;
  for (const mw::Pickup& p : g_.Pickups)
    if (p.Kind > 0 && p.Life > 0 && mw::OnCurrentScreen(g_, p.TileX, p.TileY)) ++n;
  return n;
}

void PlayScene::KeepScene() {
  if (g_.FramePhase != 0) return;
  for (size_t i = 0; i < homes_.size(); ++i) {
    mw::Person& p = g_.People[i + 1];
    p.TileX = p.TargetX = homes_[i].col;
    p.TileY = p.TargetY = homes_[i].row;
    p.Health = kPersonHealth;
  }
  for (size_t s = 0; s < drops_.size(); ++s) {
    g_.Pickups[s].Kind = drops_[s].kind;
    g_.Pickups[s].Life = kPickupLife;
  }
  g_.HP = kHeroHP;
}

bool PlayScene::Walkable(int col, int row) const {
  const std::string& tag = mw::CellTag(g_, col, row);
  return !tag.empty() && tag != "NoGo";
}

// Ten free 2x2 blocks spread over the first screen, at least three cells from the hero and from
// each other, inside the area where people are drawn (pixel x < 576, y < 416).
void PlayScene::PlacePeople() {
  for (int16_t row = 1; row <= 11 && homes_.size() < kScenePeople; ++row)
    for (int16_t col = 1; col <= 16 && homes_.size() < kScenePeople; ++col) {
      if (!(Walkable(col, row) && Walkable(col + 1, row) && Walkable(col, row + 1) && Walkable(col + 1, row + 1)))
        continue;
      auto far = [&](int c, int r) { return std::abs(c - col) >= 3 || std::abs(r - row) >= 3; };
      bool clear = far(kHeroCol, kHeroRow);
      for (const Cell& h : homes_) clear = clear && far(h.col, h.row);
      if (clear) homes_.push_back({col, row, 0});
    }
  if (homes_.size() < kScenePeople) throw std::runtime_error("the first screen has no room for ten people");
  g_.PeopleCount = static_cast<int16_t>(kScenePeople);
  for (size_t i = 0; i < homes_.size(); ++i) {
    mw::Person& p = g_.People[i + 1];
    p.TileX = p.TargetX = homes_[i].col;
    p.TileY = p.TargetY = homes_[i].row;
    p.WanderRange = 8;
    p.Health = kPersonHealth;
    p.StunFrames = 0;
  }
}

// Six pickups, one of each kind, on walkable cells of the first screen off the hero's cells.
void PlayScene::PlacePickups() {
  for (int16_t row = 2; row <= 13 && drops_.size() < kScenePickups; row += 3)
    for (int16_t col = 2; col <= 18 && drops_.size() < kScenePickups; col += 4)
      if (Walkable(col, row) && (std::abs(col - kHeroCol) > 1 || std::abs(row - kHeroRow) > 2))
        drops_.push_back({col, row, static_cast<int32_t>(drops_.size() + 1)});
  if (drops_.size() < kScenePickups) throw std::runtime_error("the first screen has no room for six pickups");
  for (const Cell& d : drops_) mw::AddPickup(g_, d.col, d.row, d.kind, kPickupLife);
}

}  // namespace bench
