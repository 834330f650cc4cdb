// Drawing surfaces in RGB565 with the fast blits, the colour fill and the colour key, and the
// device context that draws text, pens, brushes and rectangles on a surface.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace plat {

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Brings `shown` (a w-pixel-wide picture as a window last showed it) up to `now` in rows
// top..bottom-1, and calls band(left, top, right, bottom) (right and bottom exclusive) for each run
// of consecutive rows that changed, with the columns that changed in it, as soon as the run ends:
// the rows below it are not brought up yet. With `all`, every row counts as changed, whole.
template <typename Band>
void CopyChangedBands(const uint16_t* now, uint16_t* shown, int w, int top, int bottom, bool all, Band&& band) {
  int bandTop = -1, bandLeft = w, bandRight = -1;
  for (int y = top; y <= bottom; ++y) {
    int left = w, right = -1;
    if (y < bottom) {
      const uint16_t* from = now + static_cast<size_t>(y) * w;
      uint16_t* was = shown + static_cast<size_t>(y) * w;
      if (all || std::memcmp(from, was, static_cast<size_t>(w) * 2) != 0) {
        left = 0;
        while (!all && from[left] == was[left]) ++left;
        right = w - 1;
        while (!all && from[right] == was[right]) --right;
        std::memcpy(was + left, from + left, static_cast<size_t>(right - left + 1) * 2);
      }
    }
    if (right >= 0) {
      if (bandTop < 0) bandTop = y;
      bandLeft = std::min(bandLeft, left);
      bandRight = std::max(bandRight, right);
    } else if (bandTop >= 0) {
      band(bandLeft, bandTop, bandRight + 1, y);
      bandTop = -1, bandLeft = w, bandRight = -1;
    }
  }
}

// A colour reference 0x00BBGGRR reduced to RGB565 by truncation (R>>3, G>>2, B>>3).
constexpr uint16_t ToPixel(uint32_t colorref) {
  uint32_t r = colorref & 0xFF, g = (colorref >> 8) & 0xFF, b = (colorref >> 16) & 0xFF;
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A surface: width x height RGB565 pixels, cleared to 0 when made. Owned by whoever made it
// (the game holds its surfaces in unique_ptrs; releasing is destroying). Live surfaces are counted.
struct Surface {
  Surface(int w, int h);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int width;
  int height;
  std::vector<uint16_t> pixels;  // row-major, width * height
  bool hasColorKey = false;
  uint16_t colorKey = 0;
  bool dcHeld = false;   // a device context is out on this surface
  bool changed = false;  // set by every drawing operation; the window presents the primary when set
  // The rows drawn on since the window last showed the surface: changedTop..changedBottom-1
  // (empty when equal). Every drawing operation widens it; the window clears it when it shows.
  int changedTop = 0, changedBottom = 0;
  // Marks rows top..bottom-1 as drawn on (and the surface changed); with `left` and `right`, only
  // columns left..right-1 of them.
  void MarkChanged(int top, int bottom);
  void MarkChanged(int top, int bottom, int left, int right);

  // What the copies know of each row, so that a copy of rows already equal to their source moves
  // only the columns drawn on since (surface.cpp; empty until the first drawing operation). A
  // pixel written other than through the drawing operations must be followed by MarkChanged.
  struct RowState {
    uint64_t version = 0;                                 // changes with every drawing on the row
    uint64_t from = 0;                                    // the surface this row was last copied from (its id); 0: none
    uint64_t fromVersion = 0;                             // ... that row's version then
    int32_t fromRow = 0, fromLeft = 0, x = 0, width = 0;  // ... the copy: row, columns, where
    int32_t dirtyLeft = 0, dirtyRight = 0;                // columns drawn on since that copy (empty: equal)
  };
  const uint64_t id;  // unique among all surfaces made in the run
  std::vector<RowState> rows;

  // Called after every copy onto this surface (BltFast, the colour fill): the window's primary
  // shows such copies even when no pump or tick read follows them. Set by the window; not owned.
  void (*afterCopy)(void* owner) = nullptr;
  void* afterCopyOwner = nullptr;

  uint16_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  static int LiveCount();  // surfaces alive now, for leak checks
};

constexpr uint32_t kBltFastWait = 16;        // opaque copy
constexpr uint32_t kBltFastSrcColorKey = 1;  // with kBltFastWait: skip source key pixels

// Copies `src` rectangle of `source` so that its top-left lands at (x, y) of `dest`. Flags 16 copy
// opaquely; 17 skip source pixels equal to the source's colour key. Never clips: a rectangle outside
// the source, a destination outside `dest`, an empty or inverted rectangle, or either surface with
// its device context held throws Error. Copying a surface onto itself is allowed (rows may overlap).
// A keyed copy from a surface that has no colour key copies opaquely.
void BltFast(Surface& dest, int32_t x, int32_t y, const Surface& source, const Rect& src, uint32_t flags);

// The colour-fill blit: fills `rect` of `dest` with the 16-bit `fill` value. Fails like BltFast.
void BltColorFill(Surface& dest, const Rect& rect, uint16_t fill);

// Source colour key (the low = high single value): later keyed copies skip these pixels.
void SetColorKey(Surface& s, uint16_t key);

// ---- GDI-like drawing -------------------------------------------------------------------------

// Pens and brushes are handles into the drawing layer's table; 0 is no object.
using GdiHandle = uint32_t;
// The stock objects a fresh context holds. SelectObject returns these when the stock object was
// selected, so that selecting its result back restores the context; they are never deleted.
constexpr GdiHandle kStockBlackPen = 0xFFFF0001;
constexpr GdiHandle kStockWhiteBrush = 0xFFFF0002;
GdiHandle CreatePen(int width, uint32_t colorref);  // a solid pen, width 1 or 2
GdiHandle CreateSolidBrush(uint32_t colorref);
// Deletes a pen or brush. Deleting an unknown handle or one still selected into a context fails.
void DeleteObject(GdiHandle h);
int GdiObjectCount();  // pens and brushes alive now, for leak checks

// A device context on a surface: while it is held, blits to or from the surface fail.
// A fresh context has a white brush, a black pen of width 1, black text on a white background.
struct DeviceContext {
  Surface* surface = nullptr;
  uint32_t textColor = 0x000000;
  uint32_t bkColor = 0xFFFFFF;
  GdiHandle pen = 0;    // 0 = the stock black pen
  GdiHandle brush = 0;  // 0 = the stock white brush
};

// Takes the surface's context. Fails (Error) when one is already held.
DeviceContext GetDC(Surface& s);
// Gives it back. Fails when the context is not the surface's held one.
void ReleaseDC(Surface& s, DeviceContext& dc);

uint32_t SetTextColor(DeviceContext& dc, uint32_t colorref);  // returns the previous colour
uint32_t SetBkColor(DeviceContext& dc, uint32_t colorref);
// Selects a pen or brush into the context; returns the one of the same kind selected before
// (kStockBlackPen / kStockWhiteBrush for the stock ones). Fails on 0 or an unknown handle.
GdiHandle SelectObject(DeviceContext& dc, GdiHandle h);

// Text in the embedded DejaVu Sans Bold (glyph cells 16 pixels high), its cells filled with the
// background colour, top-left at (x, y). Pixels outside the surface are not drawn.
void TextOut(DeviceContext& dc, int x, int y, const std::string& text);
// Width and height in pixels that TextOut paints for `text`.
void TextExtent(const std::string& text, int& width, int& height);

// Outline in the selected pen, inside filled with the selected brush. A pen of width 1 draws the
// rectangle's border pixels (left..right-1, top..bottom-1); width 2 draws a 2-pixel border on
// that line: at the left and top one pixel outside it and the line itself, at the right and bottom
// the line (right-1, bottom-1) and one pixel inside it. Clipped at the surface's edges.
void Rectangle(DeviceContext& dc, int left, int top, int right, int bottom);
void FillRect(DeviceContext& dc, const Rect& r, GdiHandle brush);
void FrameRect(DeviceContext& dc, const Rect& r, GdiHandle brush);  // one pixel wide, inside r

// Intersection of two rectangles; returns false (and an empty dest) when they do not overlap.
// Rectangles that only share an edge do not overlap.
bool IntersectRect(Rect& dest, const Rect& a, const Rect& b);

// ---- Pictures, image lists and the canvas -----------------------------------------------------

// A 24-bit picture: colour references 0x00BBGGRR, row-major.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// An image list: pictures numbered from 1, all drawn at the list's one picture size.
struct ImageList {
  int imageWidth = 0;
  int imageHeight = 0;
  std::vector<Picture> images;
  std::vector<std::string> keys;           // picture i's key at i - 1 ("" for none)
  std::unordered_set<std::string> keySet;  // the non-empty keys, for the test of a repeated one

  int16_t Count() const { return static_cast<int16_t>(images.size()); }
  void Clear();
  // Adds a picture under a key at the end (index = Count() + 1). A picture whose size differs from
  // the list's picture size, or a key already in the list, is refused with an Error.
  void Add(const std::string& key, Picture p);
  // Draws picture n (1..Count) opaquely with its top-left at (xTwips, yTwips) converted with the
  // screen's twips per pixel; the picture's colours are reduced to RGB565. Fails on a bad index.
  void Draw(int n, DeviceContext& dc, float xTwips, float yTwips) const;
};

// The hidden picture box: a canvas sized in twips that SetPixel paints, then taken as a picture.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  void SetSizeTwips(float widthTwips, float heightTwips);  // rounds to whole pixels; fails if < 0
  // Raises the error SetSizeTwips would raise for this size, without sizing anything.
  void CheckSizeTwips(float widthTwips, float heightTwips) const;
  // Sets pixel (x, y) to a colour reference; the top byte is ignored; outside the canvas nothing.
  void SetPixel(int x, int y, int32_t colorref) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(colorref) & 0xFFFFFF;
  }
  Picture Image() const;
};

// The screen's twips (1/1440 inch) per pixel: 15 horizontally and vertically (96 dots per inch).
float ScreenTwipsPerPixelX();
float ScreenTwipsPerPixelY();

// A backend reads bitmap files into pictures and writes surfaces as PNG (LoadBitmapFile, SavePNG:
// platform/backend.h).

}  // namespace plat
