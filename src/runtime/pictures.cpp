// 24-bit pictures: image lists drawn onto a context and the hidden picture-box canvas (no SDL
// here; bitmap and PNG files are bitmap_files.cpp's on the desktop).
#include <cmath>
#include <string>

#include "runtime/draw_internal.h"
#include "runtime/errors.h"
#include "runtime/surface.h"

namespace plat {
namespace {

// Stores pictures as 32-bit colour references and brings them to 16-bit surfaces. An ImageList
// admits pictures of one size and draws them by number, clipped, converting pixel by pixel with
// ToPixel; a Canvas keeps its own pixel buffer, which survives resizing and is handed out as a
// Picture. Both take positions or sizes in twips and round them to whole pixels through the same
// two scale functions.
constexpr float kTwipsPerPixel = 15.0f;  // 96 dots per inch
constexpr int kMaxPictureSide = 1 << 14;

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

}  // namespace

void ImageList::Clear() {
  // The list's size stays set, so after a Clear the next picture must still match it.
  images.clear();
  keys.clear();
  keySet.clear();
}

void ImageList::Add(const std::string& key, Picture p) {
  if (images.empty() && imageWidth == 0 && imageHeight == 0) {  // an unsized list takes the first picture's size
    imageWidth = p.width;
    imageHeight = p.height;
  }
  if (p.width != imageWidth || p.height != imageHeight)
    Fail("ImageList.Add: a " + Size(p.width, p.height) + " picture in a list of " + Size(imageWidth, imageHeight) +
         " pictures");
  if (p.pixels.size() != static_cast<size_t>(p.width) * p.height)
    Fail("ImageList.Add: the picture " + key + " holds the wrong number of pixels");
  if (!key.empty() && keySet.count(key) != 0) Fail("ImageList.Add: the key " + key + " is already in the list");
  if (images.size() >= 32767) Fail("ImageList.Add: the list is full");
  images.push_back(std::move(p));
  // `keys` stays parallel to `images`, so an empty key is stored here too; it is left out of
  // `keySet`, which lets several pictures go without a key.
  keys.push_back(key);
  if (!key.empty()) keySet.insert(key);
}

void ImageList::Draw(int n, DeviceContext& dc, float xTwips, float yTwips) const {
  Surface& s = internal::HeldSurface(dc, "ImageList.Draw");
  if (n < 1 || n > Count()) throw Error(kErrSubscript, "ImageList.Draw: there is no picture " + std::to_string(n));
  const Picture& p = images[static_cast<size_t>(n) - 1];
  // Under the default rounding mode halves go to the even pixel: 22.5 twips is 1.5 and gives 2,
  // while 37.5 is 2.5 and also gives 2.
  const double x = std::nearbyint(xTwips / ScreenTwipsPerPixelX());
  const double y = std::nearbyint(yTwips / ScreenTwipsPerPixelY());
  // Phrased as a negation so that NaN fails too. The bound also keeps the integer casts and the
  // edge sums below from overflowing.
  if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) Fail("ImageList.Draw: the position is out of range");
  const int64_t px = static_cast<int64_t>(x), py = static_cast<int64_t>(y);
  // GDI clips at the surface's edges.
  const int64_t x0 = std::max<int64_t>(px, 0), x1 = std::min<int64_t>(px + p.width, s.width);
  const int64_t y0 = std::max<int64_t>(py, 0), y1 = std::min<int64_t>(py + p.height, s.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t row = y0; row < y1; ++row) {
    // Subtracting the unclipped origin skips the hidden part: with py = -10, surface row 0 reads
    // picture row 10.
    const uint32_t* from = p.pixels.data() + static_cast<size_t>(row - py) * p.width;
    uint16_t* to = s.pixels.data() + static_cast<size_t>(row) * s.width;
    for (int64_t col = x0; col < x1; ++col) to[col] = ToPixel(from[col - px]);
  }
  s.MarkChanged(static_cast<int>(y0), static_cast<int>(y1));
}

void Canvas::CheckSizeTwips(float widthTwips, float heightTwips) const {
  const double w = std::nearbyint(widthTwips / ScreenTwipsPerPixelX());
  const double h = std::nearbyint(heightTwips / ScreenTwipsPerPixelY());
  // The negated test refuses NaN as well. The limit is inclusive, so 245760 twips (16384 pixels)
  // passes, and -7 twips rounds to zero and passes too.
  if (!(w >= 0 && h >= 0 && w <= kMaxPictureSide && h <= kMaxPictureSide))
    Fail("Picture box: a size of " + std::to_string(widthTwips) + " x " + std::to_string(heightTwips) +
         " twips cannot be set");
}

void Canvas::SetSizeTwips(float widthTwips, float heightTwips) {
  // Runs before anything is changed, so a refused size leaves the canvas as it was, and the casts
  // to int below are within range.
  CheckSizeTwips(widthTwips, heightTwips);
  const double w = std::nearbyint(widthTwips / ScreenTwipsPerPixelX());
  const double h = std::nearbyint(heightTwips / ScreenTwipsPerPixelY());
  // The persistent image keeps its overlapping part; new area starts black.
  const int nw = static_cast<int>(w), nh = static_cast<int>(h);
  std::vector<uint32_t> next(static_cast<size_t>(nw) * nh, 0);
  for (int y = 0; y < std::min(height, nh); ++y)
    for (int x = 0; x < std::min(width, nw); ++x)
      next[static_cast<size_t>(y) * nw + x] = pixels[static_cast<size_t>(y) * width + x];
  // The old width is the row stride of the old buffer, so the fields may change only after the
  // copy.
  width = nw;
  height = nh;
  pixels = std::move(next);
}

Picture Canvas::Image() const { return Picture{width, height, pixels}; }

float ScreenTwipsPerPixelX() { return kTwipsPerPixel; }
float ScreenTwipsPerPixelY() { return kTwipsPerPixel; }

}  // namespace plat
