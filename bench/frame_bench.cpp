// Benchmarks of play on the headless backend: one frame of the demo world's busiest scene beside a
// memcpy of the bytes it moves, the screen flip beside a memcpy of the floor buffer, ShowStatus.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_figures.h"
#include "platform/fit_scale.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "play_scene.h"
#include "screens/screens.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// The scene on the headless backend with the real data files, never closing from outside.
struct HeadlessScene {
  plat::HeadlessPlatform plat;
  std::unique_ptr<bench::PlayScene> scene;
  HeadlessScene() {
    plat.printBoxes = false;
    plat.runOutMs = UINT32_MAX;
    plat.SetAppPath(MW_DATA_DIR);
    plat.FixSeed(1);
    scene = std::make_unique<bench::PlayScene>(plat);
  }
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
size_t CalibrateFrameBytes(bench::PlayScene& scene) {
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
  std::unique_ptr<HeadlessScene> headless;
  size_t bytes = 0;
  if (!Guarded(state, [&] {
        headless = std::make_unique<HeadlessScene>();
        bytes = CalibrateFrameBytes(*headless->scene);
      }))
    return;
  bench::PlayScene* scene = headless->scene.get();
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
  std::unique_ptr<HeadlessScene> headless;
  if (!Guarded(state, [&] { headless = std::make_unique<HeadlessScene>(); })) return;
  mw::Game& g = headless->scene->Game();
  CopyPair copy(bench::kFloorCopyBytes);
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
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench::kFloorCopyBytes));
    state.counters[bench::kRatioCounter] = flipSeconds / copySeconds;
  });
}
BENCHMARK(BM_ScreenFlip)->Name(bench::kFlip)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The status bar painted on the screen, as after every pickup, hit or G and K key.
void BM_ShowStatus(benchmark::State& state) {
  bench::UseMixer(false);
  std::unique_ptr<HeadlessScene> headless;
  if (!Guarded(state, [&] { headless = std::make_unique<HeadlessScene>(); })) return;
  mw::Game& g = headless->scene->Game();
  Guarded(state, [&] {
    for (auto _ : state) mw::ShowStatus(g, *g.Primary, 0);
    state.SetItemsProcessed(state.iterations());
  });
}
BENCHMARK(BM_ShowStatus)->Name(bench::kStatus)->Unit(benchmark::kMicrosecond);

// A plain memcpy of the floor buffer, for the machine's copy rate.
void BM_Memcpy(benchmark::State& state) {
  CopyPair copy(bench::kFloorCopyBytes);
  for (auto _ : state) {
    std::memcpy(copy.to.data(), copy.from.data(), copy.from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bench::kFloorCopyBytes));
}
BENCHMARK(BM_Memcpy)->Name("memcpy/640x480x2")->Unit(benchmark::kMicrosecond);

}  // namespace

// The full screen's sharp fit at 1920x1080 (2x, then smoothly to 1440x1080): a whole picture, and
// a frame in which a 32x32 sprite's box changed (its rows and the rows that mix with them redone);
// the whole picture also with the plain loops, as a processor without AVX2 draws it. The picture
// has a different colour in nearly every pixel, which the game's never has: the colours' lookups
// are as slow as they get.
static void BM_FitWhole(benchmark::State& state) {
  std::vector<uint16_t> picture(640 * 480);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  std::vector<uint32_t> lut(65536);
  for (uint32_t v = 0; v < 65536; ++v) lut[v] = v * 0x9e3779b9u;
  std::vector<uint32_t> out(1920 * 1080);
  plat::FitScaler fit;
  fit.Configure(1440, 1080, 2, /*portable=*/state.range(0) == 2);
  const bool sprite = state.range(0) == 1;
  fit.Draw(picture.data(), lut.data(), 0, 0, 640, 480, reinterpret_cast<uint8_t*>(out.data() + 240), 1920 * 4);
  for (auto _ : state) {
    if (sprite)
      fit.Draw(picture.data(), lut.data(), 300, 200, 332, 232, reinterpret_cast<uint8_t*>(out.data() + 240), 1920 * 4);
    else
      fit.Draw(picture.data(), lut.data(), 0, 0, 640, 480, reinterpret_cast<uint8_t*>(out.data() + 240), 1920 * 4);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FitWhole)->Name("fit/1920x1080_whole_picture")->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitWhole)->Name("fit/1920x1080_sprite_box")->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitWhole)->Name("fit/1920x1080_whole_picture_plain_loops")->Arg(2)->Unit(benchmark::kMicrosecond);
