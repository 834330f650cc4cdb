// The status bar: hearts, gem and key counts, the mana bar and the two item boxes, painted onto
// any surface at any height.
#include "game/common.h"
#include "screens/drawing.h"
#include "screens/screens.h"
#include "screens/screens_internal.h"

namespace mw {
namespace {

using namespace screens;

// Source rectangles in StatusSheet.
constexpr plat::Rect kFullHeart{0, 0, 16, 15};
constexpr plat::Rect kHalfHeart{16, 0, 32, 15};
constexpr plat::Rect kEmptyHeart{32, 0, 48, 15};
constexpr plat::Rect kGemIcon{32, 16, 48, 32};
constexpr plat::Rect kKeyIcon{0, 16, 16, 32};
constexpr plat::Rect kSwordPicture{96, 0, 127, 31};
constexpr plat::Rect kBoomerangPicture{224, 0, 255, 31};

// The heart kind for heart d when the rounded life is c (half hearts are 2d - 1).
const plat::Rect& HeartFor(int d, int16_t c) {
  if (c >= 2 * d) return kFullHeart;
  if (2.0 * d - 1.25 < c) return kHalfHeart;
  return kEmptyHeart;
}

}  // namespace

void ShowStatus(Game& g, plat::Surface& dest, int16_t yOffset) {
  // On a failure, whatever was painted stays.
  Guarded(g, "ShowStatus ERROR", [&](DrawingHold& hold) {
    const int16_t y = yOffset;

    // Phase 1, blits. Hearts 1..8 on the first row, 9.. on the second; there is no third row, so a
    // 17th and 18th heart run on to the right and a 19th would leave a 640-wide surface and fail
    // the blit (MaxHP stays 24: 12 hearts).
    const int16_t hearts = I16(Int(g.MaxHP / 2));
    const int16_t c = Round16(g.HP);
    for (int d = 1; d <= hearts; ++d) {
      const int r = d <= 8 ? 0 : 1;
      plat::BltFast(dest, I16(432 + 18LL * (d - 8 * r)), I16(y + 16LL * r), *g.StatusSheet, HeartFor(d, c), kKeyed);
    }
    // The icons' dark backgrounds are copied too.
    plat::BltFast(dest, 100, y, *g.StatusSheet, kGemIcon, kOpaque);
    plat::BltFast(dest, 100, I16(y + 16), *g.StatusSheet, kKeyIcon, kOpaque);

    // Phase 2, the device context. Nothing clears the strip: pixels between the elements keep
    // what the destination held.
    plat::DeviceContext& dc = hold.TakeDC(dest);
    plat::SetTextColor(dc, kBlue);
    plat::SetBkColor(dc, kBlack);
    plat::TextOut(dc, 420, y, "Life");

    hold.SelectPen(hold.MakePen(1, kWhite));
    plat::Rectangle(dc, 249, I16(y + 3), 401, I16(y + 27));
    const plat::GdiHandle black = hold.MakeBrush(kBlack);
    hold.SelectBrush(black);
    plat::FillRect(dc, {250, I16(y + 4), 400, I16(y + 26)}, black);
    const plat::GdiHandle blue = hold.MakeBrush(kBlue);
    const int16_t manaRight = Round16(g.Mana * 150.0f / g.MaxMana + 250.0f);
    plat::FillRect(dc, {250, I16(y + 4), manaRight, I16(y + 26)}, blue);

    plat::SetTextColor(dc, kYellow);
    plat::SetBkColor(dc, kBlue);
    plat::TextOut(dc, 258, I16(y + 8), "Mana");
    plat::SetBkColor(dc, kBlack);
    plat::TextOut(dc, 120, y, "=" + StrOf(g.Gems));
    plat::TextOut(dc, 120, I16(y + 16), "=" + StrOf(g.Keys));

    // The item boxes: white outline (the pen), black inside (the black brush).
    plat::Rectangle(dc, 200, y, 232, I16(y + 31));
    plat::Rectangle(dc, 160, y, 192, I16(y + 31));

    hold.Restore();
    hold.DeleteAll();
    hold.ReleaseDC();

    // Phase 3, blits: only the pictures' non-black pixels cover the boxes.
    plat::BltFast(dest, 200, y, *g.StatusSheet, kSwordPicture, kKeyed);
    plat::BltFast(dest, 160, y, *g.StatusSheet, kBoomerangPicture, kKeyed);
  });
}

}  // namespace mw
