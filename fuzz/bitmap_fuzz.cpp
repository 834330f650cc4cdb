// Fuzzes bitmap files: LoadBitmapSurface (the file read through SDL, its picture copied one to one
// onto a new surface of its size), then the title's copy of its top-left 640x480 to the screen.
#include <cstdint>

#include "fuzz_support.h"

namespace {
fuzz::Game* game = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game = new fuzz::Game();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("in.bmp", data, size);
  const int live = plat::Surface::LiveCount();
  try {
    std::unique_ptr<plat::Surface> s = mw::LoadBitmapSurface(game->g, path);
    FUZZ_CHECK(s && s->width > 0 && s->height > 0);
    FUZZ_CHECK(s->pixels.size() == static_cast<size_t>(s->width) * s->height);
    FUZZ_CHECK(!s->dcHeld);
    if (s->width >= 640 && s->height >= 480)
      plat::BltFast(*game->g.Primary, 0, 0, *s, {0, 0, 640, 480}, plat::kBltFastWait);
  } catch (const plat::Error& e) {
    FUZZ_CHECK(!e.description.empty());
  }
  // Whatever happened, the new surface is gone again.
  FUZZ_CHECK(plat::Surface::LiveCount() == live);
  return 0;
}
