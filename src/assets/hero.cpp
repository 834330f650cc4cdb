// The hero's 20 pictures, 48x48: walking up, down, left and right (standing, stride, standing,
// stride), then the four sword-stroke poses. The right-facing pictures mirror the left-facing ones.
#include <initializer_list>
#include <string_view>
#include <utility>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Ink;
using paint::Rgb;

constexpr Ink kInks[] = {
    {'k', Rgb(26, 18, 34)},                                                     // outline
    {'h', Rgb(140, 90, 46)},   {'H', Rgb(96, 60, 28)},   {'l', Rgb(188, 130, 72)},  // hair
    {'s', Rgb(244, 198, 156)}, {'S', Rgb(204, 148, 108)},                         // skin
    {'e', Rgb(36, 28, 56)},                                                     // eyes
    {'r', Rgb(216, 40, 44)},   {'R', Rgb(140, 24, 30)},  {'p', Rgb(240, 96, 84)},   // headband, cape
    {'c', Rgb(58, 70, 112)},   {'C', Rgb(38, 46, 78)},   {'d', Rgb(88, 106, 156)},  // clothes
    {'b', Rgb(110, 70, 38)},   {'B', Rgb(72, 44, 24)},   {'y', Rgb(224, 176, 60)},  // boots, belt
    {'_', 0},                                                                   // erases
};

// A piece of a picture: a grid and where its top-left lands in the 48x48 cell.
struct Part {
  int x, y;
  std::string_view grid;
};

// Figures are 20 pixels wide and 30 tall: top-left at (14, 17), feet on row 46.
constexpr int kLeft = 14, kTop = 17, kLegRow = 24;

// ---- facing the viewer (walking down) ----
constexpr std::string_view kFrontBody = R"(
......kkkkkkkk......
....kkhhhhhhlhkk....
...khhhhhhhllhhhk...
..khhhhhhhhhhhhhhk..
..khhhhhhhhhhhhhhk..
.krrrrrrrrrrrrrrrrk.
.kRrrrrrrrrrrrrrrRk.
.khsssssssssssssshk.
.khsssessssssesssHk.
.kHsssessssssesssHk.
..kSssssssssssssSk..
..kSsssssSSsssssSk..
...kSSssssssssSSk...
....kkSSSSSSSSkk....
..kRRccccSSccccRRk..
..kRdCccccccccCdRk..
..kcdCccccccccCdck..
..kcdCccccccccCdck..
..kcdCbbbyybbbCdck..
..kcdCccccccccCdck..
..ksSCccccccccCSsk..
..kSSCccccccccCSSk..
...kkCccccccccCkk...
....kCccccccccCk....
)";
constexpr std::string_view kFrontLegs[3] = {R"(
....kCCCCkkCCCCk....
.....kCCCkkCCCk.....
.....kbbbkkbbbk.....
.....kbbbkkbbbk.....
....kbbbbkkbbbbk....
....kkkkkkkkkkkk....
)", R"(
....kCCCCkkCCCCk....
.....kCCCkkCCCk.....
.....kbbbkkbbbk.....
.....kbbbkkkkkk.....
....kbbbbk..........
....kkkkkk..........
)", R"(
....kCCCCkkCCCCk....
.....kCCCkkCCCk.....
.....kbbbkkbbbk.....
.....kkkkkkbbbk.....
..........kbbbbk....
..........kkkkkk....
)"};

// ---- seen from behind (walking up) ----
constexpr std::string_view kBackBody = R"(
......kkkkkkkk......
....kkhhhhhhlhkk....
...khhhhhhhllhhhk...
..khhhhhhhhhlhhhhk..
..khhhhhhhhhhhhhhk..
.krrrrrrrrrrrrrrrrk.
.kRrrrrrrRRrrrrrrRk.
.khhhhhhhrRrhhhhhHk.
.khhhhhhhhrRhhhhhHk.
.kHhhhhhhhhrRhhhhHk.
..kHhhhhhhhhRhhhHk..
..kHHhhhhhhhhhhHHk..
...kHHHhhhhhhHHHk...
....kkHHHHHHHHkk....
..kcdkrrrrrrrrkdck..
..kcdrprrrrrrrRdck..
..kcdrprrRrrrrRdck..
..kcdrprrRrrrrRdck..
..kcdrprrRrrrrRdck..
..kcdrprrRrrrrRdck..
..kSrrprrRrrrrRRSk..
..kkrrprrRrrrrRRkk..
...krrprrRrrrrRRk...
...kRrrrrRrrrRRRk...
)";
constexpr std::string_view kBackLegs[3] = {R"(
...kkkkkkkkkkkkkk...
.....kCCCkkCCCk.....
.....kbbbkkbbbk.....
.....kbbbkkbbbk.....
.....kBBBkkBBBk.....
.....kkkkkkkkkk.....
)", R"(
...kkkkkkkkkkkkkk...
.....kCCCkkbbbk.....
.....kbbbkkBBBk.....
.....kbbbkkkkkk.....
.....kBBBk..........
.....kkkkk..........
)", R"(
...kkkkkkkkkkkkkk...
.....kbbbkkCCCk.....
.....kBBBkkbbbk.....
.....kkkkkkbbbk.....
..........kBBBk.....
..........kkkkk.....
)"};

// ---- profile, facing left ----
constexpr std::string_view kSideBody = R"(
.......kkkkkkk......
.....kkhhhhhlhkk....
....khhhhhhllhhhk...
...khhhhhhhhhhhhhk..
...khhhhhhhhhhhhhk..
..krrrrrrrrrrrrrrRk.
..kRrrrrrrrrrrrRRRkr
..khssssssShhhhhHkrr
.kssesssssSShhhhHkr.
ksssesssssSShhhHHk..
.ksssssssSShhhHHk...
..kSsssssSShhHHk....
...kSSsssSSHHHk.....
....kkSSSSkkkk......
......kcccckRk......
.....kcccccCkRk.....
.....kcccccCkRrk....
.....kcccccCkRrk....
.....kybbbbbkRrrk...
.....kcccccCkRrrk...
.....kcccccCkRrrk...
.....kcccccCkRrrrk..
......kccccCkRRrrk..
......kCCCCCCkRRRRk.
)";
// The near arm over the profile body: hanging, swung forward, swung back.
constexpr Part kSideArmDown = {21, 32, R"(
.dd.
Cddc
Cddc
Cddb
Cddc
Cssc
kSSk
.kk.
)"};
constexpr Part kSideArmForward = {18, 32, R"(
....dd.
...Cddc
..kddcc
.kddkbb
kssk.cc
kSSk.cc
.kk....
)"};
constexpr Part kSideArmBack = {21, 32, R"(
.dd....
Cddk...
Cdddk..
CbddCk.
Cc.ddk.
Cc.kssk
...kSSk
....kk.
)"};
constexpr std::string_view kSideLegs[3] = {R"(
......kCCCCCkkkkkkk.
......kCCCCCk.......
......kbbbbbk.......
.....kbbbbbbk.......
....kbbbbbbbk.......
....kkkkkkkkk.......
)", R"(
.....kCCCCCCkkkkkkk.
....kCCCkkCCCk......
...kbbbk..kBBBk.....
..kbbbbk..kBBBk.....
..kbbbbk...kBBBk....
..kkkkkk...kkkkk....
)", R"(
.....kCCCCCCkkkkkkk.
....kCCCkkCCCk......
...kBBBk..kbbbk.....
..kBBBBk..kbbbk.....
..kBBBBk...kbbbk....
..kkkkkk...kkkkk....
)"};

// ---- sword strokes: the striking arm, drawn over a body with its own arm erased ('_') ----
// Facing up: the right arm thrust straight up, the fist closing on the sword's pommel above.
constexpr Part kStrokeUpArm = {28, 13, R"(
..kkkkk.
.kssssSk
.kssssSk
.kSsssSk
..kSSSk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
..kdcCk.
.kddcCk.
kcddcCk.
kcdcCk__
kcdcCk__
kcdcCk__
kccCk___
kkkk____
)"};
// Facing down: the right arm reaching down to the fist on the hilt at the left.
constexpr Part kStrokeDownArm = {10, 30, R"(
.......kcd
......kcdC
.....kcdCk
....kcdCk_
...kcdCk__
..kssssSk_
..kssssSk_
..kSsssSk_
..kSSSSSk_
...kkkkk._
)"};
// Facing left: the lunge, arm level with the fist forward on the grip.
constexpr Part kStrokeLeftArm = {8, 31, R"(
.kkkkkkkkkkkkkk...
kssssSddddddddCk..
kssssSccccccccCk..
ksssSSccccccccCk..
kSSSSSkkkkkkkkk...
.kkkkk............
)"};
constexpr std::string_view kLungeLegs = R"(
.....kCCCCCCkkkkkk..
...kkCCCkkCCCk......
..kbbbbk..kBBBk.....
.kbbbbk....kBBBk....
.kbbbbk.....kBBBk...
.kkkkkk.....kkkkk...
)";

Picture Compose(std::initializer_list<Part> parts) {
  paint::Canvas c(48, 48);
  for (const Part& p : parts) c.Stamp(p.x, p.y, p.grid, kInks);
  return c.Take();
}

Part Body(std::string_view grid) { return {kLeft, kTop, grid}; }
Part Legs(std::string_view grid) { return {kLeft, kTop + kLegRow, grid}; }

}  // namespace

const std::vector<Picture>& HeroPictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out;
    // Walking rows in facing order: up, down, left, right; standing, stride, standing, stride.
    for (const auto& [body, legs] : {std::pair{kBackBody, &kBackLegs}, std::pair{kFrontBody, &kFrontLegs}}) {
      Picture stand = Compose({Body(body), Legs((*legs)[0])});
      out.insert(out.end(), {stand, Compose({Body(body), Legs((*legs)[1])}), stand,
                             Compose({Body(body), Legs((*legs)[2])})});
    }
    Picture sideStand = Compose({Body(kSideBody), Legs(kSideLegs[0]), kSideArmDown});
    std::vector<Picture> left = {sideStand, Compose({Body(kSideBody), Legs(kSideLegs[1]), kSideArmBack}), sideStand,
                                 Compose({Body(kSideBody), Legs(kSideLegs[2]), kSideArmForward})};
    out.insert(out.end(), left.begin(), left.end());
    for (const Picture& p : left) out.push_back(paint::MirrorX(p));
    // Sword strokes.
    out.push_back(Compose({Body(kBackBody), Legs(kBackLegs[1]), kStrokeUpArm}));
    out.push_back(Compose({Body(kFrontBody), Legs(kFrontLegs[0]), kStrokeDownArm}));
    Picture lunge = Compose({{kLeft - 1, kTop, kSideBody}, Legs(kLungeLegs), kStrokeLeftArm});
    out.push_back(lunge);
    out.push_back(paint::MirrorX(lunge));
    return out;
  }();
  return pictures;
}

}  // namespace assets
