// The window's geometry: the largest whole scale that fits a screen, and where the 640x480
// picture goes in an output of any size (the sharp fit's placement). Free of SDL.
#pragma once

namespace plat {

struct Placement {
  int x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// The largest whole scale, at most `requested`, at which a 640x480 window fits in a usable area of
// `usableW` x `usableH` (at least 1).
int ClampScale(int requested, int usableW, int usableH);

// Where the 640x480 picture goes in an output of `w` x `h` pixels: scaled by the largest whole
// number that fits (at least 1), and with `fit`, further to the largest 4:3 size that fits, centred.
// `whole` is the whole-number scale used.
struct FitGeometry {
  Placement picture;
  int whole = 1;
};
FitGeometry FitPicture(int w, int h, bool fit);

}  // namespace plat
