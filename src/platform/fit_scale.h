// The full screen's sharp fit: the 640x480 picture enlarged by a whole number (nearest neighbour),
// then smoothly (bilinear) the rest of the way to the output size, into 32-bit pixels with 8-bit
// channels. Free of SDL; the real window draws with it and the benchmarks time it.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/geometry.h"

namespace plat {

class FitScaler {
 public:
  // Sets the output size (the picture's share of the screen, `w` x `h`) and the whole-number
  // scale taken first. The next Draw must cover the whole picture. `portable` draws without the
  // processor's wider vector instructions (the same pixels, more slowly), for comparing the two.
  void Configure(int w, int h, int whole, bool portable = false);
  // Whether the draws use AVX2 (the processor has it, and the output is enlarged).
  bool Vectorized() const { return vector_; }
  int Width() const { return w_; }
  int Height() const { return h_; }

  // Redraws the output pixels that the picture's rows top..bottom-1 and columns left..right-1 touch.
  // `picture` is the whole 640x480 RGB565 picture as it is now, `lut` its colours in the output's
  // format, `out` the output's top-left pixel, `pitch` its bytes per row. Returns the output
  // rectangle redrawn (relative to `out`); empty when nothing was asked.
  Placement Draw(const uint16_t* picture, const uint32_t* lut, int left, int top, int right, int bottom, uint8_t* out,
                 int pitch);

  // One axis's sampling: output pixel i mixes source pixels a[i] and b[i] as (256 - w[i]) : w[i].
  struct Axis {
    std::vector<uint16_t> a, b, w;
    // The output pixels that source pixels lo..hi-1 touch, as [first, last).
    void Touched(int lo, int hi, int& first, int& last) const;
  };
  // The sampling of an axis of `source` pixels enlarged by `whole`, then to `size` pixels.
  static Axis Sample(int source, int whole, int size);

 private:
  // Picture row `y` enlarged across into `row`, in the output columns c0..c1-1.
  void Across(const uint16_t* picture, const uint32_t* lut, int y, int c0, int c1, uint32_t* row);

  int w_ = 0, h_ = 0;
  Axis cols_, rows_;
  std::vector<uint32_t> slots_;         // two picture rows enlarged across, w_ pixels each
  std::vector<uint16_t> byteWeights_;   // the columns' weights, once for each byte of a pixel
  std::vector<uint32_t> left_, right_;  // a row's two source pixels for each output column
  std::vector<uint32_t> weights_;       // each column's weight times 128, in both 16-bit halves
  bool vector_ = false;                 // drawn with AVX2
};

}  // namespace plat
