// The map and tile set readers on big files written once into a scratch folder: a 2000x2000 map
// (one row per line, tiles 1..19) and a set of 1,900 tiles of 32x32 colours: the game's own set
// 100 times over (about 16 MB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "display/display.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMapSide = 2000;
constexpr int kCopies = 100;  // of the game's 19 tiles: 1,900 tiles, about 16 MB

// The scratch folder with both files, written on first use and removed at exit.
struct BigFiles {
  fs::path dir = fs::temp_directory_path() / ("mw_reader_bench_" + std::to_string(::getpid()));
  BigFiles() {
    fs::create_directories(dir);
    // A one-tile set for the map to name, so that timing the map times the map's items only.
    std::ofstream(dir / "one.tiles", std::ios::binary) << "1\r\n\"a\",\"Grass\",1,1\r\n65280\r\n";
    std::string map = "0," + std::to_string(kMapSide) + "," + std::to_string(kMapSide) +
                      ",0,\"one.tiles\",\"one.tiles\",\"\",\"\"\r\n";
    map.reserve(static_cast<size_t>(kMapSide) * kMapSide * 3);
    for (int y = 0; y < kMapSide; ++y)
      for (int x = 0; x < kMapSide; ++x)
        map += std::to_string(1 + (x * 7 + y * 3) % 19) + (x + 1 < kMapSide ? "," : "\r\n");
    std::ofstream(dir / "big.map", std::ios::binary) << map;
    // The game's own set of 19 tiles 100 times over, each copy's keys made its own.
    plat::SeqFile game;
    game.Open(std::string(MW_DATA_DIR) + "/MossWarden.tiles");
    struct Tile {
      std::string key, tag;
      int w, h;
      std::vector<int32_t> colours;
    };
    std::vector<Tile> tiles(static_cast<size_t>(game.ReadInt16()));
    for (Tile& t : tiles) {
      t.key = game.ReadString(), t.tag = game.ReadString();
      t.w = game.ReadInt16(), t.h = game.ReadInt16();
      t.colours.resize(static_cast<size_t>(t.w) * t.h);
      for (int32_t& c : t.colours) c = game.ReadInt32();
    }
    std::string set = std::to_string(tiles.size() * kCopies) + "\r\n";
    set.reserve(static_cast<size_t>(kCopies) * 170000);
    for (int k = 1; k <= kCopies; ++k) {
      for (const Tile& t : tiles) {
        set += "\"" + t.key + std::to_string(k) + "\",\"" + t.tag + "\"," + std::to_string(t.w) + "," +
               std::to_string(t.h) + "\r\n";
        for (size_t p = 0; p < t.colours.size(); ++p)
          set += std::to_string(t.colours[p]) +
                 (p % static_cast<size_t>(t.w) + 1 == static_cast<size_t>(t.w) ? "\r\n" : ",");
      }
    }
    std::ofstream(dir / "big.tiles", std::ios::binary) << set;
  }
  ~BigFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

BigFiles& Files() {
  static BigFiles files;
  return files;
}

// A headless game with its image lists, as the readers find it at start-up.
struct ReaderGame {
  plat::HeadlessPlatform plat;
  mw::Game g{plat};
  ReaderGame() {
    plat.printBoxes = false;
    plat.SetAppPath(Files().dir.string());
    mw::LoadImageLists(g);
    g.TwipsPerPixelX = g.TwipsPerPixelY = 15;
  }
};

void BM_ReadMap(benchmark::State& state) {
  const std::string path = (Files().dir / "big.map").string();
  ReaderGame r;
  for (auto _ : state) {
    if (mw::OpenMap(r.g, path) != mw::kTrue || !r.plat.MessageBoxes().empty()) {
      state.SkipWithError("the map did not load");
      break;
    }
    benchmark::DoNotOptimize(r.g.MapTiles(kMapSide - 1, kMapSide - 1));
  }
}
BENCHMARK(BM_ReadMap)->Name("read/map_2000x2000")->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ReadTileSet(benchmark::State& state) {
  const std::string path = (Files().dir / "big.tiles").string();
  ReaderGame r;
  for (auto _ : state) {
    if (mw::OpenTileSet(r.g, path) != mw::kTrue || r.g.imlFloorTiles.Count() != 19 * kCopies) {
      state.SkipWithError("the tile set did not load");
      break;
    }
    benchmark::DoNotOptimize(r.g.imlFloorTiles.images.back().pixels.back());
  }
}
BENCHMARK(BM_ReadTileSet)->Name("read/tileset_1900_tiles")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
