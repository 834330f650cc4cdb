// What the benchmark files share: the names of the figures the budgets read, the counter that
// holds a ratio, and the choice of audio output for the headless backend.
#pragma once
#include <cstdlib>

namespace bench {

constexpr const char* kFrame = "frame/play";
constexpr const char* kFrameMixer = "frame/play_with_mixer";
constexpr const char* kFlip = "screen_flip/300_tiles";
constexpr const char* kStatus = "show_status/primary";
constexpr const char* kStartupSilent = "startup_to_title/silent";
constexpr const char* kStartupMixer = "startup_to_title/mixer_and_soundfont";
constexpr const char* kSoundLatency = "sound_latency/play_to_mix";

// The counter holding a figure's ratio to the reference measured beside it.
constexpr const char* kRatioCounter = "x_ref";

// The headless backend plays silently unless SDL_AUDIODRIVER names a driver: with `mixer`, SDL's
// dummy driver (a real mixer, real conversions, the soundfont loaded; output to nothing).
inline void UseMixer(bool mixer) {
  if (mixer)
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  else
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace bench
