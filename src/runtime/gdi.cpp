// The GDI-like drawing on a surface: the pen and brush table, device contexts, rectangles and the
// rectangle arithmetic. Every drawing operation clips at the surface's edges.
#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "runtime/draw_internal.h"
#include "runtime/errors.h"
#include "runtime/surface.h"

namespace plat {
namespace {

enum class Kind { Pen, Brush };

struct GdiObject {
  Kind kind;
  int width;         // pens only
  uint32_t color;    // colour reference
  int selected = 0;  // contexts that hold it selected
};

// The pens and brushes alive now, by handle. Written by Create*/DeleteObject/SelectObject/ReleaseDC;
// lives for the whole run.
struct GdiTable {
  std::map<GdiHandle, GdiObject> objects;
  GdiHandle next = 0x100;
};

GdiTable& Table() {
  static GdiTable table;
  return table;
}

// Handles count up from 0x100 and a freed one is not put back, so a stale handle is not found
// rather than naming a newer object.
GdiHandle Add(const GdiObject& o) {
  GdiTable& t = Table();
  GdiHandle h = t.next++;
  t.objects.emplace(h, o);
  return h;
}

// Takes the lowest four bits first and puts each digit in front, so 0x1A3 goes "3", "A3", "1A3"
// and gives "&H1A3". The test comes after the step, so 0 still gives "&H0".
std::string Hex(GdiHandle h) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[h & 15]);
    h >>= 4;
  } while (h != 0);
  return "&H" + s;
}

// The pointer stays good while other objects are added or erased (std::map keeps its nodes in
// place), but not once this object itself is erased.
GdiObject* Find(GdiHandle h) {
  auto it = Table().objects.find(h);
  return it == Table().objects.end() ? nullptr : &it->second;
}

// An empty slot's 0 is not in the table, so callers may pass a slot without testing it first.
void Deselect(GdiHandle h) {
  if (GdiObject* o = Find(h)) --o->selected;
}

// The colour of a brush given by handle (0 counts as no brush and fails).
uint16_t BrushPixel(GdiHandle brush, const char* op) {
  // The stock brush has no table entry, so it must be answered before the lookup.
  if (brush == kStockWhiteBrush) return ToPixel(0xFFFFFF);
  const GdiObject* o = Find(brush);
  if (o == nullptr || o->kind != Kind::Brush) Fail(std::string(op) + ": " + Hex(brush) + " is not a brush");
  return ToPixel(o->color);
}

}  // namespace

namespace internal {

Surface& HeldSurface(const DeviceContext& dc, const char* op) {
  if (dc.surface == nullptr || !dc.surface->dcHeld) Fail(std::string(op) + ": the device context is not held");
  return *dc.surface;
}

// Right and bottom are exclusive. On a surface 320 wide, columns -5 to 10 paint 0..9. The 64-bit
// edges let callers widen int coordinates without overflow; after clipping they fit the surface
// again.
void FillClipped(Surface& s, int64_t left, int64_t top, int64_t right, int64_t bottom, uint16_t px) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, s.width);
  bottom = std::min<int64_t>(bottom, s.height);
  if (left >= right || top >= bottom) return;
  for (int64_t y = top; y < bottom; ++y) {
    uint16_t* row = s.pixels.data() + static_cast<size_t>(y) * s.width;
    std::fill(row + left, row + right, px);
  }
  s.MarkChanged(static_cast<int>(top), static_cast<int>(bottom));
}

}  // namespace internal

GdiHandle CreatePen(int width, uint32_t colorref) {
  if (width < 0) Fail("CreatePen: a pen " + std::to_string(width) + " pixels wide cannot be made");
  // A width of 0 becomes 1, so Rectangle always has an outline to draw. The mask keeps the
  // colour's low 24 bits.
  return Add({Kind::Pen, std::max(width, 1), colorref & 0xFFFFFF});
}

GdiHandle CreateSolidBrush(uint32_t colorref) { return Add({Kind::Brush, 0, colorref & 0xFFFFFF}); }

void DeleteObject(GdiHandle h) {
  if (h == kStockBlackPen || h == kStockWhiteBrush) return;  // stock objects are never deleted
  GdiObject* o = Find(h);
  if (o == nullptr) Fail("DeleteObject: " + Hex(h) + " is not a pen or brush");
  // A context stores only the handle, so erasing a selected object would leave that context naming
  // nothing. Select another object or release the context first.
  if (o->selected > 0) Fail("DeleteObject: " + Hex(h) + " is still selected into a device context");
  Table().objects.erase(h);
}

// Stock objects are not in the table and so are not counted.
int GdiObjectCount() { return static_cast<int>(Table().objects.size()); }

DeviceContext GetDC(Surface& s) {
  if (s.dcHeld) Fail("GetDC: the surface's device context is already held");
  s.dcHeld = true;
  DeviceContext dc;
  dc.surface = &s;
  return dc;
}

void ReleaseDC(Surface& s, DeviceContext& dc) {
  if (!s.dcHeld || dc.surface != &s) Fail("ReleaseDC: the context is not the surface's held one");
  // Gives up the context's hold on its pen and brush, so both can be deleted afterwards without
  // selecting the earlier ones back.
  Deselect(dc.pen);
  Deselect(dc.brush);
  s.dcHeld = false;
  dc = DeviceContext{};
}

uint32_t SetTextColor(DeviceContext& dc, uint32_t colorref) { return std::exchange(dc.textColor, colorref); }

uint32_t SetBkColor(DeviceContext& dc, uint32_t colorref) { return std::exchange(dc.bkColor, colorref); }

// A slot holding 0 means the stock object of that kind. The handle returned is the one replaced,
// with 0 turned into the stock handle, so passing it back later restores the earlier state.
GdiHandle SelectObject(DeviceContext& dc, GdiHandle h) {
  internal::HeldSurface(dc, "SelectObject");
  GdiHandle* slot = nullptr;
  GdiHandle stock = 0;
  if (h == kStockBlackPen || h == kStockWhiteBrush) {
    slot = h == kStockBlackPen ? &dc.pen : &dc.brush;
    stock = h;
  } else {
    GdiObject* o = Find(h);
    if (o == nullptr) Fail("SelectObject: " + Hex(h) + " is not a pen or brush");
    slot = o->kind == Kind::Pen ? &dc.pen : &dc.brush;
    stock = o->kind == Kind::Pen ? kStockBlackPen : kStockWhiteBrush;
    // Counted before the old object is let go, so selecting the same handle again leaves its count
    // unchanged.
    ++o->selected;
  }
  const GdiHandle before = *slot;
  Deselect(before);
  *slot = h == stock ? 0 : h;
  return before == 0 ? stock : before;
}

void Rectangle(DeviceContext& dc, int left, int top, int right, int bottom) {
  Surface& s = internal::HeldSurface(dc, "Rectangle");
  // An empty rectangle returns before the pen and brush are looked up.
  if (right <= left || bottom <= top) return;
  int width = 1;
  uint16_t pen = ToPixel(0x000000);
  if (dc.pen != 0) {
    const GdiObject* o = Find(dc.pen);
    if (o == nullptr) Fail("Rectangle: the selected pen no longer exists");
    width = o->width;
    pen = ToPixel(o->color);
  }
  // BrushPixel rejects 0, so the empty slot is turned into white here.
  const uint16_t brush = dc.brush == 0 ? ToPixel(0xFFFFFF) : BrushPixel(dc.brush, "Rectangle");
  // The outline's outer edge: width/2 pixels outside the border line on the top and left, the
  // rest inside it; on the right and bottom the line at right-1, bottom-1 and the rest inside.
  const int64_t out = width / 2, in = width - 1 - out;
  // With a pen 3 wide, out and in are both 1: left 10 and right 20 give l = 9 and r = 21, so the
  // side bands cover columns 9..11 and 18..20, centred on 10 and 19.
  const int64_t l = int64_t{left} - out, t = int64_t{top} - out;
  const int64_t r = int64_t{right} + in, b = int64_t{bottom} + in;  // exclusive
  // When the pen is wider than the space inside, these edges cross and FillClipped paints nothing;
  // the outline bands then cover the whole shape.
  internal::FillClipped(s, l + width, t + width, r - width, b - width, brush);
  internal::FillClipped(s, l, t, r, t + width, pen);                  // top
  internal::FillClipped(s, l, b - width, r, b, pen);                  // bottom
  internal::FillClipped(s, l, t + width, l + width, b - width, pen);  // left
  internal::FillClipped(s, r - width, t + width, r, b - width, pen);  // right
}

void FillRect(DeviceContext& dc, const Rect& r, GdiHandle brush) {
  Surface& s = internal::HeldSurface(dc, "FillRect");
  // The brush is resolved before any clipping, so a bad handle fails even when the rectangle is
  // empty or off the surface.
  internal::FillClipped(s, r.left, r.top, r.right, r.bottom, BrushPixel(brush, "FillRect"));
}

void FrameRect(DeviceContext& dc, const Rect& r, GdiHandle brush) {
  Surface& s = internal::HeldSurface(dc, "FrameRect");
  const uint16_t px = BrushPixel(brush, "FrameRect");
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The frame is one pixel thick and lies inside the rectangle: for 0..10 both ways it paints rows
  // 0 and 9 and columns 0 and 9.
  internal::FillClipped(s, r.left, r.top, r.right, int64_t{r.top} + 1, px);
  internal::FillClipped(s, r.left, int64_t{r.bottom} - 1, r.right, r.bottom, px);
  internal::FillClipped(s, r.left, r.top, int64_t{r.left} + 1, r.bottom, px);
  internal::FillClipped(s, int64_t{r.right} - 1, r.top, r.right, r.bottom, px);
}

// Edges that only touch do not intersect: 0..10 and 10..20 give left 10 and right 10, which counts
// as empty. The result is built apart from `dest`, so `dest` may be `a` or `b` itself.
bool IntersectRect(Rect& dest, const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    dest = Rect{};
    return false;
  }
  dest = r;
  return true;
}

}  // namespace plat
