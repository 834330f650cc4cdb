// The world: the map file and the tile set file it names, and the tile strip and floor buffer
// drawn from them.
#pragma once
#include <string>

#include "game/game.h"
#include "runtime/files.h"

namespace mw {

// Reads the map file into MapWidth, MapHeight, MapTiles, then the tile set it names (or the
// fallback path). Returns -1 when the map file was read in full, 0 after its own error box.
int16_t OpenMap(Game& g, const std::string& path);
// Reads a tile set file into imlFloorTiles and TileTags. Returns -1, or 0 after its error box.
int16_t OpenTileSet(Game& g, const std::string& path);
// Reads one tile's width, height and colours from `file` onto `canvas`. Returns -1, or 0 after
// its own error box (the file stays open).
int16_t ReadBitmap(Game& g, plat::SeqFile& file, plat::Canvas& canvas, int16_t& width, int16_t& height);

// Copies the floor tile pictures into TileStrip, tile n at (n x 32, 0). Closes the window after
// its error box on failure.
void FillTileBuffer(Game& g);
// Draws the 20x15 cells whose top-left map cell is (x0, y0) into FloorBuffer. Closes the window
// after its error box on failure.
void FillFloorBuffer(Game& g, int32_t x0, int32_t y0);

}  // namespace mw
