// The display: the surfaces and sprite sheets made in the load event, and bitmap files turned
// into surfaces.
#pragma once
#include <memory>
#include <string>

#include "game/game.h"

namespace mw {

// Load event, display part: takes the display (640x480, 16 bits), makes every surface in order,
// fills the four sprite sheets from the image lists and gives them the black colour key. Sets
// TwipsPerPixelX/Y. Fails with plat::Error (the load event has no handler of its own).
void DisplayStart(Game& g);

// Fills the five image lists from the embedded pictures (done before DisplayStart draws them).
void LoadImageLists(Game& g);

// A new off-screen surface of w x h in the display's format. Fails with plat::Error.
std::unique_ptr<plat::Surface> CreateOffscreenSurface(Game& g, int w, int h);

// A new off-screen surface of the bitmap file's size holding its picture; the caller owns it.
// A file that cannot be loaded fails with plat::Error for the caller's handler.
std::unique_ptr<plat::Surface> LoadBitmapSurface(Game& g, const std::string& path);

}  // namespace mw
