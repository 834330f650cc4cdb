// Benchmarks of play on the headless backend: one frame of the demo world's busiest scene beside a
// memcpy of the bytes it moves, the screen flip beside a memcpy of the floor buffer, ShowStatus.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actors/actors.h"
#include "bench_figures.h"
#include "core/core.h"
#include "platform/window.h"
#include "screens/screens.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScenePeople = 10;
constexpr int kScenePickups = 6;
constexpr int16_t kHeroCol = 6, kHeroRow = 5;  // InitPlayer's hero (192, 160) on the first screen

// Bytes a frame writes, by what it copies.
constexpr size_t kFloorCopyBytes = 640 * 480 * 2;  // FloorBuffer onto WorkSurface
constexpr size_t kPresentBytes = 640 * 448 * 2;    // WorkSurface's play field onto Primary
constexpr size_t kHeroBytes = 48 * 48 * 2;
constexpr size_t kPersonBytes = 64 * 64 * 2;
constexpr size_t kPickupBytes = 15 * 16 * 2;
constexpr size_t kBoomerangBytes = 47 * 47 * 2;

// Two buffers of n bytes, touched once, for the memcpy that a measurement stands beside.
struct CopyPair {
  std::vector<uint8_t> from, to;
  explicit CopyPair(size_t n) : from(n, 0x5A), to(n, 0) {}
  double Seconds() {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  }
};

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The demo world as the player finds it after the title: the real data files, the first screen,
// ten people on it (away from the hero, inside the area where they are drawn), six pickups, and the
// S key held so that the boomerang is always in flight (thrown again the frame after each catch).
class PlayScene {
 public:
  PlayScene() {
    plat_.printBoxes = false;
    plat_.runOutMs = UINT32_MAX;  // no script: never close from outside
    plat_.SetAppPath(MW_DATA_DIR);
    plat_.FixSeed(1);
    mw::Form_Load(g_);
    mw::Form_Activate(g_);
    plat_.EnableTimer(false);
    if (g_.MapWidth == 0) throw std::runtime_error("the demo map did not load from " MW_DATA_DIR);
    g_.GameMode = 1;
    g_.Running = mw::kTrue;
    PlacePeople();
    PlacePickups();
    mw::Form_KeyDown(g_, 'S', 0);
    mw::ShowStatus(g_, *g_.Primary, 0);
  }

  mw::Game& Game() { return g_; }

  // One pass of GameLoop's body, from the overlays to the last pump, without the 30 ms wait.
  void Frame() {
    mw::Game& g = g_;
    g.BugSection = 0;
    ++g.FrameCount;
    if (g.IPressed) mw::ShowInventory(g);
    if (g.F1Pressed) mw::ShowHelp(g);
    benchmark::DoNotOptimize(g.plat.GetTickCount());

    mw::ChooseStep(g);
    mw::TestProbes(g);
    mw::CollectPickups(g);
    mw::ScreenFlip(g);

    g.FramePhase = mw::I16(g.FramePhase + 1);
    if (g.FramePhase == 1) mw::MovePeople(g);
    if (g.StepX != 0 || g.StepY != 0) {
      g.WalkStep = mw::I16(g.WalkStep + 1);
      if (g.WalkStep > 8) g.WalkStep = 1;
      g.GuyX = mw::I16(g.GuyX + 8LL * g.StepX);
      g.GuyY = mw::I16(g.GuyY + 8LL * g.StepY);
    }
    const int32_t left = (g.WalkStep % 4) * 48;
    const int32_t top = mw::I32((g.Facing - 1LL) * 48);
    plat::Rect hero{left, top, left + 48, top + 48};

    g.BugSection = 1;
    plat::BltFast(*g.WorkSurface, 32, 32, *g.FloorBuffer, {0, 0, 640, 480}, plat::kBltFastWait);
    g.BugSection = 2;
    mw::DrawPickups(g);
    g.BugSection = 3;
    mw::PeoplePhase(g);
    g.BugSection = 4;
    mw::SwordSection(g, hero);
    mw::BoomerangSection(g);
    mw::ContactPhase(g);
    plat::BltFast(*g.WorkSurface, mw::I16(g.GuyX + 32), mw::I16(g.GuyY + 32), *g.GuySheet, hero,
                  plat::kBltFastWait | plat::kBltFastSrcColorKey);
    g.BugSection = 6;
    if (g.ZPressed) {
      mw::ShowStatBox(g);
      mw::ShowStatus(g, *g.Primary, 0);
    }
    plat::BltFast(*g.Primary, 0, 32, *g.WorkSurface, {32, 32, 672, 480}, plat::kBltFastWait);
    g.BugSection = 7;
    if (g.FramePhase >= 8) {
      mw::CommitPeople(g);
      g.StepX = 0, g.StepY = 0, g.FramePhase = 0;
      g.plat.PumpMessages();
    }
    if (!(g.HP > 0)) mw::GameOver(g);
    g.plat.PumpMessages();
  }

  // Bytes the frame just run wrote, counted from what the scene drew; call it after Frame().
  size_t FrameBytes(int pickupsDrawn) const {
    size_t bytes = kFloorCopyBytes + kPresentBytes + kHeroBytes + pickupsDrawn * kPickupBytes;
    for (int i = 1; i <= g_.PeopleCount; ++i) {
      const mw::Person& p = g_.People[static_cast<size_t>(i)];
      if (p.Health > 0 && p.PixelX >= 0 && p.PixelX < 576 && p.PixelY >= 0 && p.PixelY < 416) bytes += kPersonBytes;
    }
    if (g_.BoomActive != 0 && g_.BoomX > 0 && g_.BoomX < 592 && g_.BoomY > 0 && g_.BoomY < 432)
      bytes += kBoomerangBytes;
    return bytes;
  }

  // Pickups the next frame will draw; call it before Frame().
  int PickupsOnScreen() const {
    int n = 0;
    for (const mw::Pickup& p : g_.Pickups)
      if (p.Kind > 0 && p.Life > 0 && mw::OnCurrentScreen(g_, p.TileX, p.TileY)) ++n;
    return n;
  }

  // Keeps the scene as it was set up: at the end of each eight-frame cycle the people go back
  // to their cells, the pickups get their life back and the hero his hit points.
  void KeepScene() {
    if (g_.FramePhase != 0) return;
    for (size_t i = 0; i < homes_.size(); ++i) {
      mw::Person& p = g_.People[i + 1];
      p.TileX = p.TargetX = homes_[i].col;
      p.TileY = p.TargetY = homes_[i].row;
      p.Health = 2;
    }
    for (size_t s = 0; s < drops_.size(); ++s) {
      g_.Pickups[s].Kind = drops_[s].kind;
      g_.Pickups[s].Life = 200;
    }
    g_.HP = 9;
  }

 private:
  struct Cell {
    int16_t col, row;
    int32_t kind;
  };

  bool Walkable(int col, int row) const {
    const std::string& tag = mw::CellTag(g_, col, row);
    return !tag.empty() && tag != "NoGo";
  }

  // Ten free 2x2 blocks spread over the first screen, at least three cells from the hero and
  // from each other, inside the area where people are drawn (pixel x < 576, y < 416).
  void PlacePeople() {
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
    g_.PeopleCount = kScenePeople;
    for (size_t i = 0; i < homes_.size(); ++i) {
      mw::Person& p = g_.People[i + 1];
      p.TileX = p.TargetX = homes_[i].col;
      p.TileY = p.TargetY = homes_[i].row;
      p.WanderRange = 8;
      p.Health = 2;
      p.StunFrames = 0;
    }
  }

  // Six pickups, one of each kind, on walkable cells of the first screen off the hero's cells.
  void PlacePickups() {
    for (int16_t row = 2; row <= 13 && drops_.size() < kScenePickups; row += 3)
      for (int16_t col = 2; col <= 18 && drops_.size() < kScenePickups; col += 4)
        if (Walkable(col, row) && (std::abs(col - kHeroCol) > 1 || std::abs(row - kHeroRow) > 2))
          drops_.push_back({col, row, static_cast<int32_t>(drops_.size() + 1)});
    if (drops_.size() < kScenePickups) throw std::runtime_error("the first screen has no room for six pickups");
    for (const Cell& d : drops_) mw::AddPickup(g_, d.col, d.row, d.kind, 200);
  }

  plat::HeadlessPlatform plat_;
  mw::Game g_{plat_};
  std::vector<Cell> homes_;
  std::vector<Cell> drops_;
};

// Runs `body`, turning a failure of the game into the benchmark's error.
template <typename F>
bool Guarded(benchmark::State& state, F&& body) {
  try {
    body();
    return true;
  } catch (const plat::Error& e) {
    state.SkipWithError(("the game failed: " + e.description).c_str());
  } catch (const plat::ProgramEnded& e) {
    state.SkipWithError(("the game window closed with status " + std::to_string(e.status)).c_str());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  return false;
}

// Average bytes a frame of the scene writes, over a few of its cycles (the boomerang's flight
// is about 26 frames, the people's 8).
size_t CalibrateFrameBytes(PlayScene& scene) {
  constexpr int kFrames = 208;
  size_t total = 0;
  for (int i = 0; i < kFrames; ++i) {
    const int pickups = scene.PickupsOnScreen();
    scene.Frame();
    total += scene.FrameBytes(pickups);
    scene.KeepScene();
  }
  return total / kFrames;
}

// One frame of play, on the silent device or the mixer; beside each frame a memcpy of the frame's
// bytes, timed apart.
void BM_Frame(benchmark::State& state, bool mixer) {
  bench::UseMixer(mixer);
  std::unique_ptr<PlayScene> scene;
  size_t bytes = 0;
  if (!Guarded(state, [&] {
        scene = std::make_unique<PlayScene>();
        bytes = CalibrateFrameBytes(*scene);
      }))
    return;
  CopyPair copy(bytes);
  double frameSeconds = 0, copySeconds = 0;
  bool ok = Guarded(state, [&] {
    for (auto _ : state) {
      const auto t0 = Clock::now();
      scene->Frame();
      const double t = Since(t0);
      state.SetIterationTime(t);
      frameSeconds += t;
      copySeconds += copy.Seconds();
      scene->KeepScene();
    }
  });
  if (!ok) return;
  if (!scene->Game().plat.MessageBoxes().empty()) {
    state.SkipWithError(("a box: " + scene->Game().plat.MessageBoxes().front().text).c_str());
    return;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["memcpy_us"] = copySeconds / state.iterations() * 1e6;
  state.counters[bench::kRatioCounter] = frameSeconds / copySeconds;
}
BENCHMARK_CAPTURE(BM_Frame, silent, false)->Name(bench::kFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, mixer, true)->Name(bench::kFrameMixer)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The screen flip's floor redraw: 300 tile copies, alternating between the first two screens;
// beside each a memcpy of the floor buffer's bytes.
void BM_ScreenFlip(benchmark::State& state) {
  bench::UseMixer(false);
  std::unique_ptr<PlayScene> scene;
  if (!Guarded(state, [&] { scene = std::make_unique<PlayScene>(); })) return;
  mw::Game& g = scene->Game();
  CopyPair copy(kFloorCopyBytes);
  double flipSeconds = 0, copySeconds = 0;
  int16_t x0 = 0;
  Guarded(state, [&] {
    for (auto _ : state) {
      x0 = static_cast<int16_t>(20 - x0);
      const auto t0 = Clock::now();
      mw::FillFloorBuffer(g, x0, 0);
      const double t = Since(t0);
      state.SetIterationTime(t);
      flipSeconds += t;
      copySeconds += copy.Seconds();
    }
    state.SetItemsProcessed(state.iterations() * 300);  // tiles
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFloorCopyBytes));
    state.counters[bench::kRatioCounter] = flipSeconds / copySeconds;
  });
}
BENCHMARK(BM_ScreenFlip)->Name(bench::kFlip)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The status bar painted on the screen, as after every pickup, hit or G and K key.
void BM_ShowStatus(benchmark::State& state) {
  bench::UseMixer(false);
  std::unique_ptr<PlayScene> scene;
  if (!Guarded(state, [&] { scene = std::make_unique<PlayScene>(); })) return;
  mw::Game& g = scene->Game();
  Guarded(state, [&] {
    for (auto _ : state) mw::ShowStatus(g, *g.Primary, 0);
    state.SetItemsProcessed(state.iterations());
  });
}
BENCHMARK(BM_ShowStatus)->Name(bench::kStatus)->Unit(benchmark::kMicrosecond);

// A plain memcpy of the floor buffer, for the machine's copy rate.
void BM_Memcpy(benchmark::State& state) {
  CopyPair copy(kFloorCopyBytes);
  for (auto _ : state) {
    std::memcpy(copy.to.data(), copy.from.data(), copy.from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFloorCopyBytes));
}
BENCHMARK(BM_Memcpy)->Name("memcpy/640x480x2")->Unit(benchmark::kMicrosecond);

}  // namespace
