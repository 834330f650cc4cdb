// Surfaces and their fast copies: making and counting surfaces, BltFast (opaque and keyed), the
// colour fill and the colour key. These copies are the game's per-frame cost; keep them tight.
#include "runtime/surface.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/errors.h"

namespace plat {
namespace {

constexpr int64_t kMaxSurfacePixels = int64_t{1} << 26;  // far above any surface the game makes

// Surfaces alive now; written by the constructor and destructor, read by leak checks.
int& LiveSurfaces() {
  static int live = 0;
  return live;
}

std::string Corners(int64_t l, int64_t t, int64_t r, int64_t b) {
  return "(" + std::to_string(l) + "," + std::to_string(t) + ")-(" + std::to_string(r) + "," + std::to_string(b) + ")";
}

std::string Size(const Surface& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

bool Inside(const Surface& s, int64_t l, int64_t t, int64_t r, int64_t b) {
  return l >= 0 && t >= 0 && r <= s.width && b <= s.height;
}

// The last id given to a surface and the last row version, for the whole run.
uint64_t& LastId() {
  static uint64_t id = 0;
  return id;
}
uint64_t NextVersion() {
  static uint64_t version = 0;
  return ++version;
}

void WidenChanged(Surface& s, int top, int bottom) {
  if (s.changedTop >= s.changedBottom) {
    s.changedTop = top, s.changedBottom = bottom;
  } else {
    s.changedTop = std::min(s.changedTop, top);
    s.changedBottom = std::max(s.changedBottom, bottom);
  }
  s.changed = true;
}

Surface::RowState& RowOf(Surface& s, int row) {
  if (s.rows.empty()) s.rows.resize(static_cast<size_t>(s.height));
  return s.rows[static_cast<size_t>(row)];
}

// One keyed row between rows that do not overlap: eight pixels at a time, then the tail.
using Pixels8 = uint16_t __attribute__((vector_size(16)));
void KeyedRow(uint16_t* __restrict d, const uint16_t* __restrict s, int n, uint16_t key) {
  const Pixels8 keys = Pixels8{} + key;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    Pixels8 sv, dv;
    std::memcpy(&sv, s + i, sizeof sv);
    std::memcpy(&dv, d + i, sizeof dv);
    const Pixels8 skip = reinterpret_cast<Pixels8>(sv == keys);
    dv = (dv & skip) | (sv & ~skip);
    std::memcpy(d + i, &dv, sizeof dv);
  }
  for (; i < n; ++i)
    if (s[i] != key) d[i] = s[i];
}

// A keyed row copied within one row of a surface: the direction keeps unread pixels intact.
void KeyedRowInPlace(uint16_t* d, const uint16_t* s, int n, uint16_t key) {
  if (d > s) {
    for (int i = n - 1; i >= 0; --i)
      if (s[i] != key) d[i] = s[i];
  } else {
    for (int i = 0; i < n; ++i)
      if (s[i] != key) d[i] = s[i];
  }
}

}  // namespace

Surface::Surface(int w, int h) : width(w), height(h), id(++LastId()) {
  if (w < 0 || h < 0 || static_cast<int64_t>(w) * h > kMaxSurfacePixels)
    Fail("CreateSurface: a " + std::to_string(w) + "x" + std::to_string(h) + " surface cannot be made");
  pixels.assign(static_cast<size_t>(w) * h, 0);
  ++LiveSurfaces();
}

Surface::~Surface() { --LiveSurfaces(); }

int Surface::LiveCount() { return LiveSurfaces(); }

void Surface::MarkChanged(int top, int bottom) {
  top = std::max(top, 0), bottom = std::min(bottom, height);
  if (top >= bottom) return;
  for (int r = top; r < bottom; ++r) {
    RowState& row = RowOf(*this, r);
    row.version = NextVersion();
    row.from = 0;  // the columns are not known: the row equals no copy any more
  }
  WidenChanged(*this, top, bottom);
}

void Surface::MarkChanged(int top, int bottom, int left, int right) {
  top = std::max(top, 0), bottom = std::min(bottom, height);
  if (top >= bottom || left >= right) return;
  for (int r = top; r < bottom; ++r) {
    RowState& row = RowOf(*this, r);
    row.version = NextVersion();
    if (row.dirtyLeft >= row.dirtyRight) {
      row.dirtyLeft = left, row.dirtyRight = right;
    } else {
      row.dirtyLeft = std::min(row.dirtyLeft, left);
      row.dirtyRight = std::max(row.dirtyRight, right);
    }
  }
  WidenChanged(*this, top, bottom);
}

void BltFast(Surface& dest, int32_t x, int32_t y, const Surface& source, const Rect& src, uint32_t flags) {
  if ((flags & ~(kBltFastWait | kBltFastSrcColorKey)) != 0) Fail("BltFast: unknown flags " + std::to_string(flags));
  if (dest.dcHeld) Fail("BltFast: the destination's device context is held");
  if (source.dcHeld) Fail("BltFast: the source's device context is held");
  if (src.right <= src.left || src.bottom <= src.top)
    Fail("BltFast: the source rectangle " + Corners(src.left, src.top, src.right, src.bottom) + " is empty");
  if (!Inside(source, src.left, src.top, src.right, src.bottom))
    Fail("BltFast: source rectangle " + Corners(src.left, src.top, src.right, src.bottom) + " leaves the " +
         Size(source) + " source");
  const int w = src.right - src.left, h = src.bottom - src.top;
  const int64_t r = int64_t{x} + w, b = int64_t{y} + h;
  if (!Inside(dest, x, y, r, b))
    Fail("BltFast: destination " + Corners(x, y, r, b) + " leaves the " + Size(dest) + " destination");

  const bool keyed = (flags & kBltFastSrcColorKey) != 0 && source.hasColorKey;
  const bool same = &dest == &source;
  const size_t sw = static_cast<size_t>(source.width), dw = static_cast<size_t>(dest.width);
  const uint16_t* sp = source.pixels.data() + static_cast<size_t>(src.top) * sw + src.left;
  uint16_t* dp = dest.pixels.data() + static_cast<size_t>(y) * dw + x;

  if (!same && !keyed && !source.rows.empty()) {
    // An opaque copy from a surface the drawing operations have written: a row that equals its
    // source already, but for the columns drawn on since, gets those columns only.
    int top = h, bottom = 0;
    for (int i = 0; i < h; ++i) {
      const Surface::RowState& from = source.rows[static_cast<size_t>(src.top + i)];
      Surface::RowState& row = RowOf(dest, y + i);
      const uint16_t* s = sp + static_cast<size_t>(i) * sw;
      uint16_t* d = dp + static_cast<size_t>(i) * dw;
      int left = 0, right = w;  // columns of the copy to move
      if (row.from == source.id && row.fromVersion == from.version && row.fromRow == src.top + i &&
          row.fromLeft == src.left && row.x == x && row.width == w) {
        left = std::max(row.dirtyLeft - x, 0);
        right = std::min(row.dirtyRight - x, w);
      } else {
        row.from = source.id, row.fromVersion = from.version, row.fromRow = src.top + i;
        row.fromLeft = src.left, row.x = x, row.width = w;
      }
      row.dirtyLeft = row.dirtyRight = 0;
      if (left >= right) continue;
      std::memcpy(d + left, s + left, static_cast<size_t>(right - left) * sizeof(uint16_t));
      row.version = NextVersion();
      top = std::min(top, i), bottom = std::max(bottom, i + 1);
    }
    if (top < bottom) WidenChanged(dest, y + top, y + bottom);
    if (dest.afterCopy) dest.afterCopy(dest.afterCopyOwner);
    return;
  }
  if (!same && !keyed && static_cast<size_t>(w) == sw && sw == dw) {
    std::memcpy(dp, sp, static_cast<size_t>(w) * h * sizeof(uint16_t));  // whole rows: one copy
    dest.MarkChanged(y, y + h);
    if (dest.afterCopy) dest.afterCopy(dest.afterCopyOwner);
    return;
  }
  // Copying downwards within one surface goes bottom-up, so no source row is overwritten unread.
  const bool upward = same && y > src.top;
  for (int i = 0; i < h; ++i) {
    const int row = upward ? h - 1 - i : i;
    const uint16_t* s = sp + static_cast<size_t>(row) * sw;
    uint16_t* d = dp + static_cast<size_t>(row) * dw;
    if (!keyed) {
      if (same)
        std::memmove(d, s, static_cast<size_t>(w) * sizeof(uint16_t));
      else
        std::memcpy(d, s, static_cast<size_t>(w) * sizeof(uint16_t));
    } else if (same && y == src.top) {
      KeyedRowInPlace(d, s, w, source.colorKey);  // the only case where a row overlaps itself
    } else {
      KeyedRow(d, s, w, source.colorKey);  // distinct rows of one surface never overlap
    }
  }
  if (same)
    dest.MarkChanged(y, y + h);
  else
    dest.MarkChanged(y, y + h, x, x + w);
  if (dest.afterCopy) dest.afterCopy(dest.afterCopyOwner);
}

void BltColorFill(Surface& dest, const Rect& rect, uint16_t fill) {
  if (dest.dcHeld) Fail("Blt: the destination's device context is held");
  if (rect.right <= rect.left || rect.bottom <= rect.top)
    Fail("Blt: the rectangle " + Corners(rect.left, rect.top, rect.right, rect.bottom) + " is empty");
  if (!Inside(dest, rect.left, rect.top, rect.right, rect.bottom))
    Fail("Blt: rectangle " + Corners(rect.left, rect.top, rect.right, rect.bottom) + " leaves the " + Size(dest) +
         " destination");
  for (int32_t row = rect.top; row < rect.bottom; ++row) {
    uint16_t* d = dest.pixels.data() + static_cast<size_t>(row) * dest.width;
    std::fill(d + rect.left, d + rect.right, fill);
  }
  dest.MarkChanged(rect.top, rect.bottom, rect.left, rect.right);
  if (dest.afterCopy) dest.afterCopy(dest.afterCopyOwner);
}

void SetColorKey(Surface& s, uint16_t key) {
  s.hasColorKey = true;
  s.colorKey = key;
}

}  // namespace plat
