// The inventory page: built on WorkSurface, slid in over the screen, a selection frame moved over
// its 5 x 4 grid of random item pictures until S or Esc, then slid out over the floor.
#include "game/common.h"
#include "game/values.h"
#include "screens/drawing.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"
#include "world/world.h"

namespace mw {
namespace {

using namespace screens;

constexpr uint32_t kSlideStepMs = 8;
constexpr uint32_t kSelectPassMs = 100;
constexpr int16_t kCells = 20;  // numbered 0..19 in reading order, 5 to a row
constexpr int16_t kColumns = 5;
constexpr plat::Rect kPage{0, 0, kScreenW, kScreenH};

// Cell k's selection frame: 36x36, two pixels clear of its picture on every side.
plat::Rect CellFrame(int16_t k) {
  const int32_t column = k % kColumns, row = k / kColumns;
  return {202 + 40 * column, 202 + 40 * row, 238 + 40 * column, 238 + 40 * row};
}

// One move by the first held arrow: left and right run through the cells in reading order and
// wrap at the ends; up and down stay in the column and wrap from the top row to the bottom.
int16_t MoveSelection(const Game& g, int16_t s) {
  if (g.LeftPressed) {
    s = I16(s - 1);
    if (s < 0) s = kCells - 1;
  } else if (g.RightPressed) {
    s = I16(s + 1);
    if (s > kCells - 1) s = 0;
  } else if (g.UpPressed) {
    s = I16(s - kColumns);
    if (s < 0) s = I16(s + kCells);
  } else if (g.DownPressed) {
    s = I16(s + kColumns);
    if (s > kCells - 1) s = I16(s - kCells);
  }
  return s;
}

// Pumps messages until `ms` have passed since `start`.
void PumpUntil(Game& g, uint32_t start, uint32_t ms) {
  g.plat.WakeAt(start + ms);  // the pumps may sleep until then, woken by any input
  while (static_cast<uint32_t>(g.plat.GetTickCount() - start) < ms) g.plat.PumpMessages();
}

}  // namespace

void DrawInventory(Game& g) {
  Guarded(g, "DrawInventory ERROR", [&](DrawingHold& hold) {
    plat::Surface& page = *g.WorkSurface;
    plat::BltColorFill(page, kPage, 0);

    plat::DeviceContext& dc = hold.TakeDC(page);
    plat::SetTextColor(dc, kWhite);
    plat::SetBkColor(dc, kBlack);
    plat::TextOut(dc, 200, 180, "Inventory");
    const plat::GdiHandle white = hold.MakeBrush(kWhite);
    plat::FrameRect(dc, {200, 200, 400, 360}, white);
    hold.DeleteAll();
    hold.ReleaseDC();

    // The cells show nothing the player owns: twenty random item pictures (status images 4..12),
    // column by column.
    for (int32_t column = 0; column < kColumns; ++column) {
      for (int32_t row = 0; row < 4; ++row) {
        const int32_t n = IntOfDraw(g.plat.Rnd(), 9, 4);
        plat::BltFast(page, 204 + 40 * column, 204 + 40 * row, *g.StatusSheet, {(n - 1) * 32, 0, n * 32, 32}, kOpaque);
      }
    }
    ShowStatus(g, page, 447);
  });
}

void ShowInventory(Game& g) {
  Guarded(g, "ShowInventory ERROR", [&](DrawingHold& hold) {
    DrawInventory(g);
    // Slide-in: the page's rows n..479 at the top of the screen, the bar copy leading.
    for (int32_t n = 448; n >= 0; n -= 4) {
      const uint32_t t = g.plat.GetTickCount();
      plat::BltFast(*g.Primary, 0, 0, *g.WorkSurface, {0, n, kScreenW, kScreenH}, kOpaque);
      PumpUntil(g, t, kSlideStepMs);
    }
    g.GameMode = kModeInventory;

    // The brushes live for the whole loop, but the screen's device context is taken only around
    // the two frames of a pass and given back before pumping: the G and K key handlers, run from
    // these pumps, repaint the status bar on the screen with blits and a context of their own,
    // which would fail (and end the game) on a screen whose context this loop held.
    const plat::GdiHandle white = hold.MakeBrush(kWhite);
    const plat::GdiHandle black = hold.MakeBrush(kBlack);
    int16_t s = 1;  // no frame is drawn until the selection first changes
    while (g.SPressed == 0 && g.EscPressed == 0) {
      const uint32_t t = g.plat.GetTickCount();
      const int16_t p = s;
      s = MoveSelection(g, s);
      if (s != p) {
        plat::DeviceContext& dc = hold.TakeDC(*g.Primary);
        plat::FrameRect(dc, CellFrame(p), black);
        plat::FrameRect(dc, CellFrame(s), white);
        hold.ReleaseDC();
      }
      PumpUntil(g, t, kSelectPassMs);
    }
    hold.DeleteAll();

    HideInventory(g);
    g.GameMode = kModePlaying;
    g.Running = kTrue;
    g.SPressed = kFalse;  // the press that closed the page throws no boomerang
  });
}

void HideInventory(Game& g) {
  Guarded(g, "HideInventory ERROR", [&](DrawingHold&) {
    // Slide-out, with no waiting and no pumping: the page moves up 8 rows a step through
    // FloorBuffer, uncovering the floor of the current screen drawn one map row higher, so that its
    // tiles sit where the play field is. The first step's uncovered rows show the buffer as play
    // left it.
    for (int32_t off = 8; off <= 448; off += 8) {
      plat::BltFast(*g.FloorBuffer, 0, 0, *g.WorkSurface, {0, off, kScreenW, kScreenH}, kOpaque);
      plat::BltFast(*g.Primary, 0, 0, *g.FloorBuffer, kPage, kOpaque);
      FillFloorBuffer(g, g.ScreenTileX, I16(g.ScreenTileY - 1));
    }
    FillFloorBuffer(g, g.ScreenTileX, g.ScreenTileY);
    ShowStatus(g, *g.Primary, 0);
  });
}

}  // namespace mw
