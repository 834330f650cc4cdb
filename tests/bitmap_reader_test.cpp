// The browser build's bitmap reader against the desktop's (SDL_LoadBMP): for every kind of picture
// the game may meet, and every way a file can be damaged, the same pixels or the same failure.
#include "formats/bitmap_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/surface.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

using mwtest::Slurp;
using mwtest::Write;

// Writes the low `bytes` bytes of `v`, lowest first, as bitmap files store their numbers:
// Le(20000, 4) gives 20 4E 00 00. The shift binds before the mask, so each turn takes one byte.
// `bytes` must not pass 4, or the shift would reach the width of `v`.
std::string Le(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
  return s;
}

const fs::path kTitle = fs::path(MW_DATA_DIR) / "Title.bmp";

// A bitmap file of our own: the 40-byte info header, `palette` (B, G, R, 0 for each entry, as many as
// given whatever `colorsUsed` says) and the pixel bytes as given, rows bottom-up.
std::string Bmp(int32_t w, int32_t h, int bits, uint32_t compression, uint32_t colorsUsed,
                const std::vector<uint32_t>& palette, const std::string& pixels) {
  std::string pal;
  for (uint32_t c : palette) pal += Le(c, 4);
  // The pixels start right after the palette entries really written, whatever `colorsUsed` claims:
  // two entries give 14 + 40 + 8 = 62, none gives 54. This lets a case promise more colours than
  // the file holds.
  const uint32_t offset = 14 + 40 + static_cast<uint32_t>(pal.size());
  return "BM" + Le(offset + static_cast<uint32_t>(pixels.size()), 4) + Le(0, 4) + Le(offset, 4) + Le(40, 4) +
         Le(static_cast<uint32_t>(w), 4) + Le(static_cast<uint32_t>(h), 4) + Le(1, 2) +
         Le(static_cast<uint32_t>(bits), 2) + Le(compression, 4) + Le(static_cast<uint32_t>(pixels.size()), 4) +
         Le(2835, 4) + Le(2835, 4) + Le(colorsUsed, 4) + Le(0, 4) + pal + pixels;
}

// A picture or the failure's description.
struct Outcome {
  // Empty when the reader returned. After a failure the picture keeps its default state, so two
  // failures also agree in size and pixels.
  std::string failure;
  plat::Picture picture;
};
// Only plat::Error becomes an outcome; another exception leaves the function and fails the test.
// The text joins number and description, so the two readers have to agree on both.
Outcome Read(const std::function<plat::Picture(const std::string&)>& reader, const fs::path& file) {
  Outcome o;
  try {
    o.picture = reader(file.string());
  } catch (const plat::Error& e) {
    o.failure = std::to_string(e.number) + " " + e.description;
  }
  return o;
}

// No expected result is written down: each case makes one file, both readers take it, and the
// desktop's outcome is the expectation. A case therefore need not say whether its file should
// load.
TEST(BitmapReader, ReadsAsTheDesktop) {
  const mwtest::TempFolder folder("mw-bmp");
  const fs::path& dir = folder.path();
  // With an empty path the case files would land in the working directory.
  ASSERT_FALSE(dir.empty());
  const std::string title = Slurp(kTitle);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  // The options are copied into the returned function, which runs long after the argument is gone.
  // They must end in the output format, since the colon and the file name are joined straight to
  // it, as in BMP3:'file'.
  auto magick = [](const std::string& options) {
    return [options](const fs::path& f) {
      const std::string cmd = "convert '" + kTitle.string() + "' " + options + ":'" + f.string() + "'";
      // This leaves only the lambda: a failed conversion is reported, and the loop still goes on
      // to compare the readers.
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    };
  };
  auto cut = [](const std::function<void(const fs::path&)>& make, size_t bytes) {
    // The whole file is made first and then written again with its first `bytes` bytes. A limit
    // beyond the file's length would cut nothing.
    return [make, bytes](const fs::path& f) { make(f), Write(f, Slurp(f).substr(0, bytes)); };
  };
  auto built = [&](const fs::path& f) { Write(f, title); };
  const Case cases[] = {
      {"the built title", built},
      {"4-bit fixture", [](const fs::path& f) { fs::copy_file(fs::path(MW_FIXTURES) / "platform/pal4.bmp", f); }},
      {"8-bit fixture", [](const fs::path& f) { fs::copy_file(fs::path(MW_FIXTURES) / "platform/pal8.bmp", f); }},
      {"24-bit fixture", [](const fs::path& f) { fs::copy_file(fs::path(MW_FIXTURES) / "platform/rgb24.bmp", f); }},
      {"truncated fixture",
       [](const fs::path& f) { fs::copy_file(fs::path(MW_FIXTURES) / "platform/truncated.bmp", f); }},
      {"1-bit", magick("-monochrome BMP3")},
      {"4-bit", magick("-type Palette -colors 16 -compress None BMP3")},
      {"8-bit", magick("-type Palette -colors 256 -compress None BMP3")},
      {"8-bit RLE", magick("-type Palette -colors 256 -compress RLE BMP3")},
      {"16-bit RGB565", magick("-type TrueColor -define bmp:subtype=RGB565 BMP")},
      {"32-bit with alpha", magick("-alpha set BMP")},
      {"OS/2", magick("-type TrueColor BMP2")},
      {"320 x 240", magick("-resize 320x240 BMP3")},
      {"not a picture", [](const fs::path& f) { Write(f, "this is not a picture\n"); }},
      {"empty", cut(built, 0)},
      {"cut in its file header", cut(built, 10)},
      {"cut in its picture header", cut(built, 30)},
      {"cut after its headers", cut(built, 54)},
      {"cut in its pixels", cut(built, 54 + 460800)},
      {"1-bit, cut", cut(magick("-monochrome BMP3"), 20000)},
      {"8-bit RLE, cut", cut(magick("-type Palette -colors 256 -compress RLE BMP3"), 5000)},
      {"20000 x 20000",
       [&](const fs::path& f) {
         std::string b = title;
         // Width and height stand at bytes 18 and 22, after the 14-byte file header and the
         // picture header's own 4-byte size. The file keeps its length, so it promises 400,000,000
         // pixels with only the title's data behind them.
         b.replace(18, 4, Le(20000, 4)), b.replace(22, 4, Le(20000, 4));
         Write(f, b);
       }},
      {"an OS/2 header of 65532 x 65534, cut",
       [](const fs::path& f) {
         // The 12-byte header holds 16-bit sizes. Its last field, the bit count, gets one byte of
         // two, so the file ends at 25 bytes, one short of the pixel offset of 26.
         Write(f, "BM" + Le(381, 4) + Le(0, 4) + Le(26, 4) + Le(12, 4) + Le(65532, 2) + Le(65534, 2) + Le(1, 2) +
                      Le(24, 1));
       }},
      {"missing", [](const fs::path&) {}},
      {"1-bit, its second palette entry beyond the file's end",
       [](const fs::path& f) {
         // The pixel row starts where the palette does, so the first entry is read from it and
         // the file ends before the second.
         std::string b = Bmp(8, 1, 1, 0, 0, {}, std::string("\xA5\x00\x00\x00", 4));
         // Zero colours used stands for all that the depth allows, here two. The explicit length
         // of 4 keeps the zero bytes, at which a plain literal would end.
         Write(f, b);
       }},
      {"1-bit, two colours used, the second beyond the file's end",
       [](const fs::path& f) { Write(f, Bmp(8, 1, 1, 0, 2, {}, std::string("\xA5\x00\x00\x00", 4))); }},
      {"4-bit, its palette cut after two entries",
       [](const fs::path& f) { Write(f, Bmp(8, 1, 4, 0, 0, {0x0000FF}, std::string("\x01\x23\x45\xFF", 4))); }},
      {"8-bit, its palette cut after two entries",
       [](const fs::path& f) { Write(f, Bmp(4, 1, 8, 0, 0, {0x0000FF}, std::string("\x00\x01\x02\xFF", 4))); }},
      {"1-bit, one colour used, a pixel of the second",
       [](const fs::path& f) { Write(f, Bmp(8, 1, 1, 0, 1, {0x0000FF}, std::string("\x01\x00\x00\x00", 4))); }},
      {"1-bit, one colour used and only it",
       [](const fs::path& f) { Write(f, Bmp(8, 1, 1, 0, 1, {0x0000FF}, std::string("\x00\x00\x00\x00", 4))); }},
      {"4-bit, two colours used, a pixel of the third",
       [](const fs::path& f) {
         // Each half byte is a pixel, the high half first: 0x12 is entry 1 and then entry 2, one
         // past the two given.
         Write(f, Bmp(2, 1, 4, 0, 2, {0x0000FF, 0x00FF00}, std::string("\x12\x00\x00\x00", 4)));
       }},
      {"8-bit, two colours used, a pixel of the third",
       [](const fs::path& f) {
         Write(f, Bmp(4, 1, 8, 0, 2, {0x0000FF, 0x00FF00}, std::string("\x00\x01\x02\x01", 4)));
       }},
      {"8-bit RLE, two colours used, a run of the third",
       [](const fs::path& f) {
         // 04 02 is a run of four pixels of entry 2, and 00 01 ends the picture.
         Write(f, Bmp(4, 1, 8, 1, 2, {0x0000FF, 0x00FF00}, std::string("\x04\x02\x00\x01", 4)));
       }},
      {"1-bit, one colour used, the second in the row's padding only",
       [](const fs::path& f) { Write(f, Bmp(7, 1, 1, 0, 1, {0x0000FF}, std::string("\x01\x00\x00\x00", 4))); }},
      // An absolute run of an odd count of bytes is followed by a pad byte, which is no command.
      {"8-bit RLE, an absolute run of three",
       [](const fs::path& f) {
         // The bottom row is 1 2 3 from the absolute run, then 01 00 for one pixel of entry 0; 00
         // 00 ends the row and 04 02 fills the upper one. A reader that took the pad byte for a
         // command would see 00 01, the end of the picture.
         Write(f, Bmp(4, 2, 8, 1, 4, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},
                      std::string("\x00\x03\x01\x02\x03\x00\x01\x00\x00\x00\x04\x02\x00\x01", 14)));
       }},
      {"4-bit RLE, an absolute run of five",
       [](const fs::path& f) {
         // Five pixels, 1 2 3 1 2, fill two and a half bytes, so three are stored and a pad
         // follows. Taking the pad for a command would give 00 03, another absolute run.
         Write(f, Bmp(8, 2, 4, 2, 4, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF},
                      std::string("\x00\x05\x12\x31\x20\x00\x03\x00\x00\x00\x08\x11\x00\x01", 14)));
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case needs a name of its own: copy_file refuses a target that exists, and the "missing"
    // case must find nothing there.
    const fs::path f = dir / ("case" + std::to_string(n++) + ".bmp");
    c.make(f);
    const Outcome desktop = Read(plat::LoadBitmapFile, f), own = Read(plat::ReadBitmapFile, f);
    EXPECT_EQ(own.failure, desktop.failure) << c.what;
    EXPECT_EQ(own.picture.width, desktop.picture.width) << c.what;
    EXPECT_EQ(own.picture.height, desktop.picture.height) << c.what;
    // Compared inside EXPECT_TRUE so that a difference doesn't print both pixel buffers.
    EXPECT_TRUE(own.picture.pixels == desktop.picture.pixels) << c.what << ": the pixels differ";
  }
}

}  // namespace
