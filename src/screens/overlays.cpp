// The small displays of the game loop: the help box while F1 is held, the stat box while Z is
// held, and the death spin; with the runtime's number formatting their texts use.
#include <cstdio>

#include "game/common.h"
#include "game/values.h"
#include "screens/drawing.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"

namespace mw {
namespace {

using namespace screens;

struct HelpLine {
  int16_t x, y;
  const char* text;
};
// The help box's texts, yellow on blue: key column at x 108, meaning column at x 250.
constexpr HelpLine kHelpLines[] = {
    {108, 104, "Moss Warden Help"},
    {108, 144, "Arrow Keys"},
    {250, 144, "Move character / change selection"},
    {108, 164, "<A> Button 1"},
    {250, 164, "Attack with sword"},
    {108, 184, "<S> Button 2"},
    {250, 184, "Use item or throw boomerang"},
    {108, 204, "<I>"},
    {250, 204, "Show inventory"},
    {108, 224, "<F1>"},
    {250, 224, "Help (this screen)"},
    {108, 244, "<Q>"},
    {250, 244, "Quit demo"},
};
constexpr plat::Rect kHelpBox{100, 100, 540, 400};

// The stat box on WorkSurface: the border's rectangle, its blue inside, and the three lines.
constexpr int kStatBorder[4] = {51, 359, 233, 471};
constexpr plat::Rect kStatInside{52, 360, 232, 470};
constexpr int16_t kStatLineX = 60;
constexpr int16_t kStatLineY[3] = {368, 392, 416};

// The spin's facing for turn k, by k mod 4: left, down, right, up.
constexpr int32_t kSpinFacing[4] = {kFacingUp, kFacingLeft, kFacingDown, kFacingRight};
constexpr int kSpinTurns = 32;
constexpr uint32_t kSpinTurnMs = 100;

}  // namespace

std::string StrOf(int32_t v) { return (v >= 0 ? " " : "") + std::to_string(v); }

std::string StrOf(float v) {
  if (v == 0) return " 0";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
  std::string s = buf;
  // The runtime drops the zero before the point: ".5", "-.5".
  if (s.rfind("0.", 0) == 0) {
    s.erase(0, 1);
  } else if (s.rfind("-0.", 0) == 0) {
    s.erase(1, 1);
  }
  return (v > 0 ? " " : "") + s;
}

std::array<std::string, 3> StatBoxLines(const Game& g) {
  return {"Videzo's Stats", "HP: " + StrOf(g.HP) + "/" + StrOf(g.MaxHP),
          "X: " + StrOf(I16(g.GuyX + 8)) + "   Y: " + StrOf(I16(g.GuyY + 6))};
}

void ShowHelp(Game& g) {
  Guarded(g, "ShowHelp ERROR", [&](DrawingHold& hold) {
    plat::DeviceContext& dc = hold.TakeDC(*g.Primary);
    const plat::GdiHandle blue = hold.MakeBrush(kBlue);
    hold.SelectBrush(blue);
    plat::FillRect(dc, kHelpBox, blue);
    plat::SetTextColor(dc, kYellow);
    plat::SetBkColor(dc, kBlue);
    for (const HelpLine& line : kHelpLines) plat::TextOut(dc, line.x, line.y, line.text);
    hold.Restore();
    hold.DeleteAll();
    hold.ReleaseDC();
    // Nothing restores the screen: the next frame's play field covers the box.
    g.plat.WaitForInput();  // the pumps may sleep until input comes
    while (g.F1Pressed == kTrue) g.plat.PumpMessages();
  });
}

void ShowStatBox(Game& g) {
  Guarded(g, "ShowStatBox ERROR", [&](DrawingHold& hold) {
    plat::DeviceContext& dc = hold.TakeDC(*g.WorkSurface);
    plat::SetBkColor(dc, kBlue);
    plat::SetTextColor(dc, kWhite);
    // The border: a 2-pixel white pen around the context's own (white) brush...
    hold.SelectPen(hold.MakePen(2, kWhite));
    plat::Rectangle(dc, kStatBorder[0], kStatBorder[1], kStatBorder[2], kStatBorder[3]);
    hold.Restore();
    // ...then the blue inside over it.
    const plat::GdiHandle blue = hold.MakeBrush(kBlue);
    hold.SelectBrush(blue);
    plat::FillRect(dc, kStatInside, blue);
    hold.Restore();
    const std::array<std::string, 3> lines = StatBoxLines(g);
    for (size_t i = 0; i < lines.size(); ++i) plat::TextOut(dc, kStatLineX, kStatLineY[i], lines[i]);
    hold.DeleteAll();
    hold.ReleaseDC();
  });
}

void GameOver(Game& g) {
  Guarded(g, "GameOver ERROR", [&](DrawingHold&) {
    // Only the floor and the figure are drawn; the status bar stays as it was, and no message is
    // handled for the whole spin.
    for (int k = 1; k <= kSpinTurns; ++k) {
      g.Facing = kSpinFacing[k % 4];
      plat::BltFast(*g.WorkSurface, kWorkMargin, kWorkMargin, *g.FloorBuffer, {0, 0, kScreenW, 448}, kOpaque);
      const int32_t top = I32((g.Facing - 1LL) * 48);
      plat::BltFast(*g.WorkSurface, I16(g.GuyX + kWorkMargin), I16(g.GuyY + kWorkMargin), *g.GuySheet,
                    {0, top, 48, top + 48}, kKeyed);
      plat::BltFast(*g.Primary, 0, kStatusBarH, *g.WorkSurface,
                    {kWorkMargin, kWorkMargin, kWorkMargin + kScreenW, kWorkMargin + kScreenH - kStatusBarH}, kOpaque);
      const uint32_t t = g.plat.GetTickCount();
      g.plat.WakeAt(t + kSpinTurnMs);  // nothing to look for before the turn is up
      while (static_cast<uint32_t>(g.plat.GetTickCount() - t) < kSpinTurnMs) g.plat.Idle();
    }
    g.Running = kFalse;  // the game loop notes the end after its last pump
  });
}

}  // namespace mw
