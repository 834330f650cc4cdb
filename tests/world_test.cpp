// The map and tile set readers and the floor drawn from them, on small files written per test.
#include "world/world.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own per test, holding the files the test writes; it becomes the program folder.
struct WorldTest : ::testing::Test {
  TestGame t;
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mw_world_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    t.plat.SetAppPath(dir.string());
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  // A tile set of `n` solid 32x32 tiles, tile i of colour `Colour(i)`, tags given.
  std::string Tiles(const std::vector<std::string>& tags) {
    std::string s = std::to_string(tags.size()) + "\r\n";
    for (size_t i = 0; i < tags.size(); ++i) {
      s += "\"tile" + std::to_string(i + 1) + "\",\"" + tags[i] + "\",32,32\r\n";
      for (int p = 0; p < 1024; ++p)
        s += std::to_string(Colour(static_cast<int>(i) + 1)) + (p % 32 == 31 ? "\r\n" : ",");
    }
    return s;
  }
  static uint32_t Colour(int i) { return 0x102030u * static_cast<uint32_t>(i) + 0x400000u; }
  int16_t Open(const std::string& mapName) { return mw::OpenMap(t.g, (dir / mapName).string()); }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> v;
    for (auto& b : t.Boxes()) v.push_back(b.text);
    return v;
  }
};

const char* kHeader = "0,3,2,0,\"t.til\",\"t.til\",\"\",\"\"";

TEST_F(WorldTest, ItemLayoutsReadTheSameGrid) {
  Write("t.til", Tiles({"Grass", "Path"}));
  const std::string layouts[] = {
      std::string(kHeader) + "\r\n1,2,1\r\n1,1,1\r\n",
      "0\r\n3\r\n2\r\n0\r\n\"t.til\"\r\n\"t.til\"\r\n\"\"\r\n\"\"\r\n1\r\n2\r\n1\r\n1\r\n1\r\n1\r\n",
      std::string(kHeader) + ",1,2,1,1,1,1",
      std::string(kHeader) + "\n1, 2 ,1\n1,\t1,1\n",  // bare LF line ends and blanks
  };
  for (const std::string& text : layouts) {
    SCOPED_TRACE(text);
    Write("m.map", text);
    ASSERT_EQ(Open("m.map"), mw::kTrue);
    EXPECT_TRUE(t.Boxes().empty());
    ASSERT_EQ(t.g.MapWidth, 3);
    ASSERT_EQ(t.g.MapHeight, 2);
    const int16_t want[2][3] = {{1, 2, 1}, {1, 1, 1}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(t.g.MapTiles(x, y), want[y][x]);
    // The extra column and row stay 0, whatever the file's last column and row hold.
    for (int y = 0; y <= 2; ++y) EXPECT_EQ(t.g.MapTiles(3, y), 0);
    for (int x = 0; x <= 3; ++x) EXPECT_EQ(t.g.MapTiles(x, 2), 0);
    EXPECT_THROW(t.g.MapTiles(4, 0), plat::Error);
  }
}

// The last cell may end the file with no separator after it: it is still a whole item, even when
// it is the file's only byte left after the header (one item in one byte).
TEST_F(WorldTest, TheLastCellMayEndTheFile) {
  Write("t.til", Tiles({"Grass", "Path"}));
  struct Case {
    const char* text;
    int16_t w, h;
    std::vector<int16_t> cells;
  };
  const Case cases[] = {
      {"0,1,1,0,\"t.til\",\"t.til\",\"\",\"\",2", 1, 1, {2}},
      {"0,1,1,0,\"t.til\",\"t.til\",\"\",\"\"\r\n2", 1, 1, {2}},
      {"0,2,1,0,\"t.til\",\"t.til\",\"\",\"\"\r\n1,2", 2, 1, {1, 2}},
      {"0,1,2,0,\"t.til\",\"t.til\",\"\",\"\"\r\n2\r\n1", 1, 2, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("m.map", c.text);
    ASSERT_EQ(Open("m.map"), mw::kTrue);
    EXPECT_TRUE(t.Boxes().empty()) << BoxTexts().front();
    ASSERT_EQ(t.g.MapWidth, c.w);
    ASSERT_EQ(t.g.MapHeight, c.h);
    for (int i = 0; i < c.w * c.h; ++i) EXPECT_EQ(t.g.MapTiles(i % c.w, i / c.w), c.cells[static_cast<size_t>(i)]);
  }
}

TEST_F(WorldTest, QuotedNameWithCommaIsOneItemAndTagsAreKept) {
  Write("a,b.til", Tiles({"Grass", "NoGo", "", "nogo"}));
  Write("m.map", "0,2,1,0,\"a,b.til\",\"a,b.til\",\"x\",\"y\"\r\n1,2\r\n");
  ASSERT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_TRUE(t.Boxes().empty());
  ASSERT_EQ(t.g.TileTags.Lo(), 0);
  ASSERT_EQ(t.g.TileTags.Hi(), 4);
  EXPECT_EQ(t.g.TileTags(0), "");
  EXPECT_EQ(t.g.TileTags(1), "Grass");
  EXPECT_EQ(t.g.TileTags(2), "NoGo");
  EXPECT_EQ(t.g.TileTags(3), "");
  EXPECT_EQ(t.g.TileTags(4), "nogo");
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 4);
  EXPECT_EQ(t.g.imlFloorTiles.imageWidth, 32);
}

TEST_F(WorldTest, MapFailuresShowTheMapBoxAndReturnFalse) {
  Write("t.til", Tiles({"Grass"}));
  struct Case {
    const char* name;
    std::string text;
    const char* description;
  };
  const Case cases[] = {
      {"cell of 40000", std::string(kHeader) + "\r\n1,40000,1\r\n1,1,1\r\n", "Overflow"},
      {"ends after the 7th cell of 3x3", "0,3,3,0,\"t.til\",\"t.til\",\"\",\"\"\r\n1,1,1\r\n1,1,1\r\n1\r\n",
       "Input past end of file"},
      {"huge size in a small file", "0,30000,30000,0,\"t.til\",\"t.til\",\"\",\"\"\r\n1\r\n", "Input past end of file"},
      // The error that reading the cells in order meets first, though the file cannot hold them.
      {"first cell of 40000 in a map the file cannot hold",
       "0,30000,30000,0,\"t.til\",\"t.til\",\"\",\"\"\r\n40000\r\n", "Overflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame fresh;
    fresh.plat.SetAppPath(dir.string());
    Write("m.map", c.text);
    EXPECT_EQ(mw::OpenMap(fresh.g, (dir / "m.map").string()), mw::kFalse);
    ASSERT_EQ(fresh.Boxes().size(), 1u);
    EXPECT_EQ(fresh.Boxes()[0].text, std::string("MMap.OpenMap Error\r\n") + c.description);
    EXPECT_EQ(fresh.Boxes()[0].title, plat::kProgramTitle);
  }
  EXPECT_EQ(Open("missing.map"), mw::kFalse);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"MMap.OpenMap Error\r\nFile not found"});
}

TEST_F(WorldTest, MissingTileSetTriesTheFallback) {
  Write("good.til", Tiles({"Grass"}));
  Write("m.map", "0,1,1,0,\"absent.til\",\"" + (dir / "good.til").string() + "\",\"\",\"\"\r\n1\r\n");
  EXPECT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"MMap.OpenTileSet Error\r\nFile not found"});
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 1);

  TestGame other;
  other.plat.SetAppPath(dir.string());
  Write("n.map", "0,1,1,0,\"absent.til\",\"also-absent.til\",\"\",\"\"\r\n1\r\n");
  EXPECT_EQ(mw::OpenMap(other.g, (dir / "n.map").string()), mw::kTrue);  // the map itself was read
  ASSERT_EQ(other.Boxes().size(), 2u);
  EXPECT_EQ(other.Boxes()[1].text, "MMap.OpenTileSet Error\r\nFile not found");
}

TEST_F(WorldTest, TileWhoseColoursEndEarlyGivesBothBoxesThenTheFallback) {
  std::string shortTile = "1\r\n\"a\",\"Grass\",32,32\r\n1,2,3\r\n";
  Write("short.til", shortTile);
  Write("good.til", Tiles({"Grass"}));
  Write("m.map", "0,1,1,0,\"short.til\",\"good.til\",\"\",\"\"\r\n1\r\n");
  ASSERT_EQ(::chdir(dir.c_str()), 0);  // a relative fallback resolves against the current directory
  EXPECT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"MMap.ReadBitmap Error\r\nInput past end of file",
                                                  "MMap.OpenTileSet Error\r\nPath/File access error"}));
  EXPECT_EQ(t.Boxes()[0].title, plat::kProgramTitle);
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 1);
  EXPECT_EQ(t.g.TileTags(1), "Grass");
}

// A row that ends in a comma holds one more, empty, cell, and so does a blank line: the grid
// reads on shifted by one, and the file's last cell is left unread.
TEST_F(WorldTest, EmptyFieldsAreCells) {
  Write("t.til", Tiles({"Grass", "Path"}));
  for (const char* cells : {"1,2,1,\r\n1,1,1\r\n", "1,2,1\r\n\r\n1,1,1\r\n", "1,2,1,,1,1,1"}) {
    SCOPED_TRACE(cells);
    Write("m.map", std::string(kHeader) + "\r\n" + cells);
    ASSERT_EQ(Open("m.map"), mw::kTrue);
    EXPECT_TRUE(t.Boxes().empty());
    const int16_t want[2][3] = {{1, 2, 1}, {0, 1, 1}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(t.g.MapTiles(x, y), want[y][x]) << x << "," << y;
  }
}

// The tag table is made anew, all empty, as soon as a set's count is read, even when the set
// cannot hold its tiles; the fallback's count makes it anew again.
TEST_F(WorldTest, TagTableIsMadeAnewOnceTheCountIsRead) {
  Write("cut.til", "5\r\n\"a\"");
  Write("good.til", Tiles({"Grass"}));
  t.g.TileTags.Make(0, 2);
  t.g.TileTags(1) = "old";
  EXPECT_EQ(mw::OpenTileSet(t.g, (dir / "cut.til").string()), mw::kFalse);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"MMap.OpenTileSet Error\r\nInput past end of file"});
  ASSERT_EQ(t.g.TileTags.Lo(), 0);
  ASSERT_EQ(t.g.TileTags.Hi(), 5);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(t.g.TileTags(i), "") << i;

  TestGame other;
  other.plat.SetAppPath(dir.string());
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  Write("m.map", "0,1,1,0,\"cut.til\",\"good.til\",\"\",\"\"\r\n1\r\n");
  EXPECT_EQ(mw::OpenMap(other.g, (dir / "m.map").string()), mw::kTrue);
  EXPECT_EQ(other.g.TileTags.Hi(), 1);
  EXPECT_EQ(other.g.TileTags(1), "Grass");
}

// A tile whose colours the file cannot hold reports what reading them in order meets first.
TEST_F(WorldTest, TileErrorsComeInReadingOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::string bitmapBox;
  };
  const Case cases[] = {
      {"first colour too large", "1\r\n\"a\",\"Grass\",32,32\r\n99999999999\r\n", "Overflow"},
      {"cut after a colour", "1\r\n\"a\",\"Grass\",32,32\r\n7,8\r\n", "Input past end of file"},
      {"a size the canvas refuses", "1\r\n\"a\",\"Grass\",20000,2\r\n7\r\n",
       "Picture box: a size of 300000.000000 x 30.000000 twips cannot be set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame fresh;
    Write("bad.til", c.text);
    EXPECT_EQ(mw::OpenTileSet(fresh.g, (dir / "bad.til").string()), mw::kFalse);
    ASSERT_EQ(fresh.Boxes().size(), 2u);
    EXPECT_EQ(fresh.Boxes()[0].text, "MMap.ReadBitmap Error\r\n" + c.bitmapBox);
    EXPECT_EQ(fresh.Boxes()[1].text, "MMap.OpenTileSet Error\r\nPath/File access error");
  }
}

// Tile set names written with "\\" are paths below the program's folder (the fallback below the
// current directory, which start-up makes the program's folder).
TEST_F(WorldTest, TileSetNamesWithBackslashesAreFolderPaths) {
  fs::create_directories(dir / "sub" / "deeper");
  std::ofstream(dir / "sub" / "Set.tiles", std::ios::binary) << Tiles({"Grass"});
  std::ofstream(dir / "sub" / "deeper" / "Two.tiles", std::ios::binary) << Tiles({"Grass", "NoGo"});
  Write("m.map", "0,1,1,0,\"sub\\Set.tiles\",\"absent.tiles\",\"\",\"\"\r\n1\r\n");
  ASSERT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_TRUE(t.Boxes().empty());
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 1);

  ASSERT_EQ(::chdir(dir.c_str()), 0);
  Write("m.map", "0,1,1,0,\"absent.tiles\",\"sub\\deeper\\Two.tiles\",\"\",\"\"\r\n1\r\n");
  ASSERT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"MMap.OpenTileSet Error\r\nFile not found"});
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 2);
}

// A set of 32767 tiles: every tile is read, then the 16-bit tile counter's step past 32767 raises
// "Overflow", so the set fails as a whole. Keys cost next to nothing: loading the set with a key
// on every tile takes about as long as with none.
TEST_F(WorldTest, TileCounterPast32767RaisesOverflowAndKeysAreFoundQuickly) {
  double seconds[2] = {0, 0};
  for (int keyed = 0; keyed <= 1; ++keyed) {
    SCOPED_TRACE(keyed ? "keyed" : "without keys");
    std::string set = "32767\r\n";
    for (int i = 1; i <= 32767; ++i)
      set += "\"" + (keyed ? "k" + std::to_string(i) : std::string()) + "\",\"Grass\",1,1\r\n255\r\n";
    Write("many.til", set);
    TestGame fresh;
    const std::clock_t start = std::clock();
    EXPECT_EQ(mw::OpenTileSet(fresh.g, (dir / "many.til").string()), mw::kFalse);
    seconds[keyed] = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    ASSERT_EQ(fresh.Boxes().size(), 1u);
    EXPECT_EQ(fresh.Boxes()[0].text, "MMap.OpenTileSet Error\r\nOverflow");
    EXPECT_EQ(fresh.g.imlFloorTiles.Count(), 32767);
    EXPECT_EQ(fresh.g.TileTags(32767), "Grass");
  }
  EXPECT_LT(seconds[1], 3 * seconds[0] + 0.05) << "keyed " << seconds[1] << " s, without keys " << seconds[0] << " s";
}

TEST_F(WorldTest, EmptyTileSetAndCanvasPixelOrder) {
  Write("none.til", "0\r\n");
  EXPECT_EQ(mw::OpenTileSet(t.g, (dir / "none.til").string()), mw::kTrue);
  EXPECT_EQ(t.g.imlFloorTiles.Count(), 0);
  EXPECT_EQ(t.g.TileTags.Hi(), 0);

  // Pixel (x, y) takes colour item y * W + x of its tile.
  Write("two.til", "1\r\n\"k\",\"Grass\",2,2\r\n255,65280\r\n16711680,16777215\r\n");
  int16_t w = 0, h = 0;
  ASSERT_EQ(mw::OpenTileSet(t.g, (dir / "two.til").string()), mw::kTrue);
  const plat::Picture& p = t.g.imlFloorTiles.images.at(0);
  ASSERT_EQ(p.width, 2);
  EXPECT_EQ(p.pixels, (std::vector<uint32_t>{255, 65280, 16711680, 16777215}));
  (void)w, (void)h;
}

// Which strip cell a floor cell shows, by comparing the 32x32 blocks pixel for pixel.
int StripCellAt(const mw::Game& g, int c, int r) {
  for (int k = 0; k < 20; ++k) {
    bool same = true;
    for (int y = 0; y < 32 && same; ++y)
      for (int x = 0; x < 32 && same; ++x)
        same = g.FloorBuffer->At(c * 32 + x, r * 32 + y) == g.TileStrip->At(k * 32 + x, y);
    if (same) return k;
  }
  return -1;
}

struct FloorTest : WorldTest {
  // A w x h map whose cell (x, y) holds tile 1 + (x + y) % 5, on a set of five tiles.
  void MakeMap(int w, int h) {
    Write("t.til", Tiles({"A", "B", "C", "D", "E"}));
    std::string s = "0," + std::to_string(w) + "," + std::to_string(h) + ",0,\"t.til\",\"t.til\",\"\",\"\"\r\n";
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) s += std::to_string(1 + (x + y) % 5) + (x == w - 1 ? "\r\n" : ",");
    Write("m.map", s);
    ASSERT_EQ(Open("m.map"), mw::kTrue);
    mw::FillTileBuffer(t.g);
  }
  int Want(int x, int y) const {
    return (x >= 0 && y >= 0 && x < t.g.MapWidth && y < t.g.MapHeight) ? 1 + (x + y) % 5 : 0;
  }
  void Check(int x0, int y0) {
    mw::FillFloorBuffer(t.g, x0, y0);
    for (int c = 0; c < 20; ++c)
      for (int r = 0; r < 15; ++r) ASSERT_EQ(StripCellAt(t.g, c, r), Want(x0 + c, y0 + r)) << c << "," << r;
  }
};

TEST_F(FloorTest, StripHoldsTilesAndCellZeroStaysClear) {
  MakeMap(40, 30);
  EXPECT_EQ(t.g.TileStrip->At(96 + 5, 7), plat::ToPixel(Colour(3)));
  for (int x = 0; x < 32; ++x) EXPECT_EQ(t.g.TileStrip->At(x, x), 0);
}

TEST_F(FloorTest, ScreensOfALargeMap) {
  MakeMap(40, 30);
  Check(0, 0);
  Check(20, 15);
  Check(0, -1);  // the inventory's slide-out: row -1 shows cell 0, then map rows 0..13
}

TEST_F(FloorTest, ScreenPastTheMapEdgeShowsCellZero) {
  MakeMap(30, 20);
  Check(20, 15);  // map cells 20..29 x 15..19, cell 0 in screen columns 10..19 and rows 5..14
}

TEST_F(FloorTest, CellsWithoutATileShowCellZero) {
  Write("t.til", Tiles({"A", "B"}));
  Write("m.map", "0,3,1,0,\"t.til\",\"t.til\",\"\",\"\"\r\n0,3,-2\r\n");
  ASSERT_EQ(Open("m.map"), mw::kTrue);
  mw::FillTileBuffer(t.g);
  mw::FillFloorBuffer(t.g, 0, 0);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(StripCellAt(t.g, c, 0), 0);

  Write("none.til", "0\r\n");  // an empty set: every cell shows cell 0
  ASSERT_EQ(mw::OpenTileSet(t.g, (dir / "none.til").string()), mw::kTrue);
  mw::FillFloorBuffer(t.g, 0, 0);
  for (int c = 0; c < 20; ++c)
    for (int r = 0; r < 15; ++r) ASSERT_EQ(StripCellAt(t.g, c, r), 0);
}

// A set of more than 19 tiles: the strip holds tiles 1..19; a cell of tile 20 or 21 shows cell 0
// (not a copy from past the strip's end), and every tile keeps its tag.
TEST_F(FloorTest, TilesPastTheStripShowCellZeroAndKeepTheirTags) {
  std::vector<std::string> tags;
  for (int i = 1; i <= 21; ++i) tags.push_back("T" + std::to_string(i));
  Write("t.til", Tiles(tags));
  Write("m.map", "0,4,1,0,\"t.til\",\"t.til\",\"\",\"\"\r\n1,19,20,21\r\n");
  ASSERT_EQ(Open("m.map"), mw::kTrue);
  EXPECT_TRUE(t.Boxes().empty()) << BoxTexts().front();
  EXPECT_EQ(t.g.TileTags(20), "T20");
  EXPECT_EQ(t.g.TileTags(21), "T21");
  mw::FillTileBuffer(t.g);
  EXPECT_EQ(t.g.TileStrip->At(19 * 32 + 31, 31), plat::ToPixel(Colour(19)));  // the strip's last cell
  mw::FillFloorBuffer(t.g, 0, 0);
  // Each floor cell holds the strip cell it should, pixel for pixel (the test's colours repeat in
  // 16 bits every 16 tiles, so the cells are compared where they are, not searched for).
  const int want[] = {1, 19, 0, 0};
  for (int c = 0; c < 4; ++c)
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(t.g.FloorBuffer->At(c * 32 + x, y), t.g.TileStrip->At(want[c] * 32 + x, y)) << "column " << c;
  EXPECT_EQ(t.g.FloorBuffer->At(2 * 32, 0), 0);
}

TEST_F(FloorTest, CornerOutside16BitsEndsThroughItsBox) {
  MakeMap(40, 30);
  EXPECT_EQ(t.Call([&] { mw::FillFloorBuffer(t.g, 32760, 0); }), 1);
  ASSERT_FALSE(t.Boxes().empty());
  EXPECT_EQ(t.Boxes().back().title, "FillFloorBuffer ERROR");
  EXPECT_EQ(t.Boxes().back().text, "Overflow");
}

}  // namespace
