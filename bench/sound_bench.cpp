// One Play_Sound of each effect on the mixer (SDL's dummy audio driver): the file read, the scans
// for its chunks, the new buffer, its fill and the conversion to the mixer's format, and the play;
// and the same on the silent device, which converts nothing, to show what the conversion costs.
// Then the effects' latency: from a frame's Play_Sound to the end of the first mix that takes the
// sound's samples, over a few hundred plays while the tune plays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_figures.h"
#include "core/core.h"
#include "display/display.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "sound/sound.h"

namespace {

// The effects and the slots the game plays them in.
struct Effect {
  const char* file;
  int16_t slot;
};
constexpr std::array<Effect, 6> kEffects{{
    {"\\Sounds\\button.wav", 4},
    {"\\Sounds\\Ding2.wav", 4},
    {"\\Sounds\\Hit3.wav", 1},
    {"\\Sounds\\Bow3.wav", 2},
    {"\\Sounds\\Wiff1.wav", 3},
    {"\\Sounds\\OOH1.wav", 4},
}};

void BM_PlaySound(benchmark::State& state, Effect effect, bool mixer) {
  bench::UseMixer(mixer);
  plat::HeadlessPlatform plat;
  mw::Game g(plat);
  plat.printBoxes = false;
  plat.SetAppPath(MW_DATA_DIR);
  if (plat.Sound().Silent() == mixer) {
    state.SkipWithError(mixer ? "the mixer did not open on SDL's dummy audio driver" : "the device is not silent");
    return;
  }
  const std::string path = mw::AppFile(g, effect.file);
  for (auto _ : state) mw::Play_Sound(g, path, 0, -1, effect.slot);
  if (!plat.MessageBoxes().empty()) {
    state.SkipWithError(("a box: " + plat.MessageBoxes().front().text).c_str());
    return;
  }
  const auto& buffer = g.SoundBuffers[static_cast<size_t>(effect.slot)];
  state.SetItemsProcessed(state.iterations());
  if (buffer) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * buffer->Bytes().size()));
  g.SoundBuffers[static_cast<size_t>(effect.slot)].reset();
}

// The effects' latency with the tune playing: 300 plays of the sword's swing, each a frame of
// 20 to 40 ms after the last (the play falls anywhere in the mixer's chunk), timed from just before
// Play_Sound to the end of the first mix that began after it returned (the mix that takes the
// sound's first samples, as it leaves the mixer). Counters p50_ms, p95_ms and max_ms.
void BM_SoundLatency(benchmark::State& state) {
  bench::UseMixer(true);
  plat::HeadlessPlatform plat;
  mw::Game g(plat);
  plat.printBoxes = false;
  plat.SetAppPath(MW_DATA_DIR);
  if (plat.Sound().Silent()) {
    state.SkipWithError("the mixer did not open on SDL's dummy audio driver");
    return;
  }
  mw::StartMusic(g);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the tune under way
  const std::string path = mw::AppFile(g, "\\Sounds\\Wiff1.wav");
  std::mt19937 random(1);
  std::vector<double> ms;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    ms.clear();
    for (int i = 0; i < 300; ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(20000 + random() % 20000));
      const auto t0 = Clock::now();
      mw::Play_Sound(g, path, 0, -1, 3);
      const uint64_t before = plat::MixesDone();
      while (plat::MixesDone() <= before) std::this_thread::sleep_for(std::chrono::microseconds(200));
      const int64_t done = plat::MixDoneAt(before + 1);
      ms.push_back(static_cast<double>(done - t0.time_since_epoch().count()) / 1e6);
    }
  }
  if (!plat.MessageBoxes().empty()) {
    state.SkipWithError(("a box: " + plat.MessageBoxes().front().text).c_str());
    return;
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p95_ms"] = at(0.95);
  state.counters["max_ms"] = ms.back();
  g.SoundBuffers[3].reset();
}
BENCHMARK(BM_SoundLatency)->Name(bench::kSoundLatency)->Iterations(1)->Unit(benchmark::kMillisecond);

// Registered by file name, e.g. play_sound/Wiff1 and play_sound_silent/Wiff1.
const bool kRegistered = [] {
  for (bool mixer : {true, false})
    for (const Effect& e : kEffects) {
      std::string name = e.file;
      name = name.substr(name.rfind('\\') + 1);
      name = (mixer ? "play_sound/" : "play_sound_silent/") + name.substr(0, name.find('.'));
      benchmark::RegisterBenchmark(name.c_str(), BM_PlaySound, e, mixer)->Unit(benchmark::kMicrosecond);
    }
  return true;
}();

}  // namespace
