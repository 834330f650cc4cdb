// Helpers the drawing files of the platform layer share: the context check and the clipped fill.
// Not part of the layer's interface; only src/platform/*.cpp include it.
#pragma once
#include "runtime/surface.h"

namespace plat::internal {

// The surface a context draws on; fails (Error naming `op`) when the context is not held.
Surface& HeldSurface(const DeviceContext& dc, const char* op);

// Fills left..right-1 x top..bottom-1 of `s` with `px`, clipped at the surface's edges; marks it
// changed when anything was painted.
void FillClipped(Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint16_t px);

}  // namespace plat::internal
