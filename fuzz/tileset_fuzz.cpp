// Fuzzes the tile set file: OpenTileSet with ReadBitmap painting each tile on the hidden canvas,
// then the tile strip drawn from the pictures it read.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "world/world.h"

namespace {
fuzz::Game* game = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game = new fuzz::Game();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mw::Game& g = game->g;
  g.TileTags = mw::Table<std::string>();
  g.imlFloorTiles = game->startTiles;
  g.picHidden = plat::Canvas();
  game->plat.ClearBoxes();
  const std::string path = fuzz::WriteFile("in.tiles", data, size);

  const int16_t read = mw::OpenTileSet(g, path);
  const auto& boxes = game->plat.MessageBoxes();
  // Once the count is read, the tag table is made for it, whatever fails later: the tags of the
  // tiles read are in place, every other slot is empty.
  plat::SeqFile text;
  text.OpenText(std::string(reinterpret_cast<const char*>(data), size));
  int count = -1;
  try {
    count = text.ReadInt16();
  } catch (const plat::Error&) {
  }
  if (count >= 0) {
    FUZZ_CHECK(g.TileTags.Lo() == 0 && g.TileTags.Hi() == count);
    for (int i = g.imlFloorTiles.Count() + 1; i <= count; ++i) FUZZ_CHECK(g.TileTags(i).empty());
  }
  if (read == mw::kFalse) {
    FUZZ_CHECK(!boxes.empty() && boxes.back().text.rfind("MMap.OpenTileSet Error\r\n", 0) == 0);
    // A tile that ReadBitmap could not read: its box with the cause comes first.
    if (boxes.back().text == "MMap.OpenTileSet Error\r\nPath/File access error")
      FUZZ_CHECK(boxes.size() == 2 && boxes[0].text.rfind("MMap.ReadBitmap Error\r\n", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(read == mw::kTrue && boxes.empty());
  // N tiles: tags 0..N with slot 0 empty, N pictures all of the first one's size.
  const int16_t n = g.imlFloorTiles.Count();
  FUZZ_CHECK(g.TileTags.Lo() == 0 && g.TileTags.Hi() == n && g.TileTags(0).empty());
  for (const plat::Picture& p : g.imlFloorTiles.images) {
    FUZZ_CHECK(p.width == g.imlFloorTiles.imageWidth && p.height == g.imlFloorTiles.imageHeight);
    FUZZ_CHECK(p.pixels.size() == static_cast<size_t>(p.width) * p.height);
    for (uint32_t c : p.pixels) FUZZ_CHECK(c <= 0xFFFFFF);
  }
  FUZZ_CHECK(!game->Closes([&] { mw::FillTileBuffer(g); }));
  return 0;
}
