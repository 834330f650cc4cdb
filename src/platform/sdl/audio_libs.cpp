// SDL_mixer and FluidSynth loaded when first wanted: each function looked up once by name.
#include "platform/sdl/audio_libs.h"

#include <dlfcn.h>

#include <mutex>
#include <vector>

namespace plat {

namespace {

// These names carry the major version because the pointer types come from the headers, so the
// library opened must have the same ABI.
constexpr const char* kMixerLibrary = "libSDL2_mixer-2.0.so.0";
constexpr const char* kSynthLibrary = "libfluidsynth.so.3";

// Opens `library` and fills each function pointer from the symbol of its name; false with `error`.
struct Loader {
  // Nothing calls dlclose, so the function pointers taken from the handle stay valid after the
  // Loader is gone.
  void* handle = nullptr;
  std::string error;
  explicit Loader(const char* library) {
    // RTLD_NOW resolves the library's own symbols here, so an unmet one is reported as a load
    // error instead of ending the program at a later call.
    handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) error = std::string("cannot load ") + library + " (" + dlerror() + ")";
  }
  // After a failed open this only nulls the pointer, which keeps the dlopen message. Otherwise the
  // first needed symbol not found sets the error, and later misses leave it as it is.
  template <typename F>
  void Get(F& f, const char* name, bool needed = true) {
    f = nullptr;
    if (!handle) return;
    f = reinterpret_cast<F>(dlsym(handle, name));
    if (!f && needed && error.empty()) error = std::string("no ") + name + " in its library";
  }
};

// Filled only inside call_once and read without a lock afterwards. After a failed load some
// pointers may be set and others null.
MixerApi gMixer{};
SynthApi gSynth{};

}  // namespace

// A failure is remembered too: later calls return null with the same reason and do not try again.
// On success `error` is left untouched.
const MixerApi* LoadMixer(std::string& error) {
  static std::once_flag once;
  static std::string why;
  static bool ok = false;
  std::call_once(once, [] {
    Loader l(kMixerLibrary);
    MixerApi& m = gMixer;
    l.Get(m.OpenAudioDevice, "Mix_OpenAudioDevice");
    l.Get(m.CloseAudio, "Mix_CloseAudio");
    l.Get(m.AllocateChannels, "Mix_AllocateChannels");
    l.Get(m.PlayChannelTimed, "Mix_PlayChannelTimed");
    l.Get(m.HaltChannel, "Mix_HaltChannel");
    l.Get(m.Playing, "Mix_Playing");
    l.Get(m.GetChunk, "Mix_GetChunk");
    l.Get(m.MasterVolume, "Mix_MasterVolume");
    l.Get(m.SetPostMix, "Mix_SetPostMix");
    l.Get(m.HookMusic, "Mix_HookMusic");
    why = l.error;
    ok = why.empty();
  });
  if (!ok) error = why;
  return ok ? &gMixer : nullptr;
}

const SynthApi* LoadSynth(std::string& error) {
  static std::once_flag once;
  static std::string why;
  static bool ok = false;
  std::call_once(once, [] {
    Loader l(kSynthLibrary);
    SynthApi& s = gSynth;
    l.Get(s.new_settings, "new_fluid_settings");
    l.Get(s.delete_settings, "delete_fluid_settings");
    l.Get(s.settings_setnum, "fluid_settings_setnum");
    l.Get(s.settings_setint, "fluid_settings_setint");
    l.Get(s.settings_setstr, "fluid_settings_setstr");
    l.Get(s.new_synth, "new_fluid_synth");
    l.Get(s.delete_synth, "delete_fluid_synth");
    l.Get(s.synth_sfload, "fluid_synth_sfload");
    l.Get(s.synth_set_interp_method, "fluid_synth_set_interp_method");
    l.Get(s.synth_write_s16, "fluid_synth_write_s16");
    l.Get(s.synth_all_notes_off, "fluid_synth_all_notes_off");
    l.Get(s.synth_get_active_voice_count, "fluid_synth_get_active_voice_count");
    l.Get(s.set_log_function, "fluid_set_log_function");
    l.Get(s.new_player, "new_fluid_player");
    l.Get(s.delete_player, "delete_fluid_player");
    l.Get(s.player_add_mem, "fluid_player_add_mem");
    l.Get(s.player_play, "fluid_player_play");
    l.Get(s.player_stop, "fluid_player_stop");
    l.Get(s.player_get_status, "fluid_player_get_status");
    l.Get(s.player_get_total_ticks, "fluid_player_get_total_ticks");
    l.Get(s.player_get_current_tick, "fluid_player_get_current_tick");
    // dlsym on a handle also searches the libraries it depends on. Not needed, so a miss leaves
    // null without failing the load, and callers must test it.
    l.Get(s.omp_set_num_threads, "omp_set_num_threads", false);  // found among its libraries
    why = l.error;
    ok = why.empty();
  });
  if (!ok) error = why;
  return ok ? &gSynth : nullptr;
}

namespace {

struct EndingThreads {
  std::mutex mutex;
  std::vector<std::thread> threads;
  // Destroying a std::thread that is still joinable terminates the program, so those left are
  // joined first.
  ~EndingThreads() { JoinEndingThreads(); }
};
EndingThreads gEnding;

}  // namespace

// Takes over the thread, which must be joinable, since join() throws otherwise.
void KeepEndingThread(std::thread thread) {
  std::lock_guard<std::mutex> lock(gEnding.mutex);
  gEnding.threads.push_back(std::move(thread));
}

void JoinEndingThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(gEnding.mutex);
    // Emptying the list under the lock and joining outside it lets KeepEndingThread go on during a
    // long wait. A thread added meanwhile is left for the next call.
    threads.swap(gEnding.threads);
  }
  for (std::thread& t : threads) t.join();
}

const MixerApi& MixerLib() { return gMixer; }
const SynthApi& SynthLib() { return gSynth; }

}  // namespace plat
