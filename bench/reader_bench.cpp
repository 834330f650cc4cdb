// The map and tile set readers on big files written once into a scratch folder: a 2000x2000 map
// (one row per line, tiles 1..19) and a set of 1,900 tiles of 32x32 colours (about 16 MB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/core.h"
#include "display/display.h"
#include "platform/window.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMapSide = 2000;
constexpr int kTiles = 1900;

// The scratch folder with both files, written on first use and removed at exit.
struct BigFiles {
  fs::path dir;
  BigFiles() {
    dir = fs::temp_directory_path() / ("mw_reader_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A one-tile set for the map to name, so that timing the map times the map's items only.
    std::ofstream(dir / "one.tiles", std::ios::binary) << "1\r\n\"a\",\"Grass\",1,1\r\n65280\r\n";
    std::string map = "0," + std::to_string(kMapSide) + "," + std::to_string(kMapSide) +
                      ",0,\"one.tiles\",\"one.tiles\",\"\",\"\"\r\n";
    map.reserve(static_cast<size_t>(kMapSide) * kMapSide * 3);
    for (int y = 0; y < kMapSide; ++y)
      for (int x = 0; x < kMapSide; ++x) map += std::to_string(1 + (x * 7 + y * 3) % 19) + (x + 1 < kMapSide ? "," : "\r\n");
    std::ofstream(dir / "big.map", std::ios::binary) << map;
    std::string set = std::to_string(kTiles) + "\r\n";
    set.reserve(static_cast<size_t>(kTiles) * 1024 * 9);
    uint32_t colour = 12345;
    for (int i = 1; i <= kTiles; ++i) {
      set += "\"tile" + std::to_string(i) + "\",\"" + (i % 3 == 0 ? "NoGo" : "Grass") + "\",32,32\r\n";
      for (int p = 0; p < 1024; ++p) {
        colour = (colour * 1103515245u + 12345u) & 0xFFFFFFu;
        set += std::to_string(colour) + (p % 32 == 31 ? "\r\n" : ",");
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
    if (mw::OpenTileSet(r.g, path) != mw::kTrue || r.g.imlFloorTiles.Count() != kTiles) {
      state.SkipWithError("the tile set did not load");
      break;
    }
    benchmark::DoNotOptimize(r.g.imlFloorTiles.images.back().pixels.back());
  }
}
BENCHMARK(BM_ReadTileSet)->Name("read/tileset_1900_tiles")->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
