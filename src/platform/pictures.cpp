// 24-bit pictures: image lists drawn onto a context, the hidden picture-box canvas, Windows bitmap
// files read through SDL, and PNG files written through SDL2_image.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "platform/draw_internal.h"
#include "platform/errors.h"
#include "platform/surface.h"

namespace plat {
namespace {

constexpr float kTwipsPerPixel = 15.0f;  // 96 dots per inch
constexpr int kMaxPictureSide = 1 << 14;
// The largest bitmap file read: 16M pixels (4096 x 4096), far above the 640x480 the game shows,
// so that a corrupt header cannot make the decoder allocate gigabytes.
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 24;

std::string Size(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Writes an SDL surface of any format to a PNG file, freeing it.
void WritePNG(SDL_Surface* s, const std::string& path) {
  if (s == nullptr) Fail("SavePNG: " + path + ": " + SDL_GetError());
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
  SDL_FreeSurface(s);
  if (rgb == nullptr) Fail("SavePNG: " + path + ": " + SDL_GetError());
  const int rc = IMG_SavePNG(rgb, path.c_str());
  SDL_FreeSurface(rgb);
  if (rc != 0) Fail("SavePNG: " + path + " cannot be written: " + IMG_GetError());
}

uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Checks what a bitmap file's header declares before SDL decodes it: a picture larger than the
// limit, or uncompressed pixels that the file is too short to hold, fails here. SDL would allocate
// the declared size first, and it reads pictures of fewer than 8 bits a pixel past the end of the
// file as zeros instead of failing. Headers SDL does not take are left to its own error.
void CheckBitmapHeader(const std::string& path, int64_t fileSize) {
  unsigned char b[34] = {};
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return;
  const size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (n < 18 || b[0] != 'B' || b[1] != 'M') return;
  const uint32_t offBits = Le(b + 10, 4), headerSize = Le(b + 14, 4);
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0;
  // SDL takes the sizes even from a header that the file cuts off, and allocates them.
  if ((headerSize == 12 && n < 26) || (headerSize >= 40 && n < 34))
    Fail("LoadImage: " + path + " is cut off in its header");
  if (headerSize == 12) {  // OS/2 1.x: 16-bit sizes
    w = Le(b + 18, 2), h = Le(b + 20, 2), bits = Le(b + 24, 2);
  } else if (headerSize >= 40) {
    w = static_cast<int32_t>(Le(b + 18, 4)), h = static_cast<int32_t>(Le(b + 22, 4));
    bits = Le(b + 28, 2), compression = Le(b + 30, 4);
  } else {
    return;
  }
  if (h < 0) h = -h;  // a top-down picture
  if (w <= 0 || h <= 0) return;
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxBitmapPixels)
    Fail("LoadImage: " + path + ": a " + std::to_string(w) + "x" + std::to_string(h) +
         " picture is too large (at most " + std::to_string(kMaxPictureSide) + " pixels a side and " +
         std::to_string(kMaxBitmapPixels) + " in all)");
  const bool plain = compression == 0 || compression == 3;  // BI_RGB, BI_BITFIELDS
  const bool depth = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!plain || !depth || offBits == 0) return;
  // Every row padded to 4 bytes but the last, which needs only its pixels.
  const int64_t need = (w * bits + 31) / 32 * 4 * (h - 1) + (w * bits + 7) / 8;
  const int64_t held = fileSize > offBits ? fileSize - offBits : 0;
  if (held < need)
    Fail("LoadImage: " + path + " is cut off: its pixels need " + std::to_string(need) + " bytes, the file holds " +
         std::to_string(held));
}

}  // namespace

void ImageList::Clear() {
  images.clear();
  keys.clear();
}

void ImageList::Add(const std::string& key, const Picture& p) {
  if (images.empty() && imageWidth == 0 && imageHeight == 0) {  // an unsized list takes the first picture's size
    imageWidth = p.width;
    imageHeight = p.height;
  }
  if (p.width != imageWidth || p.height != imageHeight)
    Fail("ImageList.Add: a " + Size(p.width, p.height) + " picture in a list of " + Size(imageWidth, imageHeight) +
         " pictures");
  if (p.pixels.size() != static_cast<size_t>(p.width) * p.height)
    Fail("ImageList.Add: the picture " + key + " holds the wrong number of pixels");
  for (const std::string& k : keys)
    if (!key.empty() && k == key) Fail("ImageList.Add: the key " + key + " is already in the list");
  if (images.size() >= 32767) Fail("ImageList.Add: the list is full");
  images.push_back(p);
  keys.push_back(key);
}

// Numbers run from 1, so picture n is images[n - 1]. Every pixel inside the surface is
// overwritten; no colour is treated as transparent.
void ImageList::Draw(int n, DeviceContext& dc, float xTwips, float yTwips) const {
  Surface& s = internal::HeldSurface(dc, "ImageList.Draw");
  if (n < 1 || n > Count()) throw Error(kErrSubscript, "ImageList.Draw: there is no picture " + std::to_string(n));
  const Picture& p = images[static_cast<size_t>(n) - 1];
  // Rounds to a whole pixel, halves going to the even one in the default rounding mode: 22.5 twips
  // is 1.5 and gives 2, 37.5 twips is 2.5 and also gives 2.
  const double x = std::nearbyint(xTwips / ScreenTwipsPerPixelX());
  const double y = std::nearbyint(yTwips / ScreenTwipsPerPixelY());
  // Written as a negated test so that NaN fails too; the bound keeps the casts and the sums below
  // within int64_t.
  if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9)) Fail("ImageList.Draw: the position is out of range");
  const int64_t px = static_cast<int64_t>(x), py = static_cast<int64_t>(y);
  // GDI clips at the surface's edges.
  const int64_t x0 = std::max<int64_t>(px, 0), x1 = std::min<int64_t>(px + p.width, s.width);
  const int64_t y0 = std::max<int64_t>(py, 0), y1 = std::min<int64_t>(py + p.height, s.height);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t row = y0; row < y1; ++row) {
    // Subtracting py skips the rows cut off above the surface: with py = -3, surface row 0 reads
    // picture row 3.
    const uint32_t* from = p.pixels.data() + static_cast<size_t>(row - py) * p.width;
    uint16_t* to = s.pixels.data() + static_cast<size_t>(row) * s.width;
    for (int64_t col = x0; col < x1; ++col) to[col] = ToPixel(from[col - px]);
  }
  s.MarkChanged(static_cast<int>(y0), static_cast<int>(y1));
}

void Canvas::SetSizeTwips(float widthTwips, float heightTwips) {
  const double w = std::nearbyint(widthTwips / ScreenTwipsPerPixelX());
  const double h = std::nearbyint(heightTwips / ScreenTwipsPerPixelY());
  if (!(w >= 0 && h >= 0 && w <= kMaxPictureSide && h <= kMaxPictureSide))
    Fail("Picture box: a size of " + std::to_string(widthTwips) + " x " + std::to_string(heightTwips) +
         " twips cannot be set");
  // The persistent image keeps its overlapping part; new area starts black.
  const int nw = static_cast<int>(w), nh = static_cast<int>(h);
  std::vector<uint32_t> next(static_cast<size_t>(nw) * nh, 0);
  for (int y = 0; y < std::min(height, nh); ++y)
    for (int x = 0; x < std::min(width, nw); ++x)
      next[static_cast<size_t>(y) * nw + x] = pixels[static_cast<size_t>(y) * width + x];
  width = nw;
  height = nh;
  pixels = std::move(next);
}

void Canvas::SetPixel(int x, int y, int32_t colorref) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  pixels[static_cast<size_t>(y) * width + x] = static_cast<uint32_t>(colorref) & 0xFFFFFF;
}

Picture Canvas::Image() const { return Picture{width, height, pixels}; }

float ScreenTwipsPerPixelX() { return kTwipsPerPixel; }
float ScreenTwipsPerPixelY() { return kTwipsPerPixel; }

Picture LoadBitmapFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Error(kErrFileNotFound, "LoadImage: " + path + ": file not found");
  CheckBitmapHeader(path, static_cast<int64_t>(st.st_size));
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  if (loaded == nullptr) Fail("LoadImage: " + path + " is not a bitmap that can be read (" + SDL_GetError() + ")");
  // ABGR8888 read as a 32-bit value is 0xAABBGGRR: a colour reference once the alpha is masked off.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (s == nullptr) Fail("LoadImage: " + path + " cannot be converted (" + SDL_GetError() + ")");
  Picture p;
  p.width = s->w;
  p.height = s->h;
  p.pixels.resize(static_cast<size_t>(s->w) * s->h);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const Uint32* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) p.pixels[static_cast<size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return p;
}

void SavePNG(const Surface& s, const std::string& path) {
  // SDL's own expansion of RGB565 to 8 bits, the one the window's texture shows.
  WritePNG(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint16_t*>(s.pixels.data()), s.width, s.height, 16,
                                              s.width * 2, SDL_PIXELFORMAT_RGB565),
           path);
}

void SavePNG(const Picture& p, const std::string& path) {
  std::vector<uint32_t> opaque(p.pixels.size());
  for (size_t i = 0; i < p.pixels.size(); ++i) opaque[i] = p.pixels[i] | 0xFF000000u;
  WritePNG(SDL_CreateRGBSurfaceWithFormatFrom(opaque.data(), p.width, p.height, 32, p.width * 4,
                                              SDL_PIXELFORMAT_ABGR8888),
           path);
}

}  // namespace plat
