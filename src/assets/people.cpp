// The enemy: an eyeball 32 pixels across in a 64x64 cell, one identical pair of walking frames
// per facing (away, towards the viewer, left, right).
#include <algorithm>
#include <cmath>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Rgb;

constexpr int kSize = 64;
constexpr float kCentre = 31.0f;  // the ball covers pixels 15..46 on both axes
constexpr float kRadius = 16.0f;

constexpr uint32_t kOutline = Rgb(44, 30, 52);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kShade = Rgb(150, 150, 184);
constexpr uint32_t kVein = Rgb(208, 72, 84);
constexpr uint32_t kIrisDark = Rgb(24, 104, 40);
constexpr uint32_t kIris = Rgb(64, 184, 72);
constexpr uint32_t kIrisLight = Rgb(150, 230, 110);
constexpr uint32_t kPupil = Rgb(16, 12, 24);  // opaque: it stays non-zero in 16 bits

// Where the iris sits: its centre's offset from the ball's centre and its half-width (the iris
// is narrower when it is seen from the side).
struct Gaze {
  bool shown;
  float dx;
  float rx;
};

// Pair order: up (turned away), down (towards the viewer), left, right.
constexpr Gaze kGazes[4] = {
    {false, 0, 0},
    {true, 0, 7.5f},
    {true, -10.5f, 4.5f},
    {true, 10.5f, 4.5f},
};

Picture Eyeball(const Gaze& gaze) {
  paint::Canvas c(kSize, kSize);
  c.Ellipse(kCentre, kCentre, kRadius, kRadius, kOutline);
  // The ball, lit from the upper left: white fading to a cool shade at the lower right rim.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      float dx = x + 0.5f - kCentre, dy = y + 0.5f - kCentre;
      float r = std::hypot(dx, dy);
      if (r > kRadius - 1.0f) continue;
      float lx = dx + 5.0f, ly = dy + 6.0f;
      float t = std::hypot(lx, ly) / (kRadius + 5.0f);
      t = std::clamp((t - 0.45f) / 0.55f, 0.0f, 1.0f);
      c.Set(x, y, paint::Mix(kWhite, kShade, t * t));
    }
  // Turned away, the ball stays plain white: no iris, pupil or vessels.
  if (gaze.shown) {
    // A few blood vessels creeping in from the rim, away from the iris.
    float side = gaze.dx == 0 ? 1.0f : -std::copysign(1.0f, gaze.dx);
    c.Line(kCentre + side * 14.0f, kCentre - 4.0f, kCentre + side * 9.0f, kCentre - 5.0f, 0.55f, kVein);
    c.Line(kCentre + side * 9.0f, kCentre - 5.0f, kCentre + side * 7.0f, kCentre - 8.0f, 0.55f, kVein);
    c.Line(kCentre + side * 13.0f, kCentre + 6.0f, kCentre + side * 8.0f, kCentre + 4.0f, 0.55f, kVein);
    c.Line(kCentre - side * 3.0f, kCentre + 14.5f, kCentre - side * 2.0f, kCentre + 10.0f, 0.55f, kVein);
    float ix = kCentre + gaze.dx, iy = kCentre;
    c.Ellipse(ix, iy, gaze.rx + 1.0f, 8.5f, kIrisDark);
    c.Ellipse(ix, iy, gaze.rx, 7.5f, kIris);
    c.Ellipse(ix - gaze.rx * 0.25f, iy + 2.0f, gaze.rx * 0.55f, 3.5f, kIrisLight);
    c.Ellipse(ix, iy, gaze.rx * 0.5f, 4.0f, kPupil);
    c.Fill(static_cast<int>(ix - gaze.rx * 0.45f), static_cast<int>(iy - 3.0f),
           static_cast<int>(ix - gaze.rx * 0.45f) + 1, static_cast<int>(iy - 2.0f), kWhite);
  }
  // A small shine at the upper left.
  c.Ellipse(kCentre - 7.5f, kCentre - 8.5f, 2.5f, 2.0f, kWhite);
  return c.Take();
}

}  // namespace

const std::vector<Picture>& PeoplePictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out;
    for (const Gaze& g : kGazes) {
      Picture p = Eyeball(g);
      out.push_back(p);  // the two walking frames are the same picture
      out.push_back(p);
    }
    return out;
  }();
  return pictures;
}

}  // namespace assets
