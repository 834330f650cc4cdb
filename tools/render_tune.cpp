// render_tune MIDI OUT.wav OUT.len: plays the tune through FluidSynth with the desktop's soundfont
// and settings into a 16-bit stereo WAV file for the browser build: the tune to its last event,
// then the tail its released notes ring on for (as on the desktop, where the tail of one play
// sounds over the start of the next). OUT.len gets the tune's length in ms, where it restarts.
#include <fluidsynth.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int kRate = plat::kMixerRate / 2;  // the desktop's synth rate
constexpr double kGain = 0.5;                // the desktop's synth gain
constexpr int kTailMs = 3000;                // at most this much after the last event
constexpr int kBlock = 64;                   // frames a step: the end is found to 3 ms

void Put(std::ofstream& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: render_tune MIDI OUT.wav OUT.len\n");
    return 2;
  }
  std::vector<uint8_t> tune;
  try {
    tune = plat::ReadAllBytes(argv[1]);
  } catch (const plat::Error& e) {
    std::fprintf(stderr, "render_tune: %s: %s\n", argv[1], e.description.c_str());
    return 1;
  }
  const plat::Result<uint32_t> length = plat::MidiLengthMs(tune);
  if (!length) {
    std::fprintf(stderr, "render_tune: %s: %s\n", argv[1], length.Why().c_str());
    return 1;
  }
  const uint32_t lengthMs = *length;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setnum(settings, "synth.gain", kGain);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "player.reset-synth", 0);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = new_fluid_synth(settings);
  if (fluid_synth_sfload(synth, kSoundFont, 1) == FLUID_FAILED) {
    std::fprintf(stderr, "render_tune: cannot load the soundfont %s\n", kSoundFont);
    return 1;
  }
  fluid_synth_set_interp_method(synth, -1, FLUID_INTERP_LINEAR);
  fluid_player_t* player = new_fluid_player(synth);
  fluid_player_add_mem(player, tune.data(), tune.size());
  fluid_player_play(player);

  // The tune to its length, then the released notes' tail.
  const size_t tuneFrames = static_cast<size_t>(std::llround(lengthMs * static_cast<double>(kRate) / 1000.0));
  const size_t total = tuneFrames + static_cast<size_t>(kTailMs) * kRate / 1000;
  std::vector<int16_t> pcm(total * 2, 0);
  bool released = false;
  for (size_t at = 0; at < total; at += kBlock) {
    if (!released && at >= tuneFrames) {
      fluid_player_stop(player);
      fluid_synth_all_notes_off(synth, -1);
      released = true;
    }
    const int n = static_cast<int>(std::min<size_t>(kBlock, (released ? total : tuneFrames) - at));
    fluid_synth_write_s16(synth, n, pcm.data() + at * 2, 0, 2, pcm.data() + at * 2, 1, 2);
  }
  // The tail ends where it falls silent.
  size_t frames = total;
  while (frames > tuneFrames && pcm[frames * 2 - 1] == 0 && pcm[frames * 2 - 2] == 0) --frames;
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);

  std::ofstream wav(argv[2], std::ios::binary);
  const uint32_t bytes = static_cast<uint32_t>(frames * 4);
  wav.write("RIFF", 4);
  Put(wav, 36 + bytes, 4);
  wav.write("WAVEfmt ", 8);
  Put(wav, 16, 4);
  Put(wav, 1, 2);
  Put(wav, 2, 2);
  Put(wav, kRate, 4);
  Put(wav, kRate * 4, 4);
  Put(wav, 4, 2);
  Put(wav, 16, 2);
  wav.write("data", 4);
  Put(wav, bytes, 4);
  wav.write(reinterpret_cast<const char*>(pcm.data()), bytes);
  std::ofstream len(argv[3]);
  len << lengthMs << "\n";
  if (!wav || !len) {
    std::fprintf(stderr, "render_tune: cannot write %s or %s\n", argv[2], argv[3]);
    return 1;
  }
  std::printf("render_tune: %u ms of tune, %zu ms with its tail\n", lengthMs, frames * 1000 / kRate);
  return 0;
}
