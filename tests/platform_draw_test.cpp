// The platform layer's drawing: fast copies and their refusals, colour reduction, the GDI-like
// shapes and text, pens and brushes, image lists, the canvas, bitmap files and PNG output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/surface.h"
#include "test_helpers.h"

namespace {

using plat::Rect;
using plat::Surface;

// Pattern starts at 0x100 and stays far below 0x1111 on the surfaces used here, so a pixel still
// holding this value was not written by a copy.
constexpr uint16_t kOld = 0x1111;  // what a destination holds before a test draws on it

// Writes the pixels directly, without marking any row as changed, so a test can still expect
// `changed` to be false afterwards.
void FillAll(Surface& s, uint16_t v) { std::fill(s.pixels.begin(), s.pixels.end(), v); }

// A pattern with a distinct value per pixel and a zero (the black key) every fifth pixel.
void Pattern(Surface& s) {
  // The values rise with the index, so a pixel copied from the wrong place shows up as a
  // difference. Pixel 7 holds 0x107, which one keyed case below uses as its key in place of black.
  for (int i = 0; i < s.width * s.height; ++i) s.pixels[i] = i % 5 == 0 ? 0 : static_cast<uint16_t>(0x100 + i);
}

// Runs f and returns the Error it throws; fails the test when it throws none.
plat::Error Thrown(const std::function<void()>& f) {
  // ErrorOf reports number 0 when f ends without throwing. The failure added here does not stop
  // the test, so callers may drop the returned Error and still have the throw checked.
  plat::Error e = mwtest::ErrorOf(f);
  if (e.number == 0) ADD_FAILURE() << "no error was thrown";
  return e;
}

// Compares a surface with a picture drawn in characters; `legend` maps each character to a pixel.
void ExpectPixels(const Surface& s, const std::vector<std::string>& rows,
                  const std::vector<std::pair<char, uint16_t>>& legend) {
  // The size checks come before the indexing of `rows`. A failed ASSERT leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(static_cast<int>(rows.size()), s.height);
  for (int y = 0; y < s.height; ++y) {
    ASSERT_EQ(static_cast<int>(rows[y].size()), s.width);
    for (int x = 0; x < s.width; ++x) {
      // A character missing from the legend stands for pixel 0. The colour fill test relies on it:
      // its '.' is the cleared surface, while in kLegend '.' means kOld.
      uint16_t want = 0;
      for (auto [c, v] : legend)
        if (c == rows[y][x]) want = v;
      EXPECT_EQ(s.At(x, y), want) << "pixel (" << x << "," << y << ") should be '" << rows[y][x] << "'";
    }
  }
}

// The destination a copy should leave: `before` with the source rectangle laid over it at (x, y).
std::vector<uint16_t> ModelCopy(std::vector<uint16_t> before, int dw, const std::vector<uint16_t>& src, int sw,
                                const Rect& r, int x, int y, bool keyed, uint16_t key) {
  // There are no bounds checks, so the rectangle must fit both pictures. `before` is passed by
  // value: a caller may give the same vector as destination and source, and the reads still see
  // the pixels as they were before the copy.
  for (int row = r.top; row < r.bottom; ++row)
    for (int col = r.left; col < r.right; ++col) {
      uint16_t p = src[static_cast<size_t>(row) * sw + col];
      // With the rectangle {3,2,40,9} laid at (5,1), source pixel (3,2) goes to row 1, column 5,
      // which is index 53 of a 48-wide destination.
      if (!keyed || p != key) before[static_cast<size_t>(y + row - r.top) * dw + x + col - r.left] = p;
    }
  return before;
}

// ---- BltFast -------------------------------------------------------------------------------------

TEST(BltFast, OpaqueAndKeyedCopiesMatchTheModel) {
  // Flag 17 asks for a keyed copy and 16 for an opaque one. `setKey` is separate from the flag
  // because the two are independent: a key under flag 16 must be ignored, and flag 17 without a
  // key copies everything.
  struct Case {
    const char* name;
    uint32_t flags;
    bool setKey;
    uint16_t key;
    Rect src;
    int x, y;
  };
  // Widths above eight exercise the eight-pixel keyed path and its tail.
  const Case cases[] = {
      {"opaque, part", 16, true, 0, {3, 2, 40, 9}, 5, 1},
      {"opaque, whole rows", 16, false, 0, {0, 0, 48, 10}, 0, 2},
      {"keyed black", 17, true, 0, {1, 1, 38, 9}, 4, 3},
      {"keyed other value", 17, true, 0x0107, {0, 0, 48, 12}, 0, 0},
      {"keyed without a key copies opaquely", 17, false, 0, {2, 0, 13, 5}, 30, 6},
      {"one pixel", 17, true, 0, {7, 4, 8, 5}, 47, 13},
  };
  // The widest keyed part is 48 pixels, and the 37 and 11 pixel widths leave tails of 5 and 3
  // after the groups of eight. The one-pixel case lands on (47,13), the last pixel of the
  // destination.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface src(48, 12), dest(48, 14);
    Pattern(src);
    FillAll(dest, kOld);
    if (c.setKey) plat::SetColorKey(src, c.key);
    // The model has to be worked out before BltFast runs, since it starts from the destination's
    // present pixels.
    auto want =
        ModelCopy(dest.pixels, dest.width, src.pixels, src.width, c.src, c.x, c.y, c.flags == 17 && c.setKey, c.key);
    plat::BltFast(dest, c.x, c.y, src, c.src, c.flags);
    EXPECT_EQ(dest.pixels, want);
    EXPECT_TRUE(dest.changed);
  }
}

// The expected pixels are written out by hand here, so this check does not depend on ModelCopy.
TEST(BltFast, KeyedCopyLeavesDestinationExactlyWhereSourceIsKey) {
  Surface src(3, 2), dest(3, 2);
  src.pixels = {0, 0xF800, 0, 0x001F, 0, 0xFFFF};
  FillAll(dest, kOld);
  plat::SetColorKey(src, 0);
  plat::BltFast(dest, 0, 0, src, {0, 0, 3, 2}, plat::kBltFastWait | plat::kBltFastSrcColorKey);
  EXPECT_EQ(dest.pixels, (std::vector<uint16_t>{kOld, 0xF800, kOld, 0x001F, kOld, 0xFFFF}));
  // The key is still set on the source, but without the key flag its zeros are copied too and the
  // destination becomes equal to the source.
  plat::BltFast(dest, 0, 0, src, {0, 0, 3, 2}, plat::kBltFastWait);
  EXPECT_EQ(dest.pixels, src.pixels);
}

TEST(BltFast, RefusesRectanglesOutsideEitherSurfaceAndLeavesDestinationAlone) {
  // `says` is a part of the message, not the whole. For x = 2147483646 the right edge, x + 4, does
  // not fit a 32-bit int, so that case names only the surface that is left and not the
  // coordinates.
  struct Case {
    Rect src;
    int x, y;
    const char* says;
  };
  // Source 10x8, destination 12x9.
  const Case cases[] = {
      {{-1, 0, 4, 4}, 0, 0, "source rectangle (-1,0)-(4,4) leaves the 10x8 source"},
      {{0, -1, 4, 4}, 0, 0, "source rectangle (0,-1)-(4,4) leaves the 10x8 source"},
      {{6, 0, 11, 4}, 0, 0, "source rectangle (6,0)-(11,4) leaves the 10x8 source"},
      {{0, 5, 4, 9}, 0, 0, "source rectangle (0,5)-(4,9) leaves the 10x8 source"},
      {{0, 0, 4, 4}, -1, 0, "destination (-1,0)-(3,4) leaves the 12x9 destination"},
      {{0, 0, 4, 4}, 0, -1, "destination (0,-1)-(4,3) leaves the 12x9 destination"},
      {{0, 0, 4, 4}, 9, 0, "destination (9,0)-(13,4) leaves the 12x9 destination"},
      {{0, 0, 4, 4}, 0, 6, "destination (0,6)-(4,10) leaves the 12x9 destination"},
      {{2, 2, 2, 5}, 0, 0, "source rectangle (2,2)-(2,5) is empty"},
      {{5, 4, 3, 6}, 0, 0, "source rectangle (5,4)-(3,6) is empty"},
      {{0, 0, 4, 4}, 2147483646, 0, "leaves the 12x9 destination"},
  };
  // One pair of surfaces serves every refused copy, so the checks after the loop cover all of
  // them: a single stray write in any case would show.
  Surface src(10, 8), dest(12, 9);
  Pattern(src);
  FillAll(dest, kOld);
  for (const Case& c : cases) {
    // The refusal must not depend on the copy path, so each rectangle is tried both opaque and
    // keyed.
    for (uint32_t flags : {16u, 17u}) {
      plat::Error e = Thrown([&] { plat::BltFast(dest, c.x, c.y, src, c.src, flags); });
      EXPECT_EQ(e.number, plat::kErrPlatform);
      EXPECT_NE(e.description.find(c.says), std::string::npos) << e.description;
    }
  }
  EXPECT_EQ(dest.pixels, std::vector<uint16_t>(12 * 9, kOld));
  // A refused copy must not mark the destination either, or the window would send rows that did
  // not change.
  EXPECT_FALSE(dest.changed);
  // The exact fits at every edge are fine.
  plat::BltFast(dest, 2, 1, src, {0, 0, 10, 8}, 16);
  // The 10x8 source laid at (2,1) ends exactly at (12,9), so its last pixel (9,7) lands on the
  // last pixel (11,8). Right and bottom edges are exclusive.
  EXPECT_EQ(dest.At(11, 8), src.At(9, 7));
  // This rectangle is too large for the destination as well; the message names the source, so the
  // source is checked first. Here the full text is compared, with its "BltFast: " prefix.
  EXPECT_EQ(Thrown([&] {
              plat::BltFast(dest, 0, 0, src, {0, 0, 640, 480}, 16);
            }).description,
            "BltFast: source rectangle (0,0)-(640,480) leaves the 10x8 source");
}

// Holding a context on either surface blocks the copy, and the message must say which of the two
// is held.
TEST(BltFast, RefusesWhileEitherDeviceContextIsHeld) {
  Surface a(4, 4), b(4, 4);
  for (Surface* held : {&a, &b}) {
    plat::DeviceContext dc = plat::GetDC(*held);
    plat::Error e = Thrown([&] { plat::BltFast(a, 0, 0, b, {0, 0, 2, 2}, 16); });
    EXPECT_NE(e.description.find(held == &a ? "destination's device context" : "source's device context"),
              std::string::npos)
        << e.description;
    // The rectangle itself is valid, so the held context is the one reason left for the fill to be
    // refused.
    Thrown([&] { plat::BltColorFill(*held, {0, 0, 1, 1}, 5); });
    Thrown([&] { plat::GetDC(*held); });  // one context at a time
    // The context has to go back before the next round, which expects only the other surface to be
    // held.
    plat::ReleaseDC(*held, dc);
  }
  plat::BltFast(a, 0, 0, b, {0, 0, 2, 2}, 16);  // both given back: the copy works
  EXPECT_TRUE(a.changed);
}

// When source and destination overlap, a copy in the wrong order reads pixels it has just written:
// shifted right by one and copied left to right, the first pixel would smear along the row.
TEST(BltFast, CopiesOntoItselfWithOverlappingRows) {
  struct Case {
    int dx, dy;
  };
  // The shifts cover both signs on each axis. The 12x5 rectangle at (6,4) stays inside the 24x12
  // surface for all of them; {2,3} reaches the bottom edge exactly, at 4 + 3 + 5 = 12.
  const Case shifts[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {2, 3}, {-3, -2}, {5, -1}, {-4, 2}};
  for (uint32_t flags : {16u, 17u}) {
    for (const Case& c : shifts) {
      SCOPED_TRACE("flags " + std::to_string(flags) + " shift " + std::to_string(c.dx) + "," + std::to_string(c.dy));
      Surface s(24, 12);
      Pattern(s);
      plat::SetColorKey(s, 0);
      const Rect r{6, 4, 18, 9};
      // The same vector is passed as destination and source. The model copies the first and reads
      // from the untouched second, which gives the result without overlap effects.
      auto want = ModelCopy(s.pixels, s.width, s.pixels, s.width, r, r.left + c.dx, r.top + c.dy, flags == 17, 0);
      plat::BltFast(s, r.left + c.dx, r.top + c.dy, s, r, flags);
      EXPECT_EQ(s.pixels, want);
    }
  }
}

// The rectangle {1,1,4,3} covers columns 1 to 3 and rows 1 to 2, as the right and bottom edges are
// exclusive.
TEST(BltColorFill, FillsInsideAndRefusesOutside) {
  Surface s(5, 4);
  plat::BltColorFill(s, {1, 1, 4, 3}, 0xABCD);
  ExpectPixels(s, {".....", ".FFF.", ".FFF.", "....."}, {{'F', 0xABCD}});
  EXPECT_TRUE(s.changed);
  // A fill is refused, not clipped, when it leaves the surface: 6 is one column past the width of
  // 5. The next line shows that an empty rectangle is refused as well.
  Thrown([&] { plat::BltColorFill(s, {0, 0, 6, 1}, 1); });
  Thrown([&] { plat::BltColorFill(s, {2, 2, 2, 3}, 1); });
}

// ---- Colours --------------------------------------------------------------------------------------

TEST(Colour, PicturesAreReducedToRgb565ByTruncation) {
  // A colorref keeps red in its lowest byte, and the pixel keeps red in its top five bits. For
  // 0x123456, red 0x56 >> 3 = 10, green 0x34 >> 2 = 13 and blue 0x12 >> 3 = 2, so the pixel is 10
  // << 11 | 13 << 5 | 2 = 0x51A2.
  struct Case {
    uint32_t colorref;
    uint16_t pixel;
  };
  const Case cases[] = {
      {0x00FFFF, 0xFFE0},                      // yellow
      {0xFF0000, 0x001F},                      // blue
      {0x0000FF, 0xF800},                      // red
      {0xFFFFFF, 0xFFFF}, {0x070307, 0x0000},  // too dark to keep: becomes the black key
      {0x080408, 0x0821},                      // the darkest grey that stays opaque
      {0x123456, 0x51A2},
  };
  plat::ImageList list;
  for (const Case& c : cases) list.Add("", plat::Picture{1, 1, {c.colorref}});
  Surface s(static_cast<int>(std::size(cases)), 1);
  plat::DeviceContext dc = plat::GetDC(s);
  // Pictures are numbered from 1 and placed in twips, 15 to a pixel: picture 3 goes to 30 twips,
  // which is column 2. Each case so gets its own column.
  for (int n = 1; n <= list.Count(); ++n) list.Draw(n, dc, static_cast<float>((n - 1) * 15), 0);
  plat::ReleaseDC(s, dc);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(s.At(static_cast<int>(i), 0), cases[i].pixel) << std::hex << cases[i].colorref;
    // Drawing through the image list and the direct conversion must agree, since other tests use
    // ToPixel to work out the pixels they expect.
    EXPECT_EQ(plat::ToPixel(cases[i].colorref), cases[i].pixel);
  }
}

// ---- Shapes ---------------------------------------------------------------------------------------

constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;
// 'P' is where the pen drew and 'B' where the brush did; 'K' and 'W' are plain black and white. A
// character used in a picture has to be listed here, or ExpectPixels takes it for 0.
const std::vector<std::pair<char, uint16_t>> kLegend = {
    {'.', kOld}, {'P', plat::ToPixel(kRed)}, {'B', plat::ToPixel(kBlue)}, {'K', 0}, {'W', 0xFFFF}};

// Draws on a w x h surface that holds kOld, with a red pen of `penWidth` and a blue brush selected.
template <typename F>
std::unique_ptr<Surface> Drawn(int w, int h, int penWidth, F draw) {
  // The surface is handed back only after its context is released and the pen and brush are
  // deleted, so a test can compare pixels at once and no drawing object is left over in the count.
  auto out = std::make_unique<Surface>(w, h);
  Surface& s = *out;
  FillAll(s, kOld);
  plat::GdiHandle pen = plat::CreatePen(penWidth, kRed), brush = plat::CreateSolidBrush(kBlue);
  plat::DeviceContext dc = plat::GetDC(s);
  // SelectObject returns what was selected before; both old handles are kept so that they can be
  // put back. DeleteObject refuses an object that is still selected.
  plat::GdiHandle oldPen = plat::SelectObject(dc, pen), oldBrush = plat::SelectObject(dc, brush);
  // The brush is passed on as well as selected: Rectangle fills with the selected one, while
  // FillRect and FrameRect take a handle.
  draw(dc, brush);
  plat::SelectObject(dc, oldPen);
  plat::SelectObject(dc, oldBrush);
  plat::ReleaseDC(s, dc);
  plat::DeleteObject(pen);
  plat::DeleteObject(brush);
  return out;
}

// For (1,1,6,5) the outline runs on columns 1 and 5 and rows 1 and 4, as right and bottom are
// exclusive. The brush gets columns 2 to 4 of rows 2 and 3.
TEST(Shapes, RectangleWithAOnePixelPen) {
  auto s = Drawn(8, 6, 1, [](plat::DeviceContext& dc, plat::GdiHandle) { plat::Rectangle(dc, 1, 1, 6, 5); });
  ExpectPixels(*s, {"........", ".PPPPP..", ".PBBBP..", ".PBBBP..", ".PPPPP..", "........"}, kLegend);
  EXPECT_TRUE(s->changed);
}

TEST(Shapes, RectangleWithATwoPixelPen) {
  // One pixel outside and one on the line at the left and top; on the line and one inside at the
  // right and bottom.
  auto s = Drawn(10, 8, 2, [](plat::DeviceContext& dc, plat::GdiHandle) { plat::Rectangle(dc, 2, 2, 7, 6); });
  // The lines of (2,2,7,6) lie on columns 2 and 6 and rows 2 and 5. The wide pen covers columns
  // 1-2 and 5-6 and rows 1-2 and 4-5, which leaves the brush two pixels of row 3.
  ExpectPixels(
      *s,
      {"..........", ".PPPPPP...", ".PPPPPP...", ".PPBBPP...", ".PPPPPP...", ".PPPPPP...", "..........", ".........."},
      kLegend);
}

TEST(Shapes, RectangleClipsAtTheEdges) {
  // Left edge -1 and bottom row 8 are off the surface and simply do not appear. The outline is not
  // pulled in to the border: the bottom row shows brush on its left, not pen.
  auto s = Drawn(4, 3, 1, [](plat::DeviceContext& dc, plat::GdiHandle) { plat::Rectangle(dc, -1, 1, 3, 9); });
  ExpectPixels(*s, {"....", "PPP.", "BBP."}, kLegend);
}

// Nothing is selected here, so the stock black pen and white brush draw. The rectangle covers the
// whole surface, and no kOld pixel may remain.
TEST(Shapes, FreshContextDrawsBlackOutlineAndWhiteInside) {
  Surface s(4, 4);
  FillAll(s, kOld);
  plat::DeviceContext dc = plat::GetDC(s);
  plat::Rectangle(dc, 0, 0, 4, 4);
  plat::ReleaseDC(s, dc);
  ExpectPixels(s, {"KKKK", "KWWK", "KWWK", "KKKK"}, kLegend);
}

TEST(Shapes, FillRectAndFrameRect) {
  auto fill = Drawn(6, 4, 1, [](plat::DeviceContext& dc, plat::GdiHandle b) { plat::FillRect(dc, {1, 1, 4, 3}, b); });
  ExpectPixels(*fill, {"......", ".BBB..", ".BBB..", "......"}, kLegend);
  auto frame = Drawn(6, 5, 1, [](plat::DeviceContext& dc, plat::GdiHandle b) { plat::FrameRect(dc, {1, 0, 5, 4}, b); });
  ExpectPixels(*frame, {".BBBB.", ".B..B.", ".B..B.", ".BBBB.", "......"}, kLegend);
  // Unlike BltFast and BltColorFill, which throw, these shapes are clipped: of rows 2 to 49 only
  // row 2 exists, and of columns -5 to 1 only 0 and 1.
  auto clipped = Drawn(3, 3, 1, [](plat::DeviceContext& dc, plat::GdiHandle b) {
    plat::FillRect(dc, {-5, 2, 2, 50}, b);
  });
  ExpectPixels(*clipped, {"...", "...", "BB."}, kLegend);
  // Rectangles with no width, or with right before left, draw nothing and raise no error. The
  // copies and fills refuse the same shapes.
  auto empty = Drawn(3, 3, 1, [](plat::DeviceContext& dc, plat::GdiHandle b) {
    plat::FillRect(dc, {2, 2, 1, 3}, b);
    plat::FrameRect(dc, {1, 1, 1, 3}, b);
  });
  ExpectPixels(*empty, {"...", "...", "..."}, kLegend);
}

TEST(Shapes, DrawingNeedsAHeldContext) {
  Surface s(4, 4);
  plat::DeviceContext dc = plat::GetDC(s);
  // The copy is taken while the context is held, so the test keeps a context that was valid once,
  // whatever ReleaseDC does to the one it is given.
  plat::DeviceContext stale = dc;
  plat::ReleaseDC(s, dc);
  EXPECT_NE(Thrown([&] { plat::Rectangle(stale, 0, 0, 2, 2); }).description.find("not held"), std::string::npos);
  Thrown([&] { plat::TextOut(stale, 0, 0, "x"); });
  Thrown([&] { plat::ReleaseDC(s, stale); });  // given back twice
  // The refused calls must leave no trace: the surface is still as cleared at its creation.
  EXPECT_EQ(s.pixels, std::vector<uint16_t>(16, 0));
}

// The result is the larger left and top with the smaller right and bottom. {-5,-5,0,0} with
// {-10,-2,-3,7} gives {-5,-2,-3,0}. Edges that only touch give no overlap, as right and bottom are
// exclusive.
TEST(IntersectRect, SharedEdgesDoNotOverlap) {
  struct Case {
    Rect a, b;
    bool overlap;
    Rect want;
  };
  const Case cases[] = {
      {{0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}},   // share the right edge
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {}},   // share the bottom edge
      {{0, 0, 10, 10}, {10, 10, 20, 20}, false, {}},  // touch at a corner
      {{0, 0, 10, 10}, {9, 9, 20, 20}, true, {9, 9, 10, 10}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
      {{0, 0, 10, 10}, {3, 3, 3, 8}, false, {}},  // an empty rectangle
      {{-5, -5, 0, 0}, {-10, -2, -3, 7}, true, {-5, -2, -3, 0}},
  };
  for (const Case& c : cases) {
    // Starting from odd values proves that a miss resets the output to zeros and does not leave it
    // as it was.
    Rect out{1, 2, 3, 4};
    EXPECT_EQ(plat::IntersectRect(out, c.a, c.b), c.overlap);
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(plat::IntersectRect(out, c.b, c.a), c.overlap);
  }
}

// ---- Pens and brushes -----------------------------------------------------------------------------

TEST(Gdi, ObjectsAreCountedAndRefusalsHold) {
  // Counts are compared with the number at the start, so objects alive before this test do not
  // matter.
  const int before = plat::GdiObjectCount();
  plat::GdiHandle pen = plat::CreatePen(1, 0xFFFFFF), black = plat::CreateSolidBrush(0),
                  blue = plat::CreateSolidBrush(kBlue);
  EXPECT_EQ(plat::GdiObjectCount(), before + 3);
  Surface s(2, 2);
  plat::DeviceContext dc = plat::GetDC(s);
  // Pens and brushes have separate places in the context: selecting a brush on the next line
  // returns the stock brush and not this pen.
  EXPECT_EQ(plat::SelectObject(dc, pen), plat::kStockBlackPen);
  EXPECT_EQ(plat::SelectObject(dc, black), plat::kStockWhiteBrush);
  EXPECT_EQ(plat::SelectObject(dc, blue), black);  // the brush selected before
  Thrown([&] { plat::DeleteObject(blue); });       // still selected
  Thrown([&] { plat::DeleteObject(pen); });
  Thrown([&] { plat::DeleteObject(0xDEAD); });  // unknown
  // 0 is no handle to select; the way back to the default is the stock handle, as used further
  // down.
  Thrown([&] { plat::SelectObject(dc, 0); });
  Thrown([&] { plat::FillRect(dc, {0, 0, 1, 1}, pen); });  // a pen is no brush
  plat::DeleteObject(black);                               // no longer selected
  Thrown([&] { plat::DeleteObject(black); });              // already gone
  // Putting the stock brush back returns the blue one and frees it for deletion. The context then
  // holds 0 in its `brush` field for the stock brush.
  EXPECT_EQ(plat::SelectObject(dc, plat::kStockWhiteBrush), blue);
  EXPECT_EQ(dc.brush, 0u);
  plat::DeleteObject(blue);
  plat::ReleaseDC(s, dc);  // giving the context back lets go of its pen
  plat::DeleteObject(pen);
  EXPECT_EQ(plat::GdiObjectCount(), before);
}

// ---- Text -----------------------------------------------------------------------------------------

TEST(Text, ExtentsOfTheEmbeddedFont) {
  // The height is 16 for any text, even an empty one; only the width depends on the characters.
  struct Case {
    const char* text;
    int width;
  };
  const Case cases[] = {{"Life", 27}, {"Mana", 40}, {"Inventory", 70}, {"", 0}};
  for (const Case& c : cases) {
    // Starting at -1 shows that both outputs are really written, which matters for the empty text,
    // whose width of 0 could otherwise pass by chance.
    int w = -1, h = -1;
    plat::TextExtent(c.text, w, h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, 16) << c.text;
  }
}

TEST(Text, PaintsItsCellsInTheBackgroundAndNothingOutside) {
  constexpr uint32_t kFg = 0x0000FF, kBg = 0x00FF00;  // red on green: blends show in both channels
  Surface s(60, 30);
  FillAll(s, kOld);
  plat::DeviceContext dc = plat::GetDC(s);
  // The setters return the previous colour, so these two lines also check the defaults of a fresh
  // context: black text on white.
  EXPECT_EQ(plat::SetTextColor(dc, kFg), 0x000000u);
  EXPECT_EQ(plat::SetBkColor(dc, kBg), 0xFFFFFFu);
  plat::TextOut(dc, 5, 4, "Life");
  plat::ReleaseDC(s, dc);
  const uint16_t fg = plat::ToPixel(kFg), bg = plat::ToPixel(kBg);
  int fgCount = 0, bgCount = 0, blends = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const uint16_t p = s.At(x, y);
      // The cells of "Life" are 27x16 pixels from (5,4), thus columns 5 to 31 and rows 4 to 19.
      if (x < 5 || x >= 5 + 27 || y < 4 || y >= 4 + 16) {
        EXPECT_EQ(p, kOld) << "outside the cells at (" << x << "," << y << ")";
        continue;
      }
      // kOld has blue bits (0x1111 & 0x1F is 0x11). Any blue here would mean that the glyph edges
      // were blended with the old pixels and not with the background colour.
      EXPECT_EQ(p & 0x1F, 0) << "no blue in a red-green blend at (" << x << "," << y << ")";
      fgCount += p == fg;
      bgCount += p == bg;
      // A pixel that is neither colour is a softened glyph edge; at least one must exist, or the
      // blending is not tested at all.
      blends += p != fg && p != bg;
    }
  EXPECT_GT(fgCount, 20);
  EXPECT_GT(bgCount, 200);
  EXPECT_GT(blends, 0);
  // The top row and the descent rows hold no ink of "Life": pure background.
  for (int x = 5; x < 32; ++x)
    for (int y : {4, 17, 18, 19}) EXPECT_EQ(s.At(x, y), bg) << x << "," << y;
  EXPECT_TRUE(s.changed);
}

TEST(Text, ClipsAtTheEdgesAndKeepsColoursApartInItsCache) {
  auto draw = [](Surface& s, int x, int y, uint32_t fg, uint32_t bg, const std::string& text) {
    plat::DeviceContext dc = plat::GetDC(s);
    plat::SetTextColor(dc, fg);
    plat::SetBkColor(dc, bg);
    plat::TextOut(dc, x, y, text);
    plat::ReleaseDC(s, dc);
  };
  // 40x16 is the exact extent of "Mana", so `whole` holds the complete text and can serve as the
  // reference for the clipped drawing.
  Surface whole(40, 16), yellow(40, 16), again(40, 16), clipped(12, 8), far(12, 8);
  draw(whole, 0, 0, 0xFFFF00, 0x000000, "Mana");
  // The same text follows in other colours. A cache that looked only at the text would give back
  // the first picture.
  draw(yellow, 0, 0, 0x00FFFF, 0xFF0000, "Mana");
  for (int i = 0; i < 100; ++i) {  // more strings than the cache holds
    Surface scratch(80, 16);
    draw(scratch, 0, 0, 0xFFFFFF, 0, "= " + std::to_string(i));
  }
  // After a hundred other texts this one must come out as it did the first time, whether it is
  // taken from the cache or rendered anew.
  draw(again, 0, 0, 0xFFFF00, 0x000000, "Mana");
  EXPECT_EQ(again.pixels, whole.pixels);
  EXPECT_NE(yellow.pixels, whole.pixels);
  EXPECT_EQ(yellow.At(0, 0), plat::ToPixel(0xFF0000));
  // Drawn at (-10,-5), the surface shows the part of the text that starts at (10,5): clipped pixel
  // (0,0) is whole pixel (10,5).
  draw(clipped, -10, -5, 0xFFFF00, 0x000000, "Mana");
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 12; ++x) EXPECT_EQ(clipped.At(x, y), whole.At(x + 10, y + 5)) << x << "," << y;
  // (12,8) is just past the last column and row, so no pixel may change.
  draw(far, 12, 8, 0xFFFF00, 0x000000, "Mana");
  EXPECT_EQ(far.pixels, std::vector<uint16_t>(12 * 8, 0));
}

// ---- Image lists and the canvas -------------------------------------------------------------------

TEST(ImageList, RefusesAWrongSizeOrARepeatedKeyAndABadIndex) {
  plat::ImageList list;
  // With the list's size set to 2x2, a picture that differs in just one dimension is refused, as
  // the 3x2 and 2x1 ones below show.
  list.imageWidth = 2;
  list.imageHeight = 2;
  const plat::Picture ok{2, 2, {1, 2, 3, 4}};
  list.Add("a", ok);
  Thrown([&] { list.Add("b", plat::Picture{3, 2, std::vector<uint32_t>(6)}); });
  Thrown([&] { list.Add("c", plat::Picture{2, 1, std::vector<uint32_t>(2)}); });
  Thrown([&] { list.Add("a", ok); });
  // "b" was refused above for its size. That it can be added now shows that a refused picture does
  // not keep its key.
  list.Add("b", ok);
  EXPECT_EQ(list.Count(), 2);
  Surface s(4, 4);
  plat::DeviceContext dc = plat::GetDC(s);
  // Indices run from 1 to Count(), so with two pictures both 0 and 3 are out of range and raise
  // the subscript error.
  EXPECT_EQ(Thrown([&] { list.Draw(0, dc, 0, 0); }).number, plat::kErrSubscript);
  EXPECT_EQ(Thrown([&] { list.Draw(3, dc, 0, 0); }).number, plat::kErrSubscript);
  plat::ReleaseDC(s, dc);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add("a", ok);  // the key is free again
}

TEST(ImageList, DrawsOpaquelyAtTheTwipPositionClipped) {
  plat::ImageList list;
  // The black pixel is drawn as 'K' over kOld: the list has no see-through colour, and black
  // becomes a key only in a later keyed copy.
  list.Add("p", plat::Picture{2, 2, {0x0000FF, 0x000000, 0xFF0000, 0xFFFFFF}});
  Surface s(5, 4);
  FillAll(s, kOld);
  plat::DeviceContext dc = plat::GetDC(s);
  list.Draw(1, dc, 3 * 15.0f, 1 * 15.0f);  // pixel (3, 1)
  list.Draw(1, dc, -15.0f, 3 * 15.0f);     // pixel (-1, 3): only its right column shows
  plat::ReleaseDC(s, dc);
  // The second drawing leaves a single pixel: its left column is off the surface at -1 and its
  // second row would be row 4 of a surface with rows 0 to 3.
  ExpectPixels(s, {".....", "...PK", "...BW", "K...."}, kLegend);
  EXPECT_FLOAT_EQ(plat::ScreenTwipsPerPixelX(), 15.0f);
  EXPECT_FLOAT_EQ(plat::ScreenTwipsPerPixelY(), 15.0f);
}

TEST(Canvas, SizesInTwipsAndIgnoresTheTopByte) {
  plat::Canvas c;
  c.SetSizeTwips(75, 45);
  EXPECT_EQ(c.width, 5);
  EXPECT_EQ(c.height, 3);
  c.SetPixel(0, 0, 0x7F123456);
  c.SetPixel(4, 2, static_cast<int32_t>(0xFF00FF00u));
  // Points just outside each edge are ignored without an error, and the picture compared below
  // shows that none of them wrapped into a neighbouring row.
  for (auto [x, y] : {std::pair{-1, 0}, {5, 0}, {0, 3}, {0, -1}}) c.SetPixel(x, y, 0xABCDEF);
  plat::Picture p = c.Image();
  EXPECT_EQ(p.width, 5);
  EXPECT_EQ(p.height, 3);
  std::vector<uint32_t> want(15, 0);
  want[0] = 0x123456;
  // Pixel (4,2) of a 5-wide picture is index 2 * 5 + 4 = 14. Its value 0xFF00FF00 has lost the top
  // byte.
  want[14] = 0x00FF00;
  EXPECT_EQ(p.pixels, want);
  c.SetSizeTwips(22, 8);  // 1.47 and 0.53 pixels round to 1 x 1
  EXPECT_EQ(c.width, 1);
  EXPECT_EQ(c.height, 1);
  // Making the canvas smaller keeps what was drawn: pixel (0,0) is still there.
  EXPECT_EQ(c.Image().pixels, std::vector<uint32_t>{0x123456});
  Thrown([&] { c.SetSizeTwips(-15, 15); });
}

// ---- Bitmap files and PNG -------------------------------------------------------------------------

const std::string kFixtures = std::string(MW_FIXTURES) + "/platform/";

// The colours of the fixture rgb24.bmp / pal4.bmp (5x3), row by row from the top.
const std::vector<uint32_t> kPattern5x3 = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0x000000,
                                           0x00FFFF, 0xFFFF00, 0xFF00FF, 0x808080, 0x302010,
                                           0x070307, 0x3264C8, 0xC86432, 0xA00A5A, 0xE6F0FA};

TEST(LoadBitmapFile, ReadsTwentyFourEightAndFourBitFiles) {
  // Both files must give the same picture. Bitmap rows are padded to four bytes, so a width of 5
  // means 15 bytes padded to 16 at 24 bits, and 3 padded to 4 at 4 bits; a reader that missed the
  // padding would slant the picture.
  for (const char* name : {"rgb24.bmp", "pal4.bmp"}) {
    plat::Picture p = plat::LoadBitmapFile(kFixtures + name);
    EXPECT_EQ(p.width, 5) << name;
    EXPECT_EQ(p.height, 3) << name;
    EXPECT_EQ(p.pixels, kPattern5x3) << name;
  }
  // pal8.bmp: 7x3, 21 colours; red (x*37+y*91), green (x*53+y*17+9), blue (x*11+y*120+200), mod 256.
  plat::Picture p = plat::LoadBitmapFile(kFixtures + "pal8.bmp");
  // These must stop the test on a mismatch, as the loop below indexes the pixels by a width of 7
  // and a height of 3.
  ASSERT_EQ(p.width, 7);
  ASSERT_EQ(p.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      // At (6,2) red is 404 % 256 = 148, green 361 % 256 = 105 and blue 506 % 256 = 250, packed
      // with red lowest as 0xFA6994.
      uint32_t r = (x * 37 + y * 91) % 256, g = (x * 53 + y * 17 + 9) % 256, b = (x * 11 + y * 120 + 200) % 256;
      EXPECT_EQ(p.pixels[y * 7 + x], r | g << 8 | b << 16) << x << "," << y;
    }
}

TEST(LoadBitmapFile, FailsClearlyOnMissingOrBrokenFiles) {
  plat::Error missing = Thrown([] { plat::LoadBitmapFile(kFixtures + "absent.bmp"); });
  EXPECT_EQ(missing.number, plat::kErrFileNotFound);
  EXPECT_NE(missing.description.find("absent.bmp"), std::string::npos);
  // A file that exists but cannot be read as a bitmap gives the platform error, not "File not
  // found", and the message must name the file.
  for (const char* name : {"truncated.bmp", "README.md"}) {
    plat::Error e = Thrown([&] { plat::LoadBitmapFile(kFixtures + name); });
    EXPECT_EQ(e.number, plat::kErrPlatform) << name;
    EXPECT_NE(e.description.find(name), std::string::npos) << e.description;
  }
}

TEST(SavePNG, WritesThePictureAsSeen) {
  Surface s(3, 2);
  s.pixels = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, plat::ToPixel(0x808080)};
  const mwtest::TempFolder folder("mw_platform_draw_shot");
  ASSERT_FALSE(folder.path().empty());
  const std::string path = (folder.path() / "shot.png").string();
  plat::SavePNG(s, path);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 33 bytes are the 8-byte signature and the whole header chunk: length 4, type 4, data 13 and
  // checksum 4. The check also guards the fixed offsets read below, with the type at 12, the width
  // at 16 and the height at 20.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(bytes.substr(12, 4), "IHDR");
  // PNG stores its numbers with the highest byte first. The uint8_t casts keep a byte above 0x7F
  // from being sign-extended where char is signed.
  auto be32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
           static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]);
  };
  EXPECT_EQ(be32(16), 3u);
  EXPECT_EQ(be32(20), 2u);
  // The pixels, read back by ImageMagick when it is there, within SDL's expansion tolerance of 2.
  const std::string txt = path + ".txt";
  if (std::system(("convert " + path + " -depth 8 txt:" + txt + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "ImageMagick's convert is not available to read the PNG back";
  // The grey 0x808080 does not come back as 128: it is cut to 16 in the five-bit channels and 32
  // in the six-bit one, which expand to about 132 and 130.
  const int want[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {132, 130, 132}};
  std::ifstream t(txt);
  std::string line;
  int seen = 0;
  while (std::getline(t, line)) {
    int x, y, r, g, b;
    // Lines that do not start with a position and three numbers, such as a heading, are passed
    // over.
    if (std::sscanf(line.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
    const int* w = want[y * 3 + x];
    EXPECT_NEAR(r, w[0], 2) << x << "," << y;
    EXPECT_NEAR(g, w[1], 2) << x << "," << y;
    EXPECT_NEAR(b, w[2], 2) << x << "," << y;
    ++seen;
  }
  // Without this count, a text file with no readable line would pass, as no pixel would have been
  // compared.
  EXPECT_EQ(seen, 6);
  Thrown([&] { plat::SavePNG(s, "/nonexistent-folder/x.png"); });
}

TEST(Surface, StartsClearedAndIsCounted) {
  // The count is taken relative to the start, and the inner block ends the life of both surfaces
  // before it is read again.
  const int before = Surface::LiveCount();
  {
    Surface a(3, 2), b(1, 1);
    EXPECT_EQ(Surface::LiveCount(), before + 2);
    EXPECT_EQ(a.pixels, std::vector<uint16_t>(6, 0));
    EXPECT_FALSE(a.hasColorKey);
    EXPECT_FALSE(a.dcHeld);
  }
  EXPECT_EQ(Surface::LiveCount(), before);
  // No destructor runs for an object whose constructor throws, so the refused surface must not
  // leave the count raised.
  Thrown([] { Surface bad(-1, 4); });
  EXPECT_EQ(Surface::LiveCount(), before);
}

TEST(Errors, StandardDescriptions) {
  // Raise fills in the standard text for its number, and a number without a text of its own, here
  // 1000, gets the general one. Fail goes the other way: the caller gives the text and the number
  // is the platform's.
  struct Case {
    int number;
    const char* text;
  };
  const Case cases[] = {{6, "Overflow"},
                        {9, "Subscript out of range"},
                        {53, "File not found"},
                        {62, "Input past end of file"},
                        {75, "Path/File access error"},
                        {5, "Invalid procedure call or argument"},
                        {1000, "Application-defined or object-defined error"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(plat::StandardDescription(c.number), c.text);
    plat::Error e = Thrown([&] { plat::Raise(c.number); });
    EXPECT_EQ(e.number, c.number);
    EXPECT_EQ(e.description, c.text);
  }
  plat::Error f = Thrown([] { plat::Fail("GetDC: no"); });
  EXPECT_EQ(f.number, plat::kErrPlatform);
  EXPECT_EQ(f.description, "GetDC: no");
}

// ---- What the window learns of the drawing --------------------------------------------------------

// Each drawing operation marks the rows it drew on, so that the window converts and sends only
// those; a copy onto a surface calls its after-copy hook once (the screen shows copies that no pump
// follows), a failed copy and the context's drawing do not.
TEST(ChangedRows, EachOperationMarksItsRowsAndCopiesCallTheHook) {
  // `top` and `bottom` are the expected marks with `bottom` exclusive, so 0, 0 means that nothing
  // was marked. `hooks` is how often the after-copy hook must have run.
  struct Case {
    const char* name;
    std::function<void(Surface& dest, const Surface& src)> draw;
    int top, bottom;
    int hooks;
  };
  const Case cases[] = {
      {"opaque copy",
       [](Surface& d, const Surface& s) {
         // Four rows copied to y = 5 fill rows 5 to 8, marked as 5 and 9.
         plat::BltFast(d, 3, 5, s, {0, 0, 8, 4}, 16);
       },
       5, 9, 1},
      {"whole rows",
       [](Surface& d, const Surface& s) {
         plat::BltFast(d, 0, 2, s, {0, 0, 20, 3}, 16);
       },
       2, 5, 1},
      {"keyed copy",
       [](Surface& d, const Surface& s) {
         plat::BltFast(d, 0, 10, s, {0, 0, 4, 6}, 17);
       },
       10, 16, 1},
      {"colour fill",
       [](Surface& d, const Surface&) {
         // A fill counts as a copy here: it calls the hook once, just as BltFast does.
         plat::BltColorFill(d, {1, 7, 5, 12}, 3);
       },
       7, 12, 1},
      {"failed copy",
       [](Surface& d, const Surface& s) {
         try {
           // Columns 18 to 25 leave the 20-wide destination. The error is caught inside the case
           // so that the marks and the hook count can still be checked.
           plat::BltFast(d, 18, 0, s, {0, 0, 8, 4}, 16);
         } catch (const plat::Error&) {
         }
       },
       0, 0, 0},
      {"text",
       [](Surface& d, const Surface&) {
         plat::DeviceContext dc = plat::GetDC(d);
         // The text marks the full height of its cells, 16 rows from 4, and not just the rows that
         // hold ink.
         plat::TextOut(dc, 0, 4, "A");
         plat::ReleaseDC(d, dc);
       },
       4, 20, 0},
      {"frame",
       [](Surface& d, const Surface&) {
         plat::DeviceContext dc = plat::GetDC(d);
         const plat::GdiHandle b = plat::CreateSolidBrush(0xFFFFFF);
         plat::FrameRect(dc, {2, 3, 9, 6}, b);
         plat::ReleaseDC(d, dc);
         plat::DeleteObject(b);
       },
       3, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface src(20, 8), dest(20, 24);
    Pattern(src);
    plat::SetColorKey(src, 0);
    int hooks = 0;
    dest.afterCopy = [](void* n) { ++*static_cast<int*>(n); };
    // The hook is a function without captures and gets this pointer back as its argument, so the
    // counter has to travel through it.
    dest.afterCopyOwner = &hooks;
    c.draw(dest, src);
    EXPECT_EQ(dest.changedTop, c.top);
    EXPECT_EQ(dest.changedBottom, c.bottom);
    // `changed` and the row range must agree: it is true exactly when the range is not empty.
    EXPECT_EQ(dest.changed, c.bottom > c.top);
    EXPECT_EQ(hooks, c.hooks);
  }
}

TEST(ChangedRows, MarksGrowToCoverEveryDrawingUntilCleared) {
  Surface s(10, 40);
  plat::BltColorFill(s, {0, 20, 4, 22}, 1);
  plat::BltColorFill(s, {0, 5, 4, 6}, 1);
  plat::BltColorFill(s, {0, 12, 4, 30}, 1);
  // A surface keeps one range and not a list. The fills cover rows 20-21, 5 and 12-29, and the
  // range 5 to 30 also takes in rows 6 to 11, where nothing was drawn.
  EXPECT_EQ(std::make_pair(s.changedTop, s.changedBottom), std::make_pair(5, 30));
  s.changedTop = s.changedBottom = 0;  // as the window leaves it after showing
  // The cleared range 0, 0 must count as empty. Taken as a real row 0, it would stretch the new
  // marks to 0 and 34.
  plat::BltColorFill(s, {0, 33, 4, 34}, 1);
  EXPECT_EQ(std::make_pair(s.changedTop, s.changedBottom), std::make_pair(33, 34));
}

// ---- Copies of rows that are equal already ---------------------------------------------------------

// A floor copied under sprites and then onto a screen, as a frame does: the second floor copy moves
// only the rows the sprite was drawn on, and the screen's copy only the rows that changed.
TEST(RowCopies, ACopyOverRowsEqualToTheirSourceMovesOnlyWhatWasDrawnSince) {
  Surface floor(40, 30), work(48, 34), screen(40, 30), sprite(8, 8);
  Pattern(floor);
  // Pattern writes the pixels directly, which the surface cannot notice, so the rows are marked by
  // hand.
  floor.MarkChanged(0, 30);
  Pattern(sprite);
  sprite.MarkChanged(0, 8);
  plat::SetColorKey(sprite, 0);
  // The work surface has a border of 4 columns and 2 rows around the 40x30 view, so floor row 0
  // lies on work row 2 and screen row 0.
  auto frame = [&](int sx, int sy) {
    plat::BltFast(work, 4, 2, floor, {0, 0, 40, 30}, 16);
    plat::BltFast(work, sx, sy, sprite, {0, 0, 8, 8}, 17);
    plat::BltFast(screen, 0, 0, work, {4, 2, 44, 32}, 16);
  };
  frame(10, 10);
  // Clearing the marks leaves those of the next copy alone to be read; the pixels stay as they
  // are.
  for (Surface* s : {&work, &screen}) s->changedTop = s->changedBottom = 0;
  plat::BltFast(work, 4, 2, floor, {0, 0, 40, 30}, 16);
  EXPECT_EQ(std::make_pair(work.changedTop, work.changedBottom), std::make_pair(10, 18)) << "only under the sprite";
  plat::BltFast(work, 20, 20, sprite, {0, 0, 8, 8}, 17);
  // The source's marks are cleared too before it is copied to the screen. The copy must still find
  // the rows drawn since the last one, so what it knows of equal rows cannot rest on this range.
  work.changedTop = work.changedBottom = 0;
  plat::BltFast(screen, 0, 0, work, {4, 2, 44, 32}, 16);
  // The screen's rows 8..15 lose the old sprite, 18..25 get the new one; the rows between do not
  // change and are not copied (the range spans them).
  EXPECT_EQ(std::make_pair(screen.changedTop, screen.changedBottom), std::make_pair(8, 26));
  screen.changedTop = screen.changedBottom = 0;
  plat::BltFast(screen, 0, 0, work, {4, 2, 44, 32}, 16);
  EXPECT_FALSE(screen.changedTop < screen.changedBottom) << "nothing changed: nothing copied";
}

// Whatever mix of copies, keyed sprites, fills, context drawing and copies within a surface: every
// surface holds exactly what plain copies give, after every operation.
TEST(RowCopies, EverySurfaceHoldsWhatPlainCopiesGive) {
  // Pairs a surface with the pixels it should hold. The sprite has no mirror because it is only
  // ever a source.
  struct Mirror {
    Surface* s;
    std::vector<uint16_t> want;
  };
  Surface floor(40, 30), work(48, 34), screen(40, 30), sprite(8, 8);
  Pattern(sprite);
  plat::SetColorKey(sprite, 0);
  std::vector<Mirror> all{{&floor, {}}, {&work, {}}, {&screen, {}}};
  for (Mirror& m : all) m.want = m.s->pixels;
  auto mirror = [&](Surface* s) -> std::vector<uint16_t>& {
    for (Mirror& m : all)
      if (m.s == s) return m.want;
    return all[0].want;
  };
  // The plain copy, pixel by pixel, on the mirrors (source pixels read before any is written).
  auto plain = [&](Surface* d, int x, int y, Surface* src, Rect r, bool keyed) {
    // The source is copied first, so a copy within one surface reads the pixels as they were
    // before any write.
    const std::vector<uint16_t> from = src == &sprite ? sprite.pixels : mirror(src);
    std::vector<uint16_t>& to = mirror(d);
    for (int j = r.top; j < r.bottom; ++j)
      for (int i = r.left; i < r.right; ++i) {
        const uint16_t v = from[static_cast<size_t>(j) * src->width + i];
        if (!keyed || v != 0) to[static_cast<size_t>(y + j - r.top) * d->width + x + i - r.left] = v;
      }
  };
  // A fixed seed makes each run take the same steps, so a failure reported at some step can be
  // reached again.
  uint32_t seed = 12345;
  auto rnd = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are dropped
    // before the remainder is taken.
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int step = 0; step < 4000; ++step) {
    const int op = rnd(8);
    if (op == 0) {  // the floor copy
      plat::BltFast(work, 4, 2, floor, {0, 0, 40, 30}, 16);
      plain(&work, 4, 2, &floor, {0, 0, 40, 30}, false);
    } else if (op == 1) {  // the play field's copy to the screen
      plat::BltFast(screen, 0, 0, work, {4, 2, 44, 32}, 16);
      plain(&screen, 0, 0, &work, {4, 2, 44, 32}, false);
    } else if (op == 2) {  // a sprite
      // x goes up to 40 and y up to 26, so the 8x8 sprite fits the 48x34 work surface even at the
      // far corner. BltFast would throw on a position outside.
      const int x = rnd(41), y = rnd(27);
      plat::BltFast(work, x, y, sprite, {0, 0, 8, 8}, 17);
      plain(&work, x, y, &sprite, {0, 0, 8, 8}, true);
    } else if (op == 3) {  // a fill on any surface (a floor redraw, a box)
      Surface* d = all[static_cast<size_t>(rnd(3))].s;
      const int l = rnd(d->width - 1), t = rnd(d->height - 1);
      // The rectangle is at least one pixel wide and high and ends at the surface's edge at the
      // latest: with l = 5 and a width of 40, the right edge lies between 6 and 40. BltColorFill
      // refuses both empty and overhanging ones.
      const Rect r{l, t, l + 1 + rnd(d->width - l), t + 1 + rnd(d->height - t)};
      const uint16_t v = static_cast<uint16_t>(rnd(65536));
      plat::BltColorFill(*d, r, v);
      for (int j = r.top; j < r.bottom; ++j)
        for (int i = r.left; i < r.right; ++i) mirror(d)[static_cast<size_t>(j) * d->width + i] = v;
    } else if (op == 4) {  // context drawing on the screen or the work surface
      Surface* d = rnd(2) ? &screen : &work;
      plat::DeviceContext dc = plat::GetDC(*d);
      const plat::GdiHandle b = plat::CreateSolidBrush(static_cast<uint32_t>(rnd(0xFFFFFF)));
      const int l = rnd(20), t = rnd(20);
      plat::FrameRect(dc, {l, t, l + 2 + rnd(10), t + 2 + rnd(10)}, b);
      plat::ReleaseDC(*d, dc);
      plat::DeleteObject(b);
      // What is tested is the next copy, which must see that these rows no longer equal their
      // source.
      mirror(d) = d->pixels;  // the frame's pixels are the drawing layer's own business
    } else if (op == 5) {     // a copy of another shape between the surfaces
      const int l = rnd(30), t = rnd(20), x = rnd(8), y = rnd(4);
      // The offset differs from the usual (4,2) and just ten columns are written, so the rows
      // touched no longer match the floor rows they were copied from.
      plat::BltFast(work, x, y, floor, {l, t, l + 10, t + 10}, 16);
      plain(&work, x, y, &floor, {l, t, l + 10, t + 10}, false);
    } else if (op == 6) {  // a copy within one surface
      const int t = rnd(20), y = rnd(20);
      // Source and destination rows often overlap: for t = 3 and y = 5, rows 5 to 12 are both read
      // and written.
      plat::BltFast(work, 0, y, work, {0, t, 48, t + 10}, 16);
      plain(&work, 0, y, &work, {0, t, 48, t + 10}, false);
    } else {  // the work surface copied back into the floor (the slide-out's way)
      const int off = rnd(4);
      // The floor, normally the source, becomes the destination here, so what is known about equal
      // rows must hold in both directions. With `off` at most 3, the last row read is 32 of 34.
      plat::BltFast(floor, 0, 0, work, {0, off, 40, off + 30}, 16);
      plain(&floor, 0, 0, &work, {0, off, 40, off + 30}, false);
    }
    // All three surfaces are compared after every step, not just the one drawn on, so the first
    // wrong row stops the test at the operation that caused it.
    for (const Mirror& m : all) ASSERT_EQ(m.s->pixels, m.want) << "after step " << step << " (operation " << op << ")";
  }
}

}  // namespace
