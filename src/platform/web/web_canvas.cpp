// The page's canvas: the game's picture converted to the canvas's RGBA where it changed since the
// last show, and handed to the page in bands, so the browser redraws only what changed. The
// canvas holds the 640x480 picture, which the page scales up by a whole number (sharp); or, when
// the player picks Fit, the picture as the desktop's full screen fits it (whole-number steps,
// then smoothly to the largest 4:3 size), drawn here at the page's own pixels. Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "app/settings.h"
#include "platform/colours.h"
#include "platform/fit_scale.h"
#include "platform/web/web_window.h"
#include "runtime/screen.h"
#include "runtime/surface.h"

// ---- The page's side (web/page.js defines MW) ----

// Puts the rectangle x, y, rw x rh of the w x h RGBA picture at `rgba` onto the canvas (sized w x h;
// `fitted`: shown at the page's pixels, else scaled up by a whole number).
EM_JS(void, mw_js_put, (const uint32_t* rgba, int w, int h, int x, int y, int rw, int rh, int fitted),
      { MW.put(rgba, w, h, x, y, rw, rh, Boolean(fitted)); });
// Notes the picture shown: the 640x480 picture's RGBA (w x h), for the page's shots and figures.
EM_JS(void, mw_js_shown, (const uint32_t* rgba, int w, int h), { MW.shown(rgba, w, h); });
// The page's area in its own pixels into out[0..1] when the player picked Fit; 0 otherwise.
EM_JS(int, mw_js_fit_area, (int* out), { return MW.fitArea(out); });

namespace plat {

namespace {

constexpr int kW = kScreenW, kH = kScreenH;

class Canvas {
 public:
  Canvas() {
    for (uint32_t v = 0; v < 65536; ++v)  // RGB565 to the canvas's RGBA bytes (little-endian)
      lut_[v] = 0xFF000000u | static_cast<uint32_t>(kExpand5[v & 0x1F]) << 16 |
                static_cast<uint32_t>(kExpand6[(v >> 5) & 0x3F]) << 8 | kExpand5[v >> 11];
  }

  void Show(const Surface& s) {
    const int w = s.width, h = s.height;
    if (w != width_ || h != height_) {
      width_ = w, height_ = h;
      shown_.assign(static_cast<size_t>(w) * h, 0);
      rgba_.assign(shown_.size(), 0);
      whole_ = true;
    }
    ChooseFit();
    // Bands of consecutive changed rows, each with the columns that changed in it, converted to
    // the canvas's colours and handed over.
    CopyChangedBands(s.pixels.data(), shown_.data(), w, 0, h, whole_, [&](int left, int top, int right, int bottom) {
      for (int y = top; y < bottom; ++y) {
        const uint16_t* from = shown_.data() + static_cast<size_t>(y) * w;
        uint32_t* out = rgba_.data() + static_cast<size_t>(y) * w;
        for (int x = left; x < right; ++x) out[x] = lut_[from[x]];
      }
      Put(left, top, right, bottom);
    });
    whole_ = false;
    mw_js_shown(rgba_.data(), w, h);
  }

 private:
  // Follows the page's choice: the fit at the page's size, or whole numbers.
  void ChooseFit() {
    int area[2] = {0, 0};
    int fw = 0, fh = 0, whole = 1;
    if (width_ == kW && height_ == kH && mw_js_fit_area(area) != 0) {
      const FitGeometry g = FitPicture(area[0], area[1], true);
      // A picture that is a whole multiple is the page's to scale, sharp as it is.
      if (g.picture.w != kW * g.whole || g.picture.h != kH * g.whole) fw = g.picture.w, fh = g.picture.h;
      whole = g.whole;
    }
    if (fw == fitW_ && fh == fitH_) return;
    fitW_ = fw, fitH_ = fh;
    if (fitW_ > 0) {
      scaler_.Configure(fitW_, fitH_, whole);
      fitted_.assign(static_cast<size_t>(fitW_) * fitH_, 0);
    } else {
      fitted_.clear();
    }
    whole_ = true;
  }

  void Put(int left, int top, int right, int bottom) {
    if (fitW_ == 0) {
      mw_js_put(rgba_.data(), width_, height_, left, top, right - left, bottom - top, 0);
      return;
    }
    const Placement r = scaler_.Draw(shown_.data(), lut_.data(), left, top, right, bottom,
                                     reinterpret_cast<uint8_t*>(fitted_.data()), fitW_ * 4);
    if (r.w > 0 && r.h > 0) mw_js_put(fitted_.data(), fitW_, fitH_, r.x, r.y, r.w, r.h, 1);
  }

  std::array<uint32_t, 65536> lut_{};
  int width_ = 0, height_ = 0;
  std::vector<uint16_t> shown_;  // the picture the canvas shows
  std::vector<uint32_t> rgba_;   // ... in the canvas's RGBA
  FitScaler scaler_;
  int fitW_ = 0, fitH_ = 0;       // the fit's size; 0 when the page scales by whole numbers
  std::vector<uint32_t> fitted_;  // the fitted picture
  bool whole_ = true;             // the next show draws everything
};

Canvas& TheCanvas() {
  static Canvas canvas;
  return canvas;
}

}  // namespace

void ShowOnCanvas(const Surface& s) { TheCanvas().Show(s); }

}  // namespace plat
