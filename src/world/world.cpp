// The map file, the tile set file with its tile tags, and the tile strip and floor buffer drawn
// from them.
#include "world/world.h"

#include "game/common.h"
#include "game/drawing_hold.h"

namespace mw {
namespace {

constexpr int kStripCells = 20;  // cells 0..19 of the 640-pixel strip; cell 0 has no tile

// Whether the rest of the file can hold `items` more items (each takes at least one byte). A
// reader makes a table for a count only when it can: a larger count cannot be read in full, so
// the reader reads on in order instead, without the table, until the failure that reading meets
// first (a number too large, or the end of the file), and reports that.
bool CanHold(const plat::SeqFile& file, long long items) {
  return items <= 0 || static_cast<unsigned long long>(items) <= file.RemainingBytes();
}

// Reads numbers of the given kind until one fails: only called when the file cannot hold all it
// should, so one must.
template <typename Number>
[[noreturn]] void ReadUntilFailure(plat::SeqFile& file, Number (plat::SeqFile::*read)()) {
  for (;;) (file.*read)();
}

// A name from the map file written with the game's "\" separators, as a path for this system.
std::string WithSlashes(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

}  // namespace

int16_t OpenMap(Game& g, const std::string& path) {
  plat::SeqFile file;
  try {
    file.Open(path);
    file.ReadInt16();  // header number, ignored
    g.MapWidth = file.ReadInt16();
    g.MapHeight = file.ReadInt16();
    file.ReadInt16();  // header number, ignored
    std::string tileSet = file.ReadString();
    std::string fallback = file.ReadString();
    file.ReadString();
    file.ReadString();
    if (g.MapWidth < 0 || g.MapHeight < 0) plat::Raise(plat::kErrSubscript);
    if (!CanHold(file, static_cast<long long>(g.MapWidth) * g.MapHeight))
      ReadUntilFailure(file, &plat::SeqFile::ReadInt16);
    // One column and one row more than the file fills: they stay 0 and close the map's edges.
    g.MapTiles.Make(g.MapWidth, g.MapHeight);
    for (int16_t y = 0; y <= g.MapHeight - 1; ++y)
      for (int16_t x = 0; x <= g.MapWidth - 1; ++x) g.MapTiles(x, y) = file.ReadInt16();
    file.Close();
    // Both names may be folder paths written with "\\" (a relative fallback is taken from the
    // current directory, the program's folder).
    if (OpenTileSet(g, g.plat.AppPath() + "/" + WithSlashes(tileSet)) == kFalse) OpenTileSet(g, WithSlashes(fallback));
    return kTrue;
  } catch (const plat::Error& e) {
    file.Close();
    ReportLoadFailure(g, path, e.description);
    ReaderBox(g, "MMap.OpenMap Error", e, plat::BoxIcon::Exclamation);
    return kFalse;
  }
}

int16_t OpenTileSet(Game& g, const std::string& path) {
  plat::SeqFile file;
  try {
    file.Open(path);
    g.imlFloorTiles.Clear();
    int16_t n = file.ReadInt16();
    // Made anew as soon as the count is read (a table of slots 0..-1 cannot be made).
    if (n < 0) plat::Raise(plat::kErrSubscript);
    g.TileTags.Make(0, n);
    // A 16-bit counter: after tile 32767 its step raises "Overflow", so such a set never loads.
    for (int16_t i = 1; i <= n; i = I16(i + 1)) {
      std::string key = file.ReadString();
      std::string tag = file.ReadString();
      int16_t width = 0, height = 0;
      if (ReadBitmap(g, file, g.picHidden, width, height) != kTrue) plat::Raise(plat::kErrPathAccess);
      if (i == 1) {
        g.imlFloorTiles.imageWidth = width;
        g.imlFloorTiles.imageHeight = height;
      }
      g.imlFloorTiles.Add(key, g.picHidden.Image());
      g.TileTags(i) = tag;
    }
    file.Close();
    return kTrue;
  } catch (const plat::Error& e) {
    ReportLoadFailure(g, path, e.description);
    g.plat.MessageBox("MMap.OpenTileSet Error\r\n" + e.description, "", plat::BoxIcon::None);
    file.Close();
    return kFalse;
  }
}

int16_t ReadBitmap(Game& g, plat::SeqFile& file, plat::Canvas& canvas, int16_t& width, int16_t& height) {
  try {
    width = file.ReadInt16();
    height = file.ReadInt16();
    if (width < 0 || height < 0)
      plat::Fail("a tile of " + std::to_string(width) + "x" + std::to_string(height) + " pixels cannot be painted");
    const float widthTwips = static_cast<float>(width) * static_cast<float>(g.TwipsPerPixelX);
    const float heightTwips = static_cast<float>(height) * static_cast<float>(g.TwipsPerPixelY);
    if (!CanHold(file, static_cast<long long>(width) * height)) {
      canvas.CheckSizeTwips(widthTwips, heightTwips);  // a size the canvas refuses fails first
      ReadUntilFailure(file, &plat::SeqFile::ReadInt32);
    }
    canvas.SetSizeTwips(widthTwips, heightTwips);
    for (int16_t y = 0; y <= height - 1; ++y)
      for (int16_t x = 0; x <= width - 1; ++x) canvas.SetPixel(x, y, file.ReadInt32());
    return kTrue;
  } catch (const plat::Error& e) {
    ReaderBox(g, "MMap.ReadBitmap Error", e, plat::BoxIcon::Exclamation);
    return kFalse;
  }
}

void FillTileBuffer(Game& g) {
  Guarded(g, "FillTileBuffer ERROR", [&](DrawingHold& hold) {
    plat::DeviceContext& dc = hold.TakeDC(*g.TileStrip);
    int16_t n = g.imlFloorTiles.Count();
    // Tiles past the 19th have no cell in the strip: drawing clips them away.
    for (int16_t i = 1; i <= n; i = I16(i + 1))
      g.imlFloorTiles.Draw(i, dc, static_cast<float>(I32(i * 32LL * g.TwipsPerPixelX)), 0.0f);
    hold.ReleaseDC();
  });
}

void FillFloorBuffer(Game& g, int32_t x0, int32_t y0) {
  Guarded(g, "FillFloorBuffer ERROR", [&](DrawingHold&) {
    int16_t n = g.imlFloorTiles.Count();
    for (int c = 0; c <= 19; ++c) {
      for (int r = 0; r <= 14; ++r) {
        int16_t x = I16(static_cast<long long>(x0) + c);
        int16_t y = I16(static_cast<long long>(y0) + r);
        plat::Rect src{0, 0, 32, 32};
        if (x >= 0 && x < g.MapWidth && y >= 0 && y < g.MapHeight) {
          int16_t v = g.MapTiles(x, y);
          // A tile numbered past the strip's last cell is shown as cell 0, like a cell without a tile.
          if (v >= 1 && v <= n && v < kStripCells) src = {v * 32, 0, v * 32 + 32, 32};
        }
        plat::BltFast(*g.FloorBuffer, c * 32, r * 32, *g.TileStrip, src, plat::kBltFastWait);
      }
    }
  });
}

}  // namespace mw
