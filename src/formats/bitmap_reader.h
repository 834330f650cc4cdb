// A Windows bitmap reader that needs no SDL, for the backends without SDL_image: what the SDL
// backend's LoadBitmapFile gives, the same pictures and the same failures. A desktop test holds
// the two together.
#pragma once
#include <string>

#include "runtime/surface.h"

namespace plat {

// Reads a bitmap file into a 24-bit picture. Fails (Error) as LoadBitmapFile does.
Picture ReadBitmapFile(const std::string& path);

}  // namespace plat
