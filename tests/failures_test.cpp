// The failure table: every message box the game can show, each made by a real fault (a missing,
// cut or corrupt file of each kind in a copy of the data folder, files written by sox and
// ImageMagick, a sound device that refuses to play, or a surface sabotaged in play), with the
// box's title and text exactly and what the program does after it: go on, or close with status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

using mwtest::Slurp;
using mwtest::Write;

// ---- The run ------------------------------------------------------------------------------------

// A box as shown, with the frame count when it came.
struct Shown {
  std::string title, text;
  uint32_t frame;
};

// The headless window with the hooks the faults need: a pump hook, a primary surface that cannot
// be made, a sound device of the test's own, and the frame count noted at each box.
class FaultPlatform : public plat::HeadlessPlatform {
 public:
  std::function<void()> onPump;
  bool primaryFails = false;
  const mw::Game* game = nullptr;
  std::vector<Shown> shown;

  void PumpMessages() override {
    if (onPump) onPump();
    HeadlessPlatform::PumpMessages();
  }
  std::unique_ptr<plat::Surface> CreatePrimary() override {
    if (primaryFails) plat::Fail("CreateSurface: the display refused the 640x480 primary surface");
    return HeadlessPlatform::CreatePrimary();
  }
  void UseSoundDevice(std::unique_ptr<plat::SoundDevice> device) { sound_ = std::move(device); }

 protected:
  void ShowBox(const plat::MessageBoxRecord& box, plat::BoxIcon icon) override {
    shown.push_back({box.title, box.text, game != nullptr ? game->FrameCount : 0});
    HeadlessPlatform::ShowBox(box, icon);
  }
};

struct GameRun {
  FaultPlatform plat;
  mw::Game g{plat};
};

// A sound buffer that keeps its bytes; the ones made after the device's allowance refuse to play.
class RefusingBuffer final : public plat::SoundBuffer {
 public:
  RefusingBuffer(const plat::WaveFormat& f, uint32_t bytes, bool refuses)
      : format_(f), bytes_(bytes), refuses_(refuses) {}
  void Lock(uint32_t offset, uint32_t bytes, uint8_t*& r1, uint32_t& l1, uint8_t*& r2, uint32_t& l2) override {
    r1 = bytes_.data() + offset, l1 = bytes, r2 = nullptr, l2 = 0;
  }
  void Unlock() override {}
  void Play(bool) override {
    if (refuses_) plat::Fail("Play: the device has no free channel");
  }
  void Stop() override {}
  bool Playing() const override { return false; }
  const std::vector<uint8_t>& Bytes() const override { return bytes_; }
  const plat::WaveFormat& Format() const override { return format_; }

 private:
  plat::WaveFormat format_;
  std::vector<uint8_t> bytes_;
  bool refuses_;
};

// A silent device whose buffers play `plays` times, then refuse.
class RefusingDevice final : public plat::SoundDevice {
 public:
  explicit RefusingDevice(int plays) : plays_(plays) {}
  std::unique_ptr<plat::SoundBuffer> CreateSoundBuffer(const plat::WaveFormat& f, uint32_t bytes) override {
    return std::make_unique<RefusingBuffer>(f, bytes, plays_-- <= 0);
  }
  bool Silent() const override { return true; }

 private:
  int plays_;
};

// Runs `f` once, at the first pump after frame `frame` of play has begun.
void InPlay(GameRun& r, std::function<void(mw::Game&)> f, uint32_t frame = 1) {
  r.plat.onPump = [&r, f, frame, done = false]() mutable {
    if (done || r.g.GameMode != mw::kModePlaying || r.g.FrameCount < frame) return;
    done = true;
    f(r.g);
  };
}

// Wraps the key-down handler: `f` runs before the game's own handler for `key`, once.
void OnKeyDown(GameRun& r, int16_t key, std::function<void(mw::Game&)> f) {
  r.plat.events.keyDown = [&r, key, f, inner = r.plat.events.keyDown, done = false](int16_t k, int16_t s) mutable {
    if (k == key && !done) {
      done = true;
      f(r.g);
    }
    inner(k, s);
  };
}

// A surface of `w` x `h` in place of `slot` (the one it replaces is released).
void Replace(std::unique_ptr<plat::Surface>& slot, int w, int h) { slot = std::make_unique<plat::Surface>(w, h); }

// Takes the surface's device context and never gives it back.
void Hold(plat::Surface& s) { plat::GetDC(s); }

// ---- The data folder ----------------------------------------------------------------------------

fs::path Built(const std::string& name) { return fs::path(MW_DATA_DIR) / name; }

// Runs a shell command of the test (sox, ImageMagick); fails the test when it does not succeed.
void Tool(const std::string& command) { ASSERT_EQ(std::system((command + " 2>&1").c_str()), 0) << command; }

// The map beside the game with its tile set item (the 5th) naming `tileSet` instead.
std::string MapNaming(const std::string& tileSet) {
  std::string map = Slurp(Built("DemoMap.map"));
  const std::string name = "\"MossWarden.tiles\"";
  map.replace(map.find(name), name.size(), "\"" + tileSet + "\"");
  return map;
}

// One tile of a tile set file: key, tag, size, every pixel one colour.
std::string Tile(const std::string& key, const std::string& tag, int w, int h, int64_t colour = 4168023) {
  std::string t = "\"" + key + "\",\"" + tag + "\"," + std::to_string(w) + "," + std::to_string(h) + "\r\n";
  for (int i = 0; i < w * h; ++i) t += std::to_string(colour) + (i + 1 < w * h ? "," : "\r\n");
  return t;
}

constexpr int kGrass = 1, kWall = 2;  // the tiles of the small worlds: walkable, and "NoGo"

// A world of its own in the data folder: a map of `w` x `h` cells, cell (x, y) = cell(x, y), and
// the two-tile set it names.
void SmallWorld(const fs::path& dir, int w, int h, const std::function<int(int, int)>& cell) {
  std::string map = "0\r\n" + std::to_string(w) + "\r\n" + std::to_string(h) +
                    "\r\n0\r\n\"Small.tiles\"\r\n\"Small.tiles\"\r\n\"\"\r\n\"\"\r\n";
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) map += std::to_string(cell(x, y)) + (x + 1 < w ? "," : "\r\n");
  }
  Write(dir / "DemoMap.map", map);
  Write(dir / "Small.tiles", "2\r\n" + Tile("grass", "Grass", 32, 32) + Tile("wall", "NoGo", 32, 32, 8421504));
}

// A tile set file "Bad.tiles" holding `body`, named by the map, the good set as its fallback.
void BadTileSet(const fs::path& dir, const std::string& body) {
  Write(dir / "DemoMap.map", MapNaming("Bad.tiles"));
  Write(dir / "Bad.tiles", body);
}

// Title.bmp converted by ImageMagick with `options`.
void Title(const fs::path& dir, const std::string& options) {
  Tool("convert '" + Built("Title.bmp").string() + "' " + options + ":'" + (dir / "Title.bmp").string() + "'");
}

// button.wav remade by sox from the built one with `options` for its output.
void Button(const fs::path& dir, const std::string& options) {
  Tool("sox '" + Built("Sounds/button.wav").string() + "' " + options + " '" + (dir / "Sounds/button.wav").string() +
       "'");
}

// `v` as `bytes` little-endian bytes.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

// A MIDI file of one track holding `events`, 96 ticks a quarter note.
std::string Midi(const std::string& events) {
  auto be = [](uint32_t v, int n) {
    std::string b;
    for (int i = n - 1; i >= 0; --i) b += static_cast<char>(v >> (8 * i) & 0xFF);
    return b;
  };
  return "MThd" + be(6, 4) + be(0, 2) + be(1, 2) + be(96, 2) + "MTrk" + be(static_cast<uint32_t>(events.size()), 4) +
         events;
}

// A canonical mono PCM WAV file of `rate` Hz and `bits` bits holding `samples`.
std::string RawWav(uint32_t rate, uint16_t bits, const std::string& samples) {
  const uint32_t align = bits / 8;
  return "RIFF" + Le(36 + static_cast<uint32_t>(samples.size()), 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(1, 2) +
         Le(rate, 4) + Le(rate * align, 4) + Le(align, 2) + Le(bits, 2) + "data" +
         Le(static_cast<uint32_t>(samples.size()), 4) + samples;
}

// The first `bytes` bytes of the built file `name` as the data folder's.
void Cut(const fs::path& dir, const std::string& name, size_t bytes) {
  Write(dir / name, Slurp(Built(name)).substr(0, bytes));
}

// ---- The table ----------------------------------------------------------------------------------

enum class Then { GoesOn, Closes };

struct Case {
  const char* name;
  std::function<void(const fs::path& dir)> fault;          // files changed in the data folder
  std::function<void(GameRun&)> sabotage;                  // hooks set before the run
  std::vector<std::pair<std::string, std::string>> boxes;  // title, text; {dir} = the data folder
  Then then;
  const char* script = nullptr;  // default: start, play a second, Q
  bool repeats = false;          // the fault comes back: the boxes may repeat as a whole
  bool audio = false;            // on SDL's dummy audio driver (the mixer), not the silent device
  int teardowns = 1;             // 0 when the load step fails: it has no handler and no teardown
};

constexpr const char* kPlay = "300 click 150 410\n+1000 down Q\n+50 up Q\n";
constexpr const char* kTitleOnly = "300 down Q\n+50 up Q\n";
constexpr const char* kInventory =
    "300 click 150 410\n+100 down I\n+60 up I\n+1300 down Right\n+150 up Right\n+300 down Esc\n+50 up Esc\n"
    "+1000 down Q\n+50 up Q\n";
constexpr const char* kWalkLeft = "300 click 150 410\n+100 down Left\n+4000 up Left\n+100 down Q\n+50 up Q\n";
constexpr const char* kHelp = "300 click 150 410\n+300 down F1\n+300 up F1\n+300 down Q\n+50 up Q\n";
constexpr const char* kSwing = "300 click 150 410\n+300 down A\n+100 up A\n+300 down Q\n+50 up Q\n";
constexpr const char* kLong = "300 click 150 410\n+20000 down Q\n+50 up Q\n";

const std::string kTitle = plat::kProgramTitle;
const std::string kLoop = "tmrMain_Timer ERROR";
const std::string kWav = "LoadWAVIntoDSB ERROR";
const std::string kNoMapThenLoop = "BugSection= 0\r\nSubscript out of range";

// Two boxes of the game cannot be brought up by any fault, so they have no row. "ShowStatBox
// ERROR": the stat box draws on WorkSurface right after the same frame has copied the floor, the
// people and the hero onto it, with no pump between; its pens, brushes and text cannot fail on a
// surface that takes those copies, and its 16-bit sums (GuyX + 8, GuyY + 6) overflow only where
// the hero's copy (GuyX + 32) has overflowed first, under marker 4. The game loop's marker 7: its
// commit walks the people the people phase (marker 3) has just walked, and every handler its
// pumps run has a box of its own. No section runs under marker 5.
std::vector<Case> Cases() {
  return {
      // ---- The map file ----
      {"map missing",
       [](auto& d) { fs::remove(d / "DemoMap.map"); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nFile not found"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map is a folder",
       [](auto& d) { fs::remove(d / "DemoMap.map"), fs::create_directory(d / "DemoMap.map"); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nPath/File access error"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map is a FIFO",
       [](auto& d) { fs::remove(d / "DemoMap.map"), ::mkfifo((d / "DemoMap.map").c_str(), 0600); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nPath/File access error"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map cut in its header",
       [](auto& d) { Cut(d, "DemoMap.map", 12); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nInput past end of file"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map cut in its cells",
       [](auto& d) { Cut(d, "DemoMap.map", 2000); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nInput past end of file"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map cell of 40000",
       [](auto& d) { SmallWorld(d, 20, 15, [](int, int) { return 40000; }); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nOverflow"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map declaring 30000 x 30000 cells",
       [](auto& d) { Write(d / "DemoMap.map", "0,30000,30000,0,\"MossWarden.tiles\",\"\",\"\",\"\",1,1,1\r\n"); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nInput past end of file"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map of 33 MiB",
       [](auto& d) { fs::resize_file(d / "DemoMap.map", 33 << 20); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nOut of memory"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map of negative width",
       [](auto& d) { Write(d / "DemoMap.map", "0,-3,2,0,\"MossWarden.tiles\",\"\",\"\",\"\",1,1,1\r\n"); },
       nullptr,
       {{kTitle, "MMap.OpenMap Error\r\nSubscript out of range"}, {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"map not fenced on the left",
       [](auto& d) { SmallWorld(d, 20, 15, [](int, int) { return kGrass; }); },
       nullptr,
       {{kLoop, "BugSection= 0\r\nSubscript out of range"}},
       Then::Closes,
       kWalkLeft},
      {"map with no free block for the people",
       [](auto& d) { SmallWorld(d, 20, 15, [](int x, int y) { return x == 6 && y == 5 ? kGrass : kWall; }); },
       nullptr,
       {{kTitle, "MMap.GetPeople Error\r\nNo free 2x2 block for person 1 in columns 3..16, rows 3..11"}},
       Then::GoesOn},
      {"map whose people walk onto a tile the set does not have",
       [](auto& d) {
         SmallWorld(d, 20, 15, [](int x, int y) {
           if (x == 0 || y == 0 || x == 19 || y == 14) return kWall;
           return x == 2 ? 99 : kGrass;  // tile 99: the set has two
         });
       },
       nullptr,
       {{kTitle, "MMap.MovePeople Error \r\nSubscript out of range"}},
       Then::GoesOn,
       kLong,
       true},

      // ---- The tile set file ----
      {"tile set missing, fallback too",
       [](auto& d) { fs::remove(d / "MossWarden.tiles"); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nFile not found"},
        {kTitle, "MMap.OpenTileSet Error\r\nFile not found"},
        {kTitle, "MMap.GetPeople Error\r\nSubscript out of range"},
        {kLoop, kNoMapThenLoop}},
       Then::Closes},
      {"tile set missing, fallback loads",
       [](auto& d) { Write(d / "DemoMap.map", MapNaming("Nothere.tiles")); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nFile not found"}},
       Then::GoesOn},
      {"tile set cut in a tile's colours",
       [](auto& d) { BadTileSet(d, "1\r\n" + Tile("a", "Grass", 32, 32).substr(0, 900)); },
       nullptr,
       {{kTitle, "MMap.ReadBitmap Error\r\nInput past end of file"},
        {kTitle, "MMap.OpenTileSet Error\r\nPath/File access error"}},
       Then::GoesOn},
      {"tile set declaring 30000 tiles",
       [](auto& d) { BadTileSet(d, "30000\r\n" + Tile("a", "Grass", 32, 32)); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nInput past end of file"}},
       Then::GoesOn},
      {"tile set count of 40000",
       [](auto& d) { BadTileSet(d, "40000\r\n"); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nOverflow"}},
       Then::GoesOn},
      {"tile declaring 16000 x 16000 pixels",
       [](auto& d) { BadTileSet(d, "1\r\n\"a\",\"Grass\",16000,16000\r\n1,2,3\r\n"); },
       nullptr,
       {{kTitle, "MMap.ReadBitmap Error\r\nInput past end of file"},
        {kTitle, "MMap.OpenTileSet Error\r\nPath/File access error"}},
       Then::GoesOn},
      {"tile of negative width",
       [](auto& d) { BadTileSet(d, "1\r\n" + Tile("a", "Grass", -32, 32)); },
       nullptr,
       {{kTitle, "MMap.ReadBitmap Error\r\na tile of -32x32 pixels cannot be painted"},
        {kTitle, "MMap.OpenTileSet Error\r\nPath/File access error"}},
       Then::GoesOn},
      {"tile colour too large",
       [](auto& d) { BadTileSet(d, "1\r\n\"a\",\"Grass\",1,1\r\n99999999999\r\n"); },
       nullptr,
       {{kTitle, "MMap.ReadBitmap Error\r\nOverflow"}, {kTitle, "MMap.OpenTileSet Error\r\nPath/File access error"}},
       Then::GoesOn},
      {"tile of another size",
       [](auto& d) { BadTileSet(d, "2\r\n" + Tile("a", "Grass", 32, 32) + Tile("b", "NoGo", 16, 16)); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nImageList.Add: a 16x16 picture in a list of 32x32 pictures"}},
       Then::GoesOn},
      {"two tiles of one key",
       [](auto& d) { BadTileSet(d, "2\r\n" + Tile("a", "Grass", 32, 32) + Tile("a", "NoGo", 32, 32)); },
       nullptr,
       {{kTitle, "MMap.OpenTileSet Error\r\nImageList.Add: the key a is already in the list"}},
       Then::GoesOn},

      // ---- The title picture ----
      {"title missing",
       [](auto& d) { fs::remove(d / "Title.bmp"); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp: file not found"}},
       Then::Closes,
       kTitleOnly},
      // A FIFO or a device in a file's place would never end its read: refused by the opened file.
      {"title is a FIFO",
       [](auto& d) { fs::remove(d / "Title.bmp"), ::mkfifo((d / "Title.bmp").c_str(), 0600); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp cannot be read: it is not a regular file"}},
       Then::Closes,
       kTitleOnly},
      {"title is a device",
       [](auto& d) { fs::remove(d / "Title.bmp"), fs::create_symlink("/dev/zero", d / "Title.bmp"); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp cannot be read: it is not a regular file"}},
       Then::Closes,
       kTitleOnly},
      {"title is a folder",
       [](auto& d) { fs::remove(d / "Title.bmp"), fs::create_directory(d / "Title.bmp"); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp cannot be read: it is a folder"}},
       Then::Closes,
       kTitleOnly},
      {"title of 66 MiB",
       [](auto& d) { fs::resize_file(d / "Title.bmp", 66 << 20); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp cannot be read: it is larger than 68157440 bytes"}},
       Then::Closes,
       kTitleOnly},
      {"title not a bitmap",
       [](auto& d) { Write(d / "Title.bmp", "this is not a picture\n"); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is not a bitmap that can be read ({sdl})"}},
       Then::Closes,
       kTitleOnly},
      {"title empty",
       [](auto& d) { Cut(d, "Title.bmp", 0); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is not a bitmap that can be read ({sdl})"}},
       Then::Closes,
       kTitleOnly},
      {"title cut in its file header",
       [](auto& d) { Cut(d, "Title.bmp", 10); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is not a bitmap that can be read ({sdl})"}},
       Then::Closes,
       kTitleOnly},
      {"title cut in its picture header",
       [](auto& d) { Cut(d, "Title.bmp", 30); },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is cut off in its header"}},
       Then::Closes,
       kTitleOnly},
      {"title: an OS/2 header declaring 65532 x 65534, cut",
       [](auto& d) {
         // File header (size, reserved, pixel offset), then an OS/2 header cut in its bit count.
         Write(d / "Title.bmp", "BM" + Le(381, 4) + Le(0, 4) + Le(26, 4) + Le(12, 4) + Le(65532, 2) + Le(65534, 2) +
                                    Le(1, 2) + Le(24, 1));
       },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is cut off in its header"}},
       Then::Closes,
       kTitleOnly},
      {"title declaring 20000 x 20000 pixels",
       [](auto& d) {
         std::string bmp = Slurp(Built("Title.bmp"));
         bmp.replace(18, 4, Le(20000, 4)), bmp.replace(22, 4, Le(20000, 4));  // width, height
         Write(d / "Title.bmp", bmp);
       },
       nullptr,
       {{"ShowTitle Test Error",
         "LoadImage: {dir}/Title.bmp: a 20000x20000 picture is too large (at most 16384 pixels a side and 16777216 in "
         "all)"}},
       Then::Closes,
       kTitleOnly},
      {"title cut after its headers",
       [](auto& d) { Cut(d, "Title.bmp", 54); },
       nullptr,
       {{"ShowTitle Test Error",
         "LoadImage: {dir}/Title.bmp is cut off: its pixels need 921600 bytes, the file holds 0"}},
       Then::Closes,
       kTitleOnly},
      {"title cut in its pixels",
       [](auto& d) { Cut(d, "Title.bmp", 54 + 460800); },
       nullptr,
       {{"ShowTitle Test Error",
         "LoadImage: {dir}/Title.bmp is cut off: its pixels need 921600 bytes, the file holds 460800"}},
       Then::Closes,
       kTitleOnly},
      {"title of 320 x 240",
       [](auto& d) { Title(d, "-resize 320x240 BMP3"); },
       nullptr,
       {{"ShowTitle Test Error", "BltFast: source rectangle (0,0)-(640,480) leaves the 320x240 source"}},
       Then::Closes,
       kTitleOnly},
      {"title 1-bit by ImageMagick, cut",
       [](auto& d) { Title(d, "-monochrome BMP3"), Write(d / "Title.bmp", Slurp(d / "Title.bmp").substr(0, 20000)); },
       nullptr,
       {{"ShowTitle Test Error",
         "LoadImage: {dir}/Title.bmp is cut off: its pixels need 38400 bytes, the file holds 19938"}},
       Then::Closes,
       kTitleOnly},
      {"title 8-bit RLE by ImageMagick, cut",
       [](auto& d) {
         Title(d, "-type Palette -colors 256 -compress RLE BMP3"),
             Write(d / "Title.bmp", Slurp(d / "Title.bmp").substr(0, 5000));
       },
       nullptr,
       {{"ShowTitle Test Error", "LoadImage: {dir}/Title.bmp is not a bitmap that can be read ({sdl})"}},
       Then::Closes,
       kTitleOnly},
      // Pictures of every depth ImageMagick writes load, whatever their format.
      {"title 1-bit by ImageMagick", [](auto& d) { Title(d, "-monochrome BMP3"); }, nullptr, {}, Then::GoesOn},
      {"title 4-bit by ImageMagick",
       [](auto& d) { Title(d, "-type Palette -colors 16 -compress None BMP3"); },
       nullptr,
       {},
       Then::GoesOn},
      {"title 8-bit by ImageMagick",
       [](auto& d) { Title(d, "-type Palette -colors 256 -compress None BMP3"); },
       nullptr,
       {},
       Then::GoesOn},
      {"title 8-bit RLE by ImageMagick",
       [](auto& d) { Title(d, "-type Palette -colors 256 -compress RLE BMP3"); },
       nullptr,
       {},
       Then::GoesOn},
      {"title 16-bit by ImageMagick",
       [](auto& d) { Title(d, "-type TrueColor -define bmp:subtype=RGB565 BMP"); },
       nullptr,
       {},
       Then::GoesOn},
      {"title 32-bit with alpha by ImageMagick",
       [](auto& d) { Title(d, "-alpha set BMP"); },
       nullptr,
       {},
       Then::GoesOn},
      {"title OS/2 by ImageMagick", [](auto& d) { Title(d, "-type TrueColor BMP2"); }, nullptr, {}, Then::GoesOn},

      // ---- Sound effects (the title's button sound; the others fail the same way) ----
      {"sound missing",
       [](auto& d) { fs::remove(d / "Sounds/button.wav"); },
       nullptr,
       {{kWav, "File not found"}},
       Then::GoesOn},
      {"sound of 33 MiB",
       [](auto& d) { fs::resize_file(d / "Sounds/button.wav", 33 << 20); },
       nullptr,
       {{kWav, "Out of memory"}},
       Then::GoesOn},
      {"sound is a folder",
       [](auto& d) { fs::remove(d / "Sounds/button.wav"), fs::create_directory(d / "Sounds/button.wav"); },
       nullptr,
       {{kWav, "Path/File access error"}},
       Then::GoesOn},
      {"sound empty",
       [](auto& d) { Cut(d, "Sounds/button.wav", 0); },
       nullptr,
       {{kWav, "no fmt chunk in the file"}},
       Then::GoesOn},
      {"sound cut before its format",
       [](auto& d) { Cut(d, "Sounds/button.wav", 14); },
       nullptr,
       {{kWav, "no fmt chunk in the file"}},
       Then::GoesOn},
      {"sound cut in its format",
       [](auto& d) { Cut(d, "Sounds/button.wav", 30); },
       nullptr,
       {{kWav, "the format chunk is cut off"}},
       Then::GoesOn},
      {"sound cut before its data",
       [](auto& d) { Cut(d, "Sounds/button.wav", 38); },
       nullptr,
       {{kWav, "no data chunk in the file"}},
       Then::GoesOn},
      {"sound cut in its data",
       [](auto& d) { Cut(d, "Sounds/button.wav", 1000); },
       nullptr,
       {{kWav, "the data chunk declares 3970 bytes, the file holds 956"}},
       Then::GoesOn},
      {"sound IMA ADPCM by sox",
       [](auto& d) { Button(d, "-e ima-adpcm"); },
       nullptr,
       {{kWav, "CreateSoundBuffer: format tag 17 is not PCM or float"}},
       Then::GoesOn},
      {"sound 6 channels by sox",
       [](auto& d) { Button(d, "-c 6"); },
       nullptr,
       {{kWav, "CreateSoundBuffer: 6 channels (only 1 or 2 are played)"}},
       Then::GoesOn},
      // What editors write plays on the mixer: float, 24 and 32 bits (sox writes these extensible).
      {"sound 32-bit float by sox plays on the mixer",
       [](auto& d) { Button(d, "-e floating-point -b 32"); },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound 24-bit stereo by sox plays on the mixer",
       [](auto& d) { Button(d, "-b 24 -c 2 -r 96000"); },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound 32-bit by sox plays on the mixer",
       [](auto& d) { Button(d, "-b 32 -r 8000"); },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound 8-bit stereo at 48 kHz by sox plays on the mixer",
       [](auto& d) { Button(d, "-b 8 -c 2 -r 48000"); },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound holding one byte of a 16-bit frame plays as silence",
       [](auto& d) {
         std::string wav = Slurp(Built("Sounds/button.wav")).substr(0, 45);
         wav.replace(40, 4, Le(1, 4));  // the data size: one byte
         Write(d / "Sounds/button.wav", wav);
       },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound at 384 kHz, shorter than one frame of the mixer, plays as silence",
       [](auto& d) {
         std::string wav = Slurp(Built("Sounds/button.wav")).substr(0, 52);
         wav.replace(24, 4, Le(384000, 4));  // the sample rate
         wav.replace(40, 4, Le(8, 4));       // the data size: 4 frames
         Write(d / "Sounds/button.wav", wav);
       },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      // Rates and lengths whose conversion would grow past what memory holds.
      {"sound 8-bit at 1 Hz",
       [](auto& d) { Write(d / "Sounds/button.wav", RawWav(1, 8, std::string(5000, '\x80'))); },
       nullptr,
       {{kWav, "CreateSoundBuffer: a sample rate of 1 Hz (only 1000 to 384000 Hz are played)"}},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound 16-bit at 100 Hz of 1 MB",
       [](auto& d) { Write(d / "Sounds/button.wav", RawWav(100, 16, std::string(1 << 20, '\0'))); },
       nullptr,
       {{kWav, "CreateSoundBuffer: a sample rate of 100 Hz (only 1000 to 384000 Hz are played)"}},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound at 4 MHz",
       [](auto& d) { Write(d / "Sounds/button.wav", RawWav(4000000, 16, std::string(40, '\0'))); },
       nullptr,
       {{kWav, "CreateSoundBuffer: a sample rate of 4000000 Hz (only 1000 to 384000 Hz are played)"}},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"sound of 301 seconds at 1 kHz",
       [](auto& d) { Write(d / "Sounds/button.wav", RawWav(1000, 8, std::string(301000, '\x80'))); },
       nullptr,
       {{kWav, "CreateSoundBuffer: 301 seconds of sound (at most 300 are played)"}},
       Then::GoesOn,
       nullptr,
       false,
       true},

      // ---- The tune and the folder ----
      {"tune missing: the game plays on without it",
       [](auto& d) { fs::remove(d / "IncunE.mid"); },
       nullptr,
       {},
       Then::GoesOn},
      {"tune not a MIDI file", [](auto& d) { Write(d / "IncunE.mid", "RIFF nonsense"); }, nullptr, {}, Then::GoesOn},
      // A tune that ends as it starts must not restart without end (the run would never end).
      {"tune holding only its end",
       [](auto& d) { Write(d / "IncunE.mid", Midi(std::string("\x00\xFF\x2F\x00", 4))); },
       nullptr,
       {},
       Then::GoesOn},
      {"tune holding only its end, on the mixer",
       [](auto& d) { Write(d / "IncunE.mid", Midi(std::string("\x00\xFF\x2F\x00", 4))); },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"tune of 20,000 notes at its start, on the mixer",
       [](auto& d) {
         std::string events = {0x00, char(0x90), 60, 100};
         for (int i = 1; i < 20000; ++i) events += {0x00, char(20 + i % 90), 100};
         events += {0x60, char(0x80), 60, 0, 0x00, char(0xFF), 0x2F, 0x00};
         Write(d / "IncunE.mid", Midi(events));
       },
       nullptr,
       {},
       Then::GoesOn,
       nullptr,
       false,
       true},
      {"data folder missing",
       [](auto& d) { fs::remove_all(d); },
       nullptr,
       {{"Form_Activate ERROR", "Path/File access error"}},
       Then::Closes,
       kTitleOnly},

      // ---- The display and the drawing, sabotaged in play ----
      {"primary surface cannot be made",
       nullptr,
       [](GameRun& r) { r.plat.primaryFails = true; },
       {{kTitle, "CreateSurface: the display refused the 640x480 primary surface"}},
       Then::Closes,
       kTitleOnly,
       false,
       false,
       0},
      {"tile strip's context held at activation",
       nullptr,
       [](GameRun& r) { r.plat.events.load = [&r, inner = r.plat.events.load] { inner(), Hold(*r.g.TileStrip); }; },
       {{"FillTileBuffer ERROR", "GetDC: the surface's device context is already held"}},
       Then::Closes,
       kTitleOnly},
      {"floor buffer too small at activation",
       nullptr,
       [](GameRun& r) {
         r.plat.events.load = [&r, inner = r.plat.events.load] { inner(), Replace(r.g.FloorBuffer, 640, 32); };
       },
       {{"FillFloorBuffer ERROR", "BltFast: destination (0,32)-(32,64) leaves the 640x32 destination"}},
       Then::Closes,
       kTitleOnly},
      {"title's button sound refused by the device",
       nullptr,
       [](GameRun& r) { r.plat.UseSoundDevice(std::make_unique<RefusingDevice>(0)); },
       {{"Form_MouseUp ERROR", "Play: the device has no free channel"}},
       Then::Closes},
      {"status bar of 20 hearts",
       nullptr,
       [](GameRun& r) {
         r.plat.events.mouseUp = [&r, inner = r.plat.events.mouseUp](int16_t b, int16_t s, float x, float y) {
           inner(b, s, x, y), r.g.MaxHP = 40;
         };
       },
       {{"ShowStatus ERROR", "BltFast: destination (630,16)-(646,31) leaves the 640x480 destination"}},
       Then::Closes},
      {"marker 0: a yellow gem past 32767 gems",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { g.Gems = 32767, g.Pickups[0] = {6, 5, 0, 0, 4, 200}; }); },
       {{kLoop, "BugSection= 0\r\nOverflow"}},
       Then::Closes},
      {"marker 1: floor buffer too small",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { Replace(g.FloorBuffer, 640, 448); }); },
       {{kLoop, "BugSection= 1\r\nBltFast: source rectangle (0,0)-(640,480) leaves the 640x448 source"}},
       Then::Closes},
      {"marker 2: status sheet's context held under a pickup",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { g.Pickups[0] = {10, 10, 0, 0, 1, 200}, Hold(*g.StatusSheet); }); },
       {{kLoop, "BugSection= 2\r\nBltFast: the source's device context is held"}},
       Then::Closes},
      {"marker 3: people sheet too small",
       nullptr,
       [](GameRun& r) {
         InPlay(r, [](mw::Game& g) {
           Replace(g.PeopleSheet, 64, 64);
           g.People[1].TileX = g.People[1].TargetX = 10, g.People[1].TileY = g.People[1].TargetY = 10;
         });
       },
       {{kLoop, "BugSection= 3\r\nBltFast: source rectangle (128,0)-(192,64) leaves the 64x64 source"}},
       Then::Closes},
      {"marker 4: hero sheet too small",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { Replace(g.GuySheet, 192, 48); }); },
       {{kLoop, "BugSection= 4\r\nBltFast: source rectangle (0,48)-(48,96) leaves the 192x48 source"}},
       Then::Closes},
      {"marker 4: the sword's sound refused by the device",
       nullptr,
       [](GameRun& r) { r.plat.UseSoundDevice(std::make_unique<RefusingDevice>(1)); },
       {{kLoop, "BugSection= 4\r\nPlay: the device has no free channel"}},
       Then::Closes,
       kSwing},
      {"marker 6: screen too small",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { Replace(g.Primary, 640, 200); }); },
       {{kLoop, "BugSection= 6\r\nBltFast: destination (0,32)-(640,480) leaves the 640x200 destination"}},
       Then::Closes},
      {"inventory: screen's context held at a move",
       nullptr,
       [](GameRun& r) { OnKeyDown(r, plat::kVkRight, [](mw::Game& g) { Hold(*g.Primary); }); },
       {{"ShowInventory ERROR", "GetDC: the surface's device context is already held"}},
       Then::Closes,
       kInventory},
      {"inventory: work surface's context held at I",
       nullptr,
       [](GameRun& r) { OnKeyDown(r, 'I', [](mw::Game& g) { Hold(*g.WorkSurface); }); },
       {{"DrawInventory ERROR", "Blt: the destination's device context is held"}},
       Then::Closes,
       kInventory},
      {"inventory: floor buffer's context held at Esc",
       nullptr,
       [](GameRun& r) { OnKeyDown(r, plat::kVkEscape, [](mw::Game& g) { Hold(*g.FloorBuffer); }); },
       {{"HideInventory ERROR", "BltFast: the destination's device context is held"}},
       Then::Closes,
       kInventory},
      {"help: screen's context held at F1",
       nullptr,
       [](GameRun& r) { OnKeyDown(r, plat::kVkF1, [](mw::Game& g) { Hold(*g.Primary); }); },
       {{"ShowHelp ERROR", "GetDC: the surface's device context is already held"}},
       Then::Closes,
       kHelp},
      {"death spin: hero sheet without its left-facing row",
       nullptr,
       [](GameRun& r) { InPlay(r, [](mw::Game& g) { Replace(g.GuySheet, 192, 96), g.HP = 0; }); },
       {{"GameOver ERROR", "BltFast: source rectangle (0,96)-(48,144) leaves the 192x96 source"}},
       Then::Closes},
  };
}

// A copy of the data files the build wrote, in a folder of its own.
fs::path FreshData(const std::string& caseName) {
  const fs::path dir = mwtest::MakeTempFolder("mw_failures_" + caseName);
  if (dir.empty()) return dir;
  fs::create_directories(dir / "Sounds");
  for (const char* name : {"DemoMap.map", "MossWarden.tiles", "Title.bmp", "IncunE.mid"})
    fs::copy_file(Built(name), dir / name);
  for (const auto& wav : fs::directory_iterator(Built("Sounds")))
    fs::copy_file(wav.path(), dir / "Sounds" / wav.path().filename());
  return dir;
}

std::string WithDir(std::string text, const fs::path& dir) {
  const std::string mark = "{dir}";
  for (size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), dir.string());
  return text;
}

class Failures : public ::testing::TestWithParam<size_t> {};

TEST_P(Failures, ShowsItsBoxesThenGoesOnOrCloses) {
  const Case c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  const fs::path dir = FreshData(c.name);
  ASSERT_FALSE(dir.empty()) << "no folder of the case's own in " << fs::temp_directory_path();
  if (c.fault) c.fault(dir);
  if (HasFatalFailure()) return;

  if (c.audio) setenv("SDL_AUDIODRIVER", "dummy", 1);
  int status = -1;
  std::vector<Shown> shown;
  uint32_t frames = 0;
  int teardowns = 0;
  bool silent = true;
  {
    GameRun r;
    r.plat.printBoxes = false;
    r.plat.game = &r.g;
    r.plat.SetAppPath(dir.string());
    r.plat.FixSeed(1);
    plat::Result<std::vector<plat::ScriptEvent>> events = plat::ParseScript(c.script != nullptr ? c.script : kPlay);
    ASSERT_TRUE(events) << events.Why();
    r.plat.SetScript(*events);
    mw::ConnectEvents(r.g);
    if (c.sabotage) c.sabotage(r);
    status = r.plat.Run();
    shown = r.plat.shown;
    frames = r.g.FrameCount;
    teardowns = r.g.teardownCount;
    silent = r.plat.Sound().Silent();
  }
  EXPECT_EQ(silent, !c.audio) << "the case ran on the wrong sound device";
  if (c.audio) unsetenv("SDL_AUDIODRIVER");
  fs::current_path(fs::temp_directory_path());  // the game moved into the data folder
  mwtest::RemoveTempFolder(dir);

  // The boxes, exactly (title and text), in order.
  std::vector<std::pair<std::string, std::string>> got, want;
  for (const Shown& s : shown) got.emplace_back(s.title, s.text);
  for (const auto& [title, text] : c.boxes) want.emplace_back(title, WithDir(text, dir));
  // "{sdl}" in a text stands for SDL's own words, which change with its version: the game's part
  // around it is matched exactly.
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    const std::string& w = want[i].second;
    const size_t at = w.find("{sdl}");
    if (at == std::string::npos) continue;
    const std::string pre = w.substr(0, at), post = w.substr(at + 5);
    std::string& t = got[i].second;
    if (t.size() > pre.size() + post.size() && t.starts_with(pre) && t.ends_with(post)) t = w;
  }
  if (c.repeats) {
    ASSERT_GE(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], want[i % want.size()]) << "box " << i;
  } else {
    EXPECT_EQ(got, want);
  }

  // What follows the last box.
  if (c.then == Then::Closes) {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(frames, shown.empty() ? 0 : shown.back().frame) << "a frame ran after the box that closes the game";
  } else {
    EXPECT_EQ(status, 0);  // ended by the script's Q (or, with the people's fault, the death spin)
    const uint32_t boxFrame = shown.empty() ? 0 : (c.repeats ? shown.front() : shown.back()).frame;
    EXPECT_GE(frames, boxFrame + 20) << "the game did not go on after the box";
  }
  // Whatever happened, the one teardown released everything.
  EXPECT_EQ(teardowns, c.teardowns);
  EXPECT_EQ(plat::Surface::LiveCount(), 0);
  EXPECT_EQ(plat::SoundBuffer::LiveCount(), 0);
  EXPECT_EQ(plat::GdiObjectCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Failures, ::testing::Range<size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (char ch : std::string(Cases()[info.param].name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
