// Fuzzes the sound effect files: LoadWAVIntoDSB with the buffer made, locked, filled and converted
// on the mixer (SDL's dummy audio driver) and on the silent device, then played and released.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "platform/backend.h"
#include "platform/sound.h"
#include "sound/sound.h"
#include "sound/sound_internal.h"

namespace {

fuzz::Game* game = nullptr;
std::unique_ptr<plat::SoundDevice> mixer, silent;

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Loads the file into slot 1 of `device`; checks what a loaded buffer holds against the file.
void LoadAndPlay(plat::SoundDevice& device, const std::string& path, const uint8_t* data, size_t size) {
  mw::Game& g = game->g;
  game->plat.ClearBoxes();
  mw::LoadWAVIntoDSB(g, device, path, 1);
  auto& buffer = g.SoundBuffers[1];
  const auto& boxes = game->plat.MessageBoxes();
  if (!buffer) {
    FUZZ_CHECK(boxes.size() == 1 && boxes[0].title == "LoadWAVIntoDSB ERROR");
    return;
  }
  FUZZ_CHECK(boxes.empty());
  // The samples are the bytes after the first "data" at or after the first "fmt".
  const void* fmt = memmem(data, size, "fmt", 3);
  FUZZ_CHECK(fmt != nullptr);
  const size_t f = static_cast<const uint8_t*>(fmt) - data;
  const uint8_t* d = static_cast<const uint8_t*>(memmem(data + f, size - f, "data", 4));
  FUZZ_CHECK(d != nullptr);
  const uint32_t declared = Le32(d + 4);
  FUZZ_CHECK(buffer->Bytes().size() == declared);
  FUZZ_CHECK(std::memcmp(buffer->Bytes().data(), d + 8, declared) == 0);
  buffer->Play(false);
  buffer->Stop();
  buffer->Play(true);
  buffer.reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  game = new fuzz::Game();
  std::string warning;
  mixer = plat::OpenSoundDevice(false, warning);
  if (mixer->Silent()) std::fprintf(stderr, "wav_fuzz: %s (the mixer's conversions are not fuzzed)\n", warning.c_str());
  silent = plat::OpenSoundDevice(true, warning);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("in.wav", data, size);
  LoadAndPlay(*mixer, path, data, size);
  LoadAndPlay(*silent, path, data, size);
  return 0;
}
