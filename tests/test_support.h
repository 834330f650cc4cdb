// A fresh headless game for unit tests: every surface and sheet made, the player set up, and
// small maps built in memory.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "display/display.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

// `Window` is the headless platform or a test's own subclass of it.
template <class Window = plat::HeadlessPlatform>
struct BasicTestGame {
  Window plat;
  mw::Game g{plat};

  explicit BasicTestGame(uint32_t startTick = 0) : plat(startTick) {
    plat.printBoxes = false;
    plat.SetAppPath(MW_DATA_DIR);
    plat.FixSeed(1);
    plat.Randomize();
    mw::LoadImageLists(g);
    mw::DisplayStart(g);
    mw::InitPlayer(g);
  }

  // Runs f; the exit status if the game window closed during it, or -1 if f returned normally.
  int Call(const std::function<void()>& f) {
    try {
      f();
    } catch (const plat::ProgramEnded& e) {
      return e.status;
    }
    return -1;
  }

  // A map in memory: w x h cells row by row, tags for tiles 1..N (slot 0 stays empty).
  void SetMap(int w, int h, const std::vector<int16_t>& cells, const std::vector<std::string>& tags) {
    g.MapWidth = static_cast<int16_t>(w);
    g.MapHeight = static_cast<int16_t>(h);
    g.MapTiles.Make(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) g.MapTiles(x, y) = cells[static_cast<size_t>(y) * w + x];
    g.TileTags.Make(0, static_cast<int>(tags.size()));
    for (size_t i = 0; i < tags.size(); ++i) g.TileTags(static_cast<long long>(i) + 1) = tags[i];
  }

  // A w x h map of tile 1 ("Grass") fenced on every side by tile 2 ("NoGo").
  void SetOpenMap(int w, int h) {
    std::vector<int16_t> cells(static_cast<size_t>(w) * h, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 0 || x == w - 1 || y == h - 1) cells[static_cast<size_t>(y) * w + x] = 2;
    SetMap(w, h, cells, {"Grass", "NoGo"});
  }

  // Messages boxes shown so far.
  const std::vector<plat::MessageBoxRecord>& Boxes() const { return plat.MessageBoxes(); }
};

using TestGame = BasicTestGame<>;

// Pixels of `text`'s cells at (x, y) of `dest` that differ from the same text painted there by the
// drawing layer in the given colours.
inline int TextMismatches(const plat::Surface& dest, int x, int y, const std::string& text, uint32_t fg, uint32_t bg) {
  plat::Surface ref(dest.width, dest.height);
  plat::DeviceContext dc = plat::GetDC(ref);
  plat::SetTextColor(dc, fg);
  plat::SetBkColor(dc, bg);
  plat::TextOut(dc, x, y, text);
  plat::ReleaseDC(ref, dc);
  int w = 0, h = 0;
  plat::TextExtent(text, w, h);
  int bad = 0;
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) bad += dest.At(i, j) != ref.At(i, j);
  return bad;
}
