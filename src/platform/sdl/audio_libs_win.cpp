// The Windows build's SDL_mixer calls: the program links SDL2_mixer.dll (it sits beside it), so
// they are its own functions, and there is no FluidSynth (nor its render threads). Windows build only.
#include "platform/sdl/audio_libs.h"

namespace plat {

namespace {

const MixerApi gMixer{&Mix_OpenAudioDevice, &Mix_CloseAudio, &Mix_AllocateChannels, &Mix_PlayChannelTimed,
                      &Mix_HaltChannel,     &Mix_Playing,    &Mix_GetChunk,         &Mix_MasterVolume,
                      &Mix_SetPostMix,      &Mix_HookMusic};

}  // namespace

const MixerApi* LoadMixer(std::string&) { return &gMixer; }
const MixerApi& MixerLib() { return gMixer; }

// The Windows tune renders nothing on threads of its own: a thread handed over is waited for.
void KeepEndingThread(std::thread thread) {
  if (thread.joinable()) thread.join();
}
void JoinEndingThreads() {}

}  // namespace plat
