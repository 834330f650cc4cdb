// SDL_mixer and FluidSynth, loaded (dlopen) when the game first opens an audio output, not at the
// program's start: a game with --mute, or without audio output, never loads them.
#pragma once
#include <SDL_mixer.h>
#ifndef _WIN32
#include <fluidsynth.h>
#endif

#include <string>
#include <thread>

namespace plat {

// The SDL_mixer calls the sound device and the music hook make.
struct MixerApi {
  decltype(&::Mix_OpenAudioDevice) OpenAudioDevice;
  decltype(&::Mix_CloseAudio) CloseAudio;
  decltype(&::Mix_AllocateChannels) AllocateChannels;
  decltype(&::Mix_PlayChannelTimed) PlayChannelTimed;
  decltype(&::Mix_HaltChannel) HaltChannel;
  decltype(&::Mix_Playing) Playing;
  decltype(&::Mix_GetChunk) GetChunk;
  decltype(&::Mix_MasterVolume) MasterVolume;
  decltype(&::Mix_SetPostMix) SetPostMix;
  decltype(&::Mix_HookMusic) HookMusic;
};

#ifndef _WIN32
// The FluidSynth calls the music player makes, and OpenMP's thread count when it has one (else
// null).
struct SynthApi {
  decltype(&::new_fluid_settings) new_settings;
  decltype(&::delete_fluid_settings) delete_settings;
  decltype(&::fluid_settings_setnum) settings_setnum;
  decltype(&::fluid_settings_setint) settings_setint;
  decltype(&::fluid_settings_setstr) settings_setstr;
  decltype(&::new_fluid_synth) new_synth;
  decltype(&::delete_fluid_synth) delete_synth;
  decltype(&::fluid_synth_sfload) synth_sfload;
  decltype(&::fluid_synth_set_interp_method) synth_set_interp_method;
  decltype(&::fluid_synth_write_s16) synth_write_s16;
  decltype(&::fluid_synth_all_notes_off) synth_all_notes_off;
  decltype(&::fluid_synth_get_active_voice_count) synth_get_active_voice_count;
  decltype(&::fluid_set_log_function) set_log_function;
  decltype(&::new_fluid_player) new_player;
  decltype(&::delete_fluid_player) delete_player;
  decltype(&::fluid_player_add_mem) player_add_mem;
  decltype(&::fluid_player_play) player_play;
  decltype(&::fluid_player_stop) player_stop;
  decltype(&::fluid_player_get_status) player_get_status;
  decltype(&::fluid_player_get_total_ticks) player_get_total_ticks;
  decltype(&::fluid_player_get_current_tick) player_get_current_tick;
  void (*omp_set_num_threads)(int);
};
#endif

// SDL_mixer, loaded at the first call (on Windows, where the program links SDL2_mixer.dll, its
// functions as linked); null with `error` saying why when it cannot be. Once
// loaded it stays for the rest of the run. Thread-safe.
const MixerApi* LoadMixer(std::string& error);
#ifndef _WIN32
// FluidSynth, the same way (SDL_mixer loads it too, as a library it needs).
const SynthApi* LoadSynth(std::string& error);
#endif
// The tune's render threads a closing music control has cancelled but not waited for, and the
// wait for them: the sound device waits as it closes, so that the two waits overlap at the end
// of a game (each also happens at the program's end, for any left).
void KeepEndingThread(std::thread thread);
void JoinEndingThreads();

// What is loaded already (for the audio thread and the render threads, after a load succeeded).
const MixerApi& MixerLib();
#ifndef _WIN32
const SynthApi& SynthLib();
#endif

}  // namespace plat
