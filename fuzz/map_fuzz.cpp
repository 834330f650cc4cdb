// Fuzzes the map file: the item reader through OpenMap (with the tile set it names), then the
// tile strip, a screen of floor, one person's placement and the hero's probes on what was read.
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "actors/actors.h"
#include "core/core_internal.h"
#include "fuzz_support.h"
#include "world/world.h"

namespace {

// A small tile set in the scratch folder that seed maps name: one walkable, one blocking tile.
constexpr const char* kTileSet =
    "2\r\n\"grass\",\"Grass\",2,2\r\n65280,65280,65280,65280\r\n"
    "\"wall\",\"NoGo\",2,2\r\n8421504,8421504,8421504,8421504\r\n";

fuzz::Game* game = nullptr;

void Reset(mw::Game& g) {
  g.MapWidth = g.MapHeight = 0;
  g.MapTiles.Clear();
  g.TileTags = mw::Table<std::string>();
  g.imlFloorTiles = game->startTiles;
  g.People = {};
  g.PeopleCount = 0;
  mw::InitPlayer(g);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  game = new fuzz::Game();
  fuzz::WriteFile("t.tiles", kTileSet, std::strlen(kTileSet));
  // The same set in a folder, for maps naming it as "sub\t.tiles".
  std::filesystem::create_directories(fuzz::Scratch() + "/sub");
  fuzz::WriteFile("sub/t.tiles", kTileSet, std::strlen(kTileSet));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mw::Game& g = game->g;
  Reset(g);
  game->plat.ClearBoxes();
  const std::string path = fuzz::WriteFile("in.map", data, size);

  const int16_t read = mw::OpenMap(g, path);
  FUZZ_CHECK(read == mw::kTrue || read == mw::kFalse);
  // A false result always comes with the map's own box.
  if (read == mw::kFalse) {
    FUZZ_CHECK(!game->plat.MessageBoxes().empty());
    FUZZ_CHECK(game->plat.MessageBoxes().back().text.rfind("MMap.OpenMap Error\r\n", 0) == 0);
    return 0;
  }
  FUZZ_CHECK(g.MapWidth >= 0 && g.MapHeight >= 0);
  FUZZ_CHECK(g.MapTiles.Columns() == g.MapWidth + 1 && g.MapTiles.Rows() == g.MapHeight + 1);
  // The extra column and row stay 0 whatever the file holds.
  for (int y = 0; y <= g.MapHeight; ++y) FUZZ_CHECK(g.MapTiles(g.MapWidth, y) == 0);
  for (int x = 0; x <= g.MapWidth; ++x) FUZZ_CHECK(g.MapTiles(x, g.MapHeight) == 0);
  if (!g.TileTags.Empty()) FUZZ_CHECK(g.TileTags.Lo() == 0 && g.TileTags(0).empty());

  // What the start-up and the first frame do with the map; each failure ends in a box.
  game->Closes([&] { mw::FillTileBuffer(g); });
  game->Closes([&] { mw::FillFloorBuffer(g, 0, 0); });
  game->Closes([&] {
    g.PeopleCount = 1;
    mw::GetPeople(g);
    mw::MovePeople(g);
  });
  try {
    g.RightPressed = mw::kTrue;
    mw::ChooseStep(g);
    mw::TestProbes(g);
    g.RightPressed = mw::kFalse;
  } catch (const plat::Error&) {
    // A map without a fence: the game loop's own box would follow.
  }
  return 0;
}
