// Drawing helpers for the compiled-in pictures: canvas, shapes, text grids, mirror and rotation.
#include "assets/paint.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace assets::paint {

// Builds pictures in two stages: shapes and text grids are painted onto a Canvas, then Take copies
// the pixels out as a Picture that the free functions mirror or turn into new pictures. Painting
// goes through Set, which drops coordinates outside the canvas, so shapes may overhang the edges.
// Later calls overwrite earlier ones, so order decides what shows. Colour 0 doubles as "empty":
// Outline and Paste rely on it, and painting with 0 erases.
uint32_t Mix(uint32_t a, uint32_t b, float t) {
  // The channels are signed so that a falling one works: 200 to 100 at t = 0.25 gives 175. Rgb
  // does not mask, so t outside 0..1 can spill into the next channel.
  auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return Rgb(channel(Red(a), Red(b)), channel(Green(a), Green(b)), channel(Blue(a), Blue(b)));
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), 0) {}

uint32_t Canvas::Get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y * width_ + x)];
}

void Canvas::Set(int x, int y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y * width_ + x)] = colour;
}

void Canvas::Fill(int x0, int y0, int x1, int y1, uint32_t colour) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) Set(x, y, colour);
}

void Canvas::Ellipse(float cx, float cy, float rx, float ry, uint32_t colour) {
  // The cast truncates, so a spare pixel on each side keeps the scan wide enough; the centre test
  // below decides. Centre 31 with radius 16 scans 14..48 but paints 15..46. A radius under about
  // 0.7 can miss every pixel centre.
  for (int y = static_cast<int>(cy - ry) - 1; y <= static_cast<int>(cy + ry) + 1; ++y)
    for (int x = static_cast<int>(cx - rx) - 1; x <= static_cast<int>(cx + rx) + 1; ++x) {
      float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
      if (dx * dx + dy * dy <= 1.0f) Set(x, y, colour);
    }
}

void Canvas::Line(float x0, float y0, float x1, float y1, float radius, uint32_t colour) {
  float len = std::hypot(x1 - x0, y1 - y0);
  // Length 5 gives 10 steps, so 11 dots half a pixel apart. The minimum of 1 avoids dividing by
  // zero when both ends coincide.
  int steps = std::max(1, static_cast<int>(len * 2));
  for (int i = 0; i <= steps; ++i) {
    float t = static_cast<float>(i) / steps;
    Ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, radius, radius, colour);
  }
}

void Canvas::Polygon(std::span<const float> xy, uint32_t colour) {
  size_t n = xy.size() / 2;
  for (int y = 0; y < height_; ++y) {
    float py = y + 0.5f;
    for (int x = 0; x < width_; ++x) {
      float px = x + 0.5f;
      bool inside = false;
      // j trails i and starts at the last point, which closes the shape without repeating the
      // first point.
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // Counts edges crossed to the right of the pixel centre. The strict comparison on both
        // ends counts a shared corner consistently and skips level edges, which would divide by
        // zero. Edge (2,0)-(6,8) at py 4.5 crosses at 4.25, so centre 3.5 toggles and 4.5 does
        // not.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
      }
      if (inside) Set(x, y, colour);
    }
  }
}

void Canvas::Stamp(int x, int y, std::string_view grid, std::span<const Ink> palette) {
  // Otherwise the leading newline would set the row width to 0 and the first real row would throw.
  if (!grid.empty() && grid.front() == '\n') grid.remove_prefix(1);
  int row = 0, col = 0, width = -1;
  for (char ch : grid) {
    if (ch == '\n') {
      // The first row sets the width for the rest. Rows painted before a throw stay on the canvas.
      if (width >= 0 && col != width)
        throw std::logic_error("picture grid: row " + std::to_string(row) + " is " + std::to_string(col) +
                               " wide, not " + std::to_string(width));
      width = col;
      ++row;
      col = 0;
      continue;
    }
    if (ch != '.' && ch != ' ') {
      auto ink = std::find_if(palette.begin(), palette.end(), [ch](const Ink& i) { return i.key == ch; });
      if (ink == palette.end()) throw std::logic_error(std::string("picture grid: no ink for '") + ch + "'");
      Set(x + col, y + row, ink->colour);
    }
    ++col;
  }
  // Reached with col above 0 only when the text lacks a final newline.
  if (col != 0 && width >= 0 && col != width)
    throw std::logic_error("picture grid: last row is " + std::to_string(col) + " wide, not " + std::to_string(width));
}

void Canvas::Outline(uint32_t colour) {
  // Testing a copy keeps new outline pixels from counting as painted and spreading the outline
  // right and down.
  std::vector<uint32_t> before = pixels_;
  auto painted = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < width_ && y < height_ && before[static_cast<size_t>(y * width_ + x)] != 0;
  };
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x)
      if (!painted(x, y) && (painted(x - 1, y) || painted(x + 1, y) || painted(x, y - 1) || painted(x, y + 1)))
        Set(x, y, colour);
}

void Canvas::Paste(int x, int y, const Picture& picture) {
  for (int py = 0; py < picture.height; ++py)
    for (int px = 0; px < picture.width; ++px) {
      uint32_t c = picture.pixels[static_cast<size_t>(py * picture.width + px)];
      if (c != 0) Set(x + px, y + py, c);
    }
}

Picture Canvas::Take() const { return Picture{width_, height_, pixels_}; }

Picture MirrorX(const Picture& p) {
  Picture out = p;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      out.pixels[static_cast<size_t>(y * p.width + x)] = p.pixels[static_cast<size_t>(y * p.width + p.width - 1 - x)];
  return out;
}

Picture FlipY(const Picture& p) {
  Picture out = p;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      out.pixels[static_cast<size_t>(y * p.width + x)] =
          p.pixels[static_cast<size_t>((p.height - 1 - y) * p.width + x)];
  return out;
}

// Uses the width as both sides. With n = 3, output (2, 0) takes source (0, 0): top left moves to
// top right.
Picture RotateRight(const Picture& p) {
  Picture out = p;
  int n = p.width;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      out.pixels[static_cast<size_t>(y * n + x)] = p.pixels[static_cast<size_t>((n - 1 - x) * n + y)];
  return out;
}

Picture Rotate(const Picture& p, float degrees) {
  // Starts empty, so pixels whose source point falls outside the picture stay 0, and corners
  // turned past the edge are lost.
  Picture out{p.width, p.height, std::vector<uint32_t>(p.pixels.size(), 0)};
  float a = degrees * 3.14159265f / 180.0f, c = std::cos(a), s = std::sin(a);
  float cx = p.width / 2.0f, cy = p.height / 2.0f;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Sample the source at the point that the clockwise turn brings here.
      float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      // Floor, not a plain cast, which would turn -0.4 into column 0 and smear the edge.
      int sx = static_cast<int>(std::floor(cx + c * dx + s * dy));
      int sy = static_cast<int>(std::floor(cy - s * dx + c * dy));
      if (sx >= 0 && sy >= 0 && sx < p.width && sy < p.height)
        out.pixels[static_cast<size_t>(y * p.width + x)] = p.pixels[static_cast<size_t>(sy * p.width + sx)];
    }
  return out;
}

float Noise(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // A float holds 24-bit integers exactly; both 0 and 1 are possible results.
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

}  // namespace assets::paint
