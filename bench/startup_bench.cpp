// Start-up on the headless backend with the real data files: from the load event to the title on
// the screen, as the timer's first tick shows it, silent or with the mixer and the soundfont.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_figures.h"
#include "core/core.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "screens/screens.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_Startup(benchmark::State& state, bool mixer) {
  bench::UseMixer(mixer);
  for (auto _ : state) {
    plat::HeadlessPlatform plat;
    mw::Game g(plat);
    plat.printBoxes = false;
    plat.SetAppPath(MW_DATA_DIR);
    double seconds = 0;
    try {
      const auto t0 = Clock::now();
      mw::Form_Load(g);
      mw::Form_Activate(g);
      // The timer's first tick, up to its wait for a click: the title is on the screen.
      plat.EnableTimer(false);
      g.GameMode = 2;
      mw::ShowTitle(g);
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      mw::Teardown(g);
    } catch (const plat::Error& e) {
      state.SkipWithError(("the game failed: " + e.description).c_str());
      break;
    } catch (const plat::ProgramEnded& e) {
      state.SkipWithError(("the game window closed with status " + std::to_string(e.status)).c_str());
      break;
    }
    if (!plat.MessageBoxes().empty()) {
      state.SkipWithError(("a box: " + plat.MessageBoxes().front().text).c_str());
      break;
    }
    if (mixer && plat.Sound().Silent()) {
      state.SkipWithError("the mixer did not open on SDL's dummy audio driver");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK_CAPTURE(BM_Startup, silent, false)
    ->Name(bench::kStartupSilent)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_Startup, mixer, true)
    ->Name(bench::kStartupMixer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

}  // namespace
