// Shared by the screen procedures only: their colours and blit flags. What a procedure holds while
// it draws, and its error handler, are game/drawing_hold.h's.
#pragma once
#include <cstdint>

#include "game/drawing_hold.h"
#include "runtime/surface.h"

namespace mw::screens {

// Colour references 0x00BBGGRR.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kYellow = 0x00FFFF;

// Blit flags: an opaque copy, and one that skips the source's black key.
constexpr uint32_t kOpaque = plat::kBltFastWait;
constexpr uint32_t kKeyed = plat::kBltFastWait | plat::kBltFastSrcColorKey;

}  // namespace mw::screens
