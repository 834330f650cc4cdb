// The sharp fit's sampling and drawing: a row pass (each changed picture row enlarged across, kept
// for the rows below it) and a column pass (each output row a copy of one enlarged row, or a mix of
// two at the edges between the whole-number blocks).
#include "platform/fit_scale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr int kPictureW = 640, kPictureH = 480;

// Row `p` and row `q` mixed as (256 - w) : w into `dst`, byte by byte (each byte one channel): a
// loop the compiler turns into vector multiplies.
void MixRows(uint8_t* __restrict dst, const uint8_t* __restrict p, const uint8_t* __restrict q, size_t n, uint32_t w) {
  const auto v = static_cast<uint16_t>(256 - w), u = static_cast<uint16_t>(w);
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>((p[i] * v + q[i] * u) >> 8);
}

// The same with a weight of its own for each byte (`w`: 0..255 each).
void MixBytes(uint8_t* __restrict dst, const uint8_t* __restrict p, const uint8_t* __restrict q,
              const uint16_t* __restrict w, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = static_cast<uint8_t>((p[i] * (256 - w[i]) + q[i] * w[i]) >> 8);
}

}  // namespace

FitScaler::Axis FitScaler::Sample(int source, int whole, int size) {
  Axis x;
  x.a.resize(static_cast<size_t>(size));
  x.b.resize(static_cast<size_t>(size));
  x.w.resize(static_cast<size_t>(size));
  const int big = source * whole;  // the whole-number picture's pixels on this axis
  for (int i = 0; i < size; ++i) {
    // The output pixel's centre in the whole-number picture, and the two pixels either side of it.
    double s = (i + 0.5) * big / size - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(big - 1));
    const int j = static_cast<int>(std::floor(s));
    const int k = std::min(j + 1, big - 1);
    int w = static_cast<int>(std::lround((s - j) * 256));
    int a = j / whole, b = k / whole;
    if (w >= 256) a = b, w = 0;
    if (w == 0 || a == b) b = a, w = 0;  // inside one block: the source pixel itself, sharp
    x.a[static_cast<size_t>(i)] = static_cast<uint16_t>(a);
    x.b[static_cast<size_t>(i)] = static_cast<uint16_t>(b);
    x.w[static_cast<size_t>(i)] = static_cast<uint16_t>(w);
  }
  return x;
}

void FitScaler::Axis::Touched(int lo, int hi, int& first, int& last) const {
  // a and b never decrease along the axis: the touched pixels are one run.
  const auto n = static_cast<int>(a.size());
  first = static_cast<int>(std::lower_bound(b.begin(), b.end(), lo) - b.begin());
  last = static_cast<int>(std::lower_bound(a.begin(), a.end(), hi) - a.begin());
  first = std::min(first, n);
  last = std::max(first, std::min(last, n));
}

void FitScaler::Configure(int w, int h, int whole) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
  cols_ = Sample(kPictureW, whole, w_);
  rows_ = Sample(kPictureH, whole, h_);
  across_.assign(static_cast<size_t>(w_) * kPictureH, 0);
  byteWeights_.resize(static_cast<size_t>(w_) * 4);
  for (size_t i = 0; i < byteWeights_.size(); ++i) byteWeights_[i] = cols_.w[i / 4];
  left_.resize(static_cast<size_t>(w_));
  right_.resize(static_cast<size_t>(w_));
}

Placement FitScaler::Draw(const uint16_t* picture, const uint32_t* lut, int left, int top, int right, int bottom,
                          uint8_t* out, int pitch) {
  left = std::clamp(left, 0, kPictureW);
  right = std::clamp(right, left, kPictureW);
  top = std::clamp(top, 0, kPictureH);
  bottom = std::clamp(bottom, top, kPictureH);
  int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  cols_.Touched(left, right, c0, c1);
  rows_.Touched(top, bottom, r0, r1);
  if (c0 >= c1 || r0 >= r1) return {};
  // Across: the changed picture rows, in the touched columns (each row's colours looked up once).
  const int s0 = cols_.a[c0], s1 = std::min(cols_.a[c1 - 1] + 2, kPictureW);
  uint32_t colours[kPictureW + 1];
  colours[kPictureW] = 0;  // read beside the last pixel, never mixed in (its weight is 0)
  for (int y = top; y < bottom; ++y) {
    const uint16_t* src = picture + static_cast<size_t>(y) * kPictureW;
    for (int x = s0; x < s1; ++x) colours[x] = lut[src[x]];
    // The two source pixels of each output pixel side by side, then mixed by its weight (a loop
    // the compiler turns into vector multiplies).
    // (b is a or a + 1, and a mix with b == a has weight 0: both come from one 8-byte read.)
    for (int c = c0; c < c1; ++c) {
      uint64_t pair;
      std::memcpy(&pair, colours + cols_.a[c], sizeof pair);
      left_[c] = static_cast<uint32_t>(pair);
      right_[c] = static_cast<uint32_t>(pair >> 32);
    }
    uint32_t* row = across_.data() + static_cast<size_t>(y) * w_;
    MixBytes(reinterpret_cast<uint8_t*>(row + c0), reinterpret_cast<const uint8_t*>(left_.data() + c0),
             reinterpret_cast<const uint8_t*>(right_.data() + c0), byteWeights_.data() + static_cast<size_t>(c0) * 4,
             static_cast<size_t>(c1 - c0) * 4);
  }
  // Down: the touched output rows, each a copy of one enlarged row or a mix of two.
  const size_t bytes = static_cast<size_t>(c1 - c0) * 4;
  for (int r = r0; r < r1; ++r) {
    auto* dst = reinterpret_cast<uint32_t*>(out + static_cast<ptrdiff_t>(r) * pitch) + c0;
    const uint32_t* p = across_.data() + static_cast<size_t>(rows_.a[r]) * w_ + c0;
    const uint16_t w = rows_.w[r];
    if (w == 0) {
      std::memcpy(dst, p, bytes);
      continue;
    }
    const uint32_t* q = across_.data() + static_cast<size_t>(rows_.b[r]) * w_ + c0;
    MixRows(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(q),
            bytes, w);
  }
  return {c0, r0, c1 - c0, r1 - r0};
}

}  // namespace plat
