// The window's geometry: the scale clamp and the sharp fit's placement.
#include "platform/geometry.h"

#include <algorithm>

#include "runtime/screen.h"

namespace plat {

int ClampScale(int requested, int usableW, int usableH) {
  const int fits = std::max(1, std::min(usableW / kScreenW, usableH / kScreenH));
  return std::max(1, std::min(requested, fits));
}

FitGeometry FitPicture(int w, int h, bool fit) {
  FitGeometry g;
  g.whole = std::max(1, std::min(w / kScreenW, h / kScreenH));
  int pw = kScreenW * g.whole, ph = kScreenH * g.whole;
  if (fit && pw <= w && ph <= h) {
    // The largest 4:3 size in the output, never below the whole-number picture.
    ph = std::min(h, w * 3 / 4);
    pw = std::min(w, (ph * 4 + 1) / 3);
    ph = std::max(ph, kScreenH * g.whole);
    pw = std::max(pw, kScreenW * g.whole);
  }
  g.picture = {(w - pw) / 2, (h - ph) / 2, pw, ph};
  return g;
}

}  // namespace plat
