// The game's number rules (game/numbers.h): floor division, and random draws scaled and floored in
// 32-bit floats as the game declares them.
#include "game/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Division on real numbers rounded towards minus infinity, on each side of zero and at exact
// multiples; the probes' sums (GuyX + 24 + ...) divide by 32 and the screen flip's cells by 20 and 15.
TEST(Numbers, FloorDivRoundsTowardsMinusInfinity) {
  struct Case {
    long long a, b, q;
  };
  constexpr Case kCases[] = {
      {0, 32, 0},    {31, 32, 0},       {32, 32, 1},         {63, 32, 1},         {-1, 32, -1}, {-8, 32, -1},
      {-32, 32, -1}, {-33, 32, -2},     {-64, 32, -2},       {7, -2, -4},         {-7, -2, 3},  {-6, -2, 3},
      {6, -2, -3},   {-1, 20, -1},      {-20, 20, -1},       {-21, 20, -2},       {19, 20, 0},  {-1, 15, -1},
      {29, 15, 1},   {32767, 32, 1023}, {-32768, 32, -1024}, {-32769, 32, -1025},
  };
  for (const Case& c : kCases) EXPECT_EQ(mw::FloorDiv(c.a, c.b), c.q) << c.a << " / " << c.b;
}

// The largest draw below 1 and r = k / 2^24 where the float product and sum round up onto the next
// integer while double precision stays below it: the inventory's Int(r x 9 + 4) at its eight such
// draws and the pickup kind's Int(r x 6 + 1) at its three.
TEST(Numbers, DrawsScaleAndFloorInFloats) {
  struct Case {
    uint32_t k;  // r = k / 2^24, as the generator gives it
    int32_t count, base, want;
  };
  constexpr Case kCases[] = {
      {0, 9, 4, 4},         {16777215, 9, 4, 12}, {1864135, 9, 4, 5},  {1864134, 9, 4, 4},   {3728270, 9, 4, 6},
      {5592405, 9, 4, 7},   {7456540, 9, 4, 8},   {9320675, 9, 4, 9},  {11184810, 9, 4, 10}, {13048945, 9, 4, 11},
      {14913080, 9, 4, 12}, {14913079, 9, 4, 11}, {0, 6, 1, 1},        {16777215, 6, 1, 6},  {5592405, 6, 1, 3},
      {5592404, 6, 1, 2},   {11184810, 6, 1, 5},  {13981013, 6, 1, 6}, {13981012, 6, 1, 5},  {8388608, 6, 1, 4},
  };
  for (const Case& c : kCases) {
    const float r = static_cast<float>(c.k) * (1.0f / 16777216.0f);
    EXPECT_EQ(mw::IntOfDraw(r, c.count, c.base), c.want)
        << "r = " << c.k << " / 2^24, x " << c.count << " + " << c.base;
  }
}

}  // namespace
