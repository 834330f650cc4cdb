// The game's number rules (game/numbers.h): floor division.
#include "game/numbers.h"

#include <gtest/gtest.h>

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

}  // namespace
