// One Play_Sound of each effect on the mixer (SDL's dummy audio driver): the file read, the scans
// for its chunks, the new buffer, its fill and the conversion to the mixer's format, and the play;
// and the same on the silent device, which converts nothing, to show what the conversion costs.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench_figures.h"
#include "core/core.h"
#include "display/display.h"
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
