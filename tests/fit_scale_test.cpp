// The full screen's sharp fit: its sampling (sharp inside each whole-number block, mixed only at the
// edges between blocks), and a redraw of a changed part giving the same pixels as a whole redraw.
#include "platform/fit_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

namespace {

using plat::FitScaler;

std::vector<uint32_t> GreyLut() {
  // Each RGB565 value to a 32-bit pixel whose channels are easy to check: its red as 8 bits.
  std::vector<uint32_t> lut(65536);
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t r = ((v >> 11) << 3) | ((v >> 11) >> 2), g = (((v >> 5) & 63) << 2) | (((v >> 5) & 63) >> 4),
                   b = ((v & 31) << 3) | ((v & 31) >> 2);
    lut[v] = (r << 16) | (g << 8) | b;
  }
  return lut;
}

TEST(FitSampling, SharpInsideBlocksMixedOnlyAtTheirEdges) {
  struct Case {
    int source, whole, size;
    bool exact;  // the size is a whole multiple: nothing is mixed
  };
  const Case cases[] = {
      {640, 2, 1440, false},                        // 1920x1080: the edges between 2x blocks
      {480, 2, 1080, false}, {480, 1, 768, false},  // 1366x768: 1x, then smooth
      {640, 2, 1280, true},  {480, 3, 1440, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " x" + std::to_string(c.whole) + " -> " + std::to_string(c.size));
    const FitScaler::Axis x = FitScaler::Sample(c.source, c.whole, c.size);
    int mixed = 0;
    for (int i = 0; i < c.size; ++i) {
      ASSERT_LT(x.a[i], c.source);
      ASSERT_TRUE(x.b[i] == x.a[i] || x.b[i] == x.a[i] + 1) << i;
      ASSERT_LT(x.w[i], 256);
      if (i > 0) {
        ASSERT_GE(x.a[i], x.a[i - 1]) << "the sampling never goes back";
      }
      if (x.w[i] != 0) {
        ++mixed;
      } else {
        ASSERT_EQ(x.a[i], x.b[i]);
      }
    }
    // A mix happens only where the whole-number picture's two samples lie on either side of an edge
    // between blocks: each of the source - 1 edges is covered by at most ceil(size / big) outputs.
    const int big = c.source * c.whole;
    EXPECT_LE(mixed, (c.source - 1) * ((c.size + big - 1) / big));
    if (c.exact) {
      EXPECT_EQ(mixed, 0);
      for (int i = 0; i < c.size; ++i) ASSERT_EQ(x.a[i], i / c.whole) << "plain whole-number blocks";
    } else if (c.whole >= 2) {
      EXPECT_GT(mixed, 0);
      // Enlarged 2x or more first: every source pixel shows at least once unmixed.
      std::vector<bool> pure(static_cast<size_t>(c.source));
      for (int i = 0; i < c.size; ++i)
        if (x.w[i] == 0) pure[x.a[i]] = true;
      for (int p = 0; p < c.source; ++p) ASSERT_TRUE(pure[p]) << p;
    }
    EXPECT_EQ(x.a.front(), 0);
    EXPECT_EQ(x.a.back(), c.source - 1);
  }
}

// A black picture with a white right half, at 1024x768: pure black and white away from the edge,
// one grey step at it.
TEST(FitDraw, AnEdgeGetsOneMixedStepAndTheRestIsPure) {
  std::vector<uint16_t> picture(640 * 480, 0);
  for (int y = 0; y < 480; ++y)
    for (int x = 320; x < 640; ++x) picture[y * 640 + x] = 0xffff;
  const std::vector<uint32_t> lut = GreyLut();
  FitScaler f;
  f.Configure(1024, 768, 1);
  std::vector<uint32_t> out(1024 * 768, 0x12345678);
  const plat::Placement r =
      f.Draw(picture.data(), lut.data(), 0, 0, 640, 480, reinterpret_cast<uint8_t*>(out.data()), 1024 * 4);
  EXPECT_EQ(r, (plat::Placement{0, 0, 1024, 768}));
  const uint32_t* row = out.data() + 300 * 1024;
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[509], 0u);  // the output pixel whose centre is over source column 318
  EXPECT_EQ(row[514], 0xffffffu);
  EXPECT_EQ(row[1023], 0xffffffu);
  int greys = 0;
  for (int x = 0; x < 1024; ++x)
    if (row[x] != 0 && row[x] != 0xffffff) {
      ++greys;
      const uint32_t red = (row[x] >> 16) & 255;
      EXPECT_EQ(row[x], red * 0x010101u) << "a grey mixes every channel alike";
    }
  EXPECT_GE(greys, 1);
  EXPECT_LE(greys, 2);
}

// A redraw of only what changed gives the pixels a whole redraw gives (the rows and columns next to
// the change, which mix with it, are redrawn too).
TEST(FitDraw, RedrawingAChangedPartMatchesAWholeRedraw) {
  struct Case {
    int w, h, whole;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {1440, 1080, 2, 100, 50, 132, 82},   // 1920x1080's fit, a sprite's box
      {1024, 768, 1, 0, 0, 640, 1},        // the top row
      {1024, 768, 1, 639, 479, 640, 480},  // the last pixel
      {1280, 960, 2, 10, 10, 20, 470},     // an exact multiple
  };
  std::mt19937 rng(5);
  const std::vector<uint32_t> lut = GreyLut();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    std::vector<uint16_t> picture(640 * 480);
    for (uint16_t& p : picture) p = static_cast<uint16_t>(rng());
    FitScaler partial;
    partial.Configure(c.w, c.h, c.whole);
    std::vector<uint32_t> out(static_cast<size_t>(c.w) * c.h);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    partial.Draw(picture.data(), lut.data(), 0, 0, 640, 480, bytes, c.w * 4);
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) picture[y * 640 + x] = static_cast<uint16_t>(rng());
    const plat::Placement r =
        partial.Draw(picture.data(), lut.data(), c.left, c.top, c.right, c.bottom, bytes, c.w * 4);
    EXPECT_LT(static_cast<long>(r.w) * r.h, static_cast<long>(c.w) * c.h) << "only a part is redrawn";
    FitScaler whole;
    whole.Configure(c.w, c.h, c.whole);
    std::vector<uint32_t> fresh(out.size());
    whole.Draw(picture.data(), lut.data(), 0, 0, 640, 480, reinterpret_cast<uint8_t*>(fresh.data()), c.w * 4);
    size_t differ = 0;
    for (size_t i = 0; i < out.size(); ++i) differ += out[i] != fresh[i];
    EXPECT_EQ(differ, 0u);
  }
}

// Where the processor has AVX2 the fit is drawn eight pixels at a time; it must give the same bytes
// as the plain loops, whole and in parts, at the sizes the full screen meets. Eight output columns
// must read within eight colours, so a slight enlargement (under 747 wide) is drawn by the plain
// loops alone; from there up to 1.6 times the eight columns read up to seven colours.
TEST(FitDraw, VectorDrawingMatchesThePlainLoops) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor draws without AVX2";
  struct Case {
    int w, h, whole;
    bool vector;  // drawn eight pixels at a time
  };
  const Case cases[] = {{1440, 1080, 2, true}, {1024, 768, 1, true}, {1280, 1024, 2, true}, {2880, 2160, 4, true},
                        {1707, 1280, 2, true}, {700, 525, 1, false}, {746, 559, 1, false},  {747, 560, 1, true},
                        {800, 600, 1, true},   {960, 720, 1, true}};
  std::mt19937 rng(11);
  std::vector<uint32_t> lut(65536);
  for (uint32_t& v : lut) v = static_cast<uint32_t>(rng());  // every byte of every colour varies
  std::vector<uint16_t> picture(640 * 480);
  for (uint16_t& p : picture) p = static_cast<uint16_t>(rng());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    FitScaler vector, plain;
    vector.Configure(c.w, c.h, c.whole);
    plain.Configure(c.w, c.h, c.whole, /*portable=*/true);
    ASSERT_FALSE(plain.Vectorized());
    ASSERT_EQ(vector.Vectorized(), c.vector);
    const int pitch = (c.w + 3) * 4;  // rows that are not a whole number of vectors apart
    std::vector<uint8_t> a(static_cast<size_t>(pitch) * c.h, 7), b(a.size(), 7);
    vector.Draw(picture.data(), lut.data(), 0, 0, 640, 480, a.data(), pitch);
    plain.Draw(picture.data(), lut.data(), 0, 0, 640, 480, b.data(), pitch);
    for (int y = 0; y < c.h; ++y)
      ASSERT_EQ(0, std::memcmp(a.data() + static_cast<size_t>(y) * pitch, b.data() + static_cast<size_t>(y) * pitch,
                               static_cast<size_t>(c.w) * 4))
          << "row " << y;
    for (int k = 0; k < 20; ++k) {  // parts of odd sizes and places, the picture changing in them
      const int left = static_cast<int>(rng() % 640), top = static_cast<int>(rng() % 480);
      const int right = left + 1 + static_cast<int>(rng() % (640 - left)),
                bottom = top + 1 + static_cast<int>(rng() % std::min(40, 480 - top));
      for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) picture[y * 640 + x] = static_cast<uint16_t>(rng());
      const plat::Placement ra = vector.Draw(picture.data(), lut.data(), left, top, right, bottom, a.data(), pitch);
      const plat::Placement rb = plain.Draw(picture.data(), lut.data(), left, top, right, bottom, b.data(), pitch);
      ASSERT_EQ(std::make_tuple(ra.x, ra.y, ra.w, ra.h), std::make_tuple(rb.x, rb.y, rb.w, rb.h));
      ASSERT_EQ(a, b) << "after the part " << left << "," << top << " to " << right << "," << bottom;
    }
  }
}

}  // namespace
