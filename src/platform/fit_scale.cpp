// The sharp fit's sampling and drawing: each output row is a copy of one picture row enlarged
// across, or a mix of two at the edges between the whole-number blocks; the enlarged rows are made
// as the output rows reach them.
#include "platform/fit_scale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runtime/screen.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define MW_FIT_AVX2 1  // drawn with AVX2 where the processor has it
#include <immintrin.h>
#else
#define MW_FIT_AVX2 0
#endif

namespace plat {

namespace {

constexpr int kPictureW = kScreenW, kPictureH = kScreenH;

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

#if MW_FIT_AVX2
// The AVX2 forms of the two mixes, eight pixels at a time. A mix (p * (256 - w) + q * w) >> 8 is
// p + floor((q - p) * w / 256), which is the high 16 bits of the product of 2(q - p) and 128w:
// the same bytes as the loops above, with one multiply instead of two.

// Eight pixels of `p` and `q` mixed channel by channel; `w` holds each pixel's weight times 128 in
// both of its 16-bit halves.
__attribute__((target("avx2"))) inline __m256i Mix8(__m256i p, __m256i q, __m256i w) {
  const __m256i low = _mm256_set1_epi16(0x00ff);
  const __m256i pe = _mm256_and_si256(p, low), qe = _mm256_and_si256(q, low);  // channels 0 and 2
  const __m256i po = _mm256_srli_epi16(p, 8), qo = _mm256_srli_epi16(q, 8);    // channels 1 and 3
  const __m256i de = _mm256_sub_epi16(qe, pe), dd = _mm256_sub_epi16(qo, po);
  const __m256i e = _mm256_add_epi16(pe, _mm256_mulhi_epi16(_mm256_add_epi16(de, de), w));
  const __m256i o = _mm256_add_epi16(po, _mm256_mulhi_epi16(_mm256_add_epi16(dd, dd), w));
  return _mm256_or_si256(e, _mm256_slli_epi16(o, 8));
}

__attribute__((target("avx2"))) void MixRowsAvx2(uint32_t* dst, const uint32_t* p, const uint32_t* q, size_t n,
                                                 uint32_t w) {
  const __m256i weight = _mm256_set1_epi16(static_cast<int16_t>(w * 128));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), Mix8(a, b, weight));
  }
  MixRows(reinterpret_cast<uint8_t*>(dst + i), reinterpret_cast<const uint8_t*>(p + i),
          reinterpret_cast<const uint8_t*>(q + i), (n - i) * 4, w);
}

// Output columns c0..c1-1 of one enlarged row from the row's colours (`colours`: the picture row
// in the output's format, readable 8 pixels past its end), eight at a time; returns the first column
// not drawn. Each eight output columns read at most eight consecutive colours (the caller checks),
// which one load and two permutes bring in place.
__attribute__((target("avx2"))) int AcrossAvx2(uint32_t* row, const uint32_t* colours, const uint16_t* a,
                                               const uint32_t* weights, int c0, int c1) {
  const __m256i one = _mm256_set1_epi32(1);
  int c = c0;
  for (; c + 8 <= c1; c += 8) {
    const int base = a[c];
    const __m256i near = _mm256_sub_epi32(
        _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c))), _mm256_set1_epi32(base));
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours + base));
    const __m256i p = _mm256_permutevar8x32_epi32(v, near);
    const __m256i q = _mm256_permutevar8x32_epi32(v, _mm256_add_epi32(near, one));
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + c));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + c), Mix8(p, q, w));
  }
  return c;  // the last few are left to the caller
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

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

void FitScaler::Configure(int w, int h, int whole, bool portable) {
  w_ = std::max(1, w);
  h_ = std::max(1, h);
  cols_ = Sample(kPictureW, whole, w_);
  rows_ = Sample(kPictureH, whole, h_);
  slots_.assign(static_cast<size_t>(w_) * 2, 0);
  byteWeights_.resize(static_cast<size_t>(w_) * 4);
  for (size_t i = 0; i < byteWeights_.size(); ++i) byteWeights_[i] = cols_.w[i / 4];
  left_.resize(static_cast<size_t>(w_));
  right_.resize(static_cast<size_t>(w_));
  weights_.resize(static_cast<size_t>(w_));
  for (size_t i = 0; i < weights_.size(); ++i) weights_[i] = cols_.w[i] * 128u * 0x10001u;
  vector_ = false;
#if MW_FIT_AVX2
  // Eight output columns must read within eight colours: true whenever the output is enlarged.
  vector_ = !portable && HasAvx2();
  for (size_t c = 0; vector_ && c + 7 < cols_.a.size(); ++c) vector_ = cols_.a[c + 7] - cols_.a[c] <= 6;
#else
  (void)portable;
#endif
}

void FitScaler::Across(const uint16_t* picture, const uint32_t* lut, int y, int c0, int c1, uint32_t* row) {
  // The row's colours, looked up once for the source columns that the output columns read.
  const int s0 = cols_.a[c0], s1 = std::min(cols_.a[c1 - 1] + 2, kPictureW);
  uint32_t colours[kPictureW + 8];
  std::fill(colours + kPictureW, colours + kPictureW + 8, 0u);  // read past the last pixel, never mixed in
  const uint16_t* src = picture + static_cast<size_t>(y) * kPictureW;
  for (int x = s0; x < s1; ++x) colours[x] = lut[src[x]];
  int c = c0;
#if MW_FIT_AVX2
  if (vector_) c = AcrossAvx2(row, colours, cols_.a.data(), weights_.data(), c0, c1);
#endif
  if (c >= c1) return;
  // The two source pixels of each output pixel side by side, then mixed by its weight (a loop
  // the compiler turns into vector multiplies).
  // (b is a or a + 1, and a mix with b == a has weight 0: both come from one 8-byte read.)
  for (int k = c; k < c1; ++k) {
    uint64_t pair;
    std::memcpy(&pair, colours + cols_.a[k], sizeof pair);
    left_[k] = static_cast<uint32_t>(pair);
    right_[k] = static_cast<uint32_t>(pair >> 32);
  }
  MixBytes(reinterpret_cast<uint8_t*>(row + c), reinterpret_cast<const uint8_t*>(left_.data() + c),
           reinterpret_cast<const uint8_t*>(right_.data() + c), byteWeights_.data() + static_cast<size_t>(c) * 4,
           static_cast<size_t>(c1 - c) * 4);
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
  // Each touched output row is a copy of one picture row enlarged across, or a mix of two. The
  // enlarged rows are made as the output rows come to them (the source rows never go back), and
  // the last two are kept: in one of two small rows that stay in the cache, or, for a row that is
  // shown as it is, in the output row it was made in.
  struct Made {
    int y = -1;
    const uint32_t* row = nullptr;
  } made[2];
  size_t next = 0;  // the one the next enlarged row replaces (its small row is not in use)
  auto enlarged = [&](int y, uint32_t* into) -> const uint32_t* {
    for (const Made& m : made)
      if (m.y == y) return m.row;
    uint32_t* row = into ? into : slots_.data() + next * static_cast<size_t>(w_);
    Across(picture, lut, y, c0, c1, row);
    made[next] = {y, row};
    next ^= 1;
    return row;
  };
  const size_t bytes = static_cast<size_t>(c1 - c0) * 4;
  for (int r = r0; r < r1; ++r) {
    auto* line = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(r) * pitch);
    uint32_t* dst = line + c0;
    const uint16_t w = rows_.w[r];
    if (w == 0) {
      const uint32_t* p = enlarged(rows_.a[r], line);
      if (p != line) std::memcpy(dst, p + c0, bytes);
      continue;
    }
    const uint32_t* p = enlarged(rows_.a[r], nullptr) + c0;
    // (An enlarged row that the next output row shows as it is goes straight there.)
    const bool shownNext = r + 1 < r1 && rows_.w[r + 1] == 0 && rows_.a[r + 1] == rows_.b[r];
    uint32_t* below = reinterpret_cast<uint32_t*>(out + static_cast<std::ptrdiff_t>(r + 1) * pitch);
    const uint32_t* q = enlarged(rows_.b[r], shownNext ? below : nullptr) + c0;
#if MW_FIT_AVX2
    if (vector_) {
      MixRowsAvx2(dst, p, q, static_cast<size_t>(c1 - c0), w);
      continue;
    }
#endif
    MixRows(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(p), reinterpret_cast<const uint8_t*>(q),
            bytes, w);
  }
  return {c0, r0, c1 - c0, r1 - r0};
}

}  // namespace plat
