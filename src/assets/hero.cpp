// The hero's 20 pictures, 48x48: walking up, down, left and right (standing, stride, standing,
// stride), then the four sword-stroke poses. The figure fills the hero's hit box: 28 pixels wide
// and 44 tall, from (10, 2) to (37, 45). The right-facing pictures mirror the left-facing ones.
// The stroke poses hold the hilt of the sword picture drawn beside them, so each one carries the
// part of that sword which lies inside the hero's cell, with the fist closed on its grip.
#include <initializer_list>
#include <string_view>

#include "assets/paint.h"

namespace assets {
namespace {

using paint::Ink;
using paint::Rgb;

constexpr Ink kInks[] = {
    {'k', Rgb(26, 18, 34)},  // outline
    {'h', Rgb(140, 90, 46)},
    {'H', Rgb(96, 60, 28)},
    {'l', Rgb(188, 130, 72)},  // hair
    {'s', Rgb(244, 198, 156)},
    {'S', Rgb(204, 148, 108)},  // skin
    {'e', Rgb(36, 28, 56)},
    {'w', Rgb(250, 250, 250)},  // eyes, their shine
    {'r', Rgb(216, 40, 44)},
    {'R', Rgb(140, 24, 30)},
    {'p', Rgb(240, 96, 84)},  // headband, cape
    {'c', Rgb(58, 70, 112)},
    {'C', Rgb(38, 46, 78)},
    {'d', Rgb(88, 106, 156)},  // clothes
    {'b', Rgb(110, 70, 38)},
    {'B', Rgb(72, 44, 24)},    // boots
    {'y', Rgb(224, 176, 60)},  // belt buckle, clasp
    {'_', 0},                  // erases
};

// A piece of a picture: a grid and where its top-left lands, in figure coordinates (the figure's
// top-left corner is the hit box's, (10, 2) of the cell).
struct Part {
  int x, y;
  std::string_view grid;
};
constexpr int kFigureX = 10, kFigureY = 2;

// ---- facing the viewer (walking down) ----
// Head, red mantle over the shoulders, tunic and arms; the legs come separately.
constexpr std::string_view kFrontBody = R"(
..........kkkkkkkk..........
.......kkkhhhhhhhhkkk.......
.....kkhhhlhhhhhhhhhhhkk....
....khhhllhhhhhhhhhhhhhhk...
...khhhlhhhhhhhhhhhhhhhHhk..
..khhhlhhhhhhhhhhhhhhhhhHk..
..kprrrrrrrrrrrrrrrrrrrrRk..
..krrrrrrrrrrrrrrrrrrrrrRk..
..kRRRRRRRRRRRRRRRRRRRRRRk..
..khhhhhhhhhhhhhhhhhhhhhHk..
..khhshhhhsshhhhhshhhhhHHk..
..khsssshssssssssssshssSHk..
..khssswesssssssssswesSSHk..
..khssseesssssssssseesSSHk..
..khssseesssssssssseesSSHk..
..kHsppssssssssssssssppSHk..
..kHsssssssssSSssssssssSHk..
...kHssssssssssssssssSSHk...
....kkSSSSSSSSSSSSSSSSkk....
......kkkkkkSSSSkkkkkk......
..kkkkkkkkkkSSSSkkkkkkkkkk..
.kprrrrrrrrrkkkkrrrrrrrRRRk.
kprrrrrrrrrrryyrrrrrrrrrRRRk
kRrrrrrrrrRRkcckRRrrrrrrRRRk
kRRRRRRRRRkkddcckkRRRRRRRRRk
kdddckkkkkkdddccckkkkkkcCCCk
kdddckcddcccccccccccCCkcCCCk
kdddckcddcccccccccccCCkcCCCk
kdddckcddcccccccccccCCkcCCCk
kdddckbbbbbbbyybbbbbbbkcCCCk
kdddckcddcccccccccccCCkcCCCk
ksssSkcddcccccccccccCCksSSSk
ksssSkcddcccccccccccCCksSSSk
.kkkkkcddcccccccccccCCkkkkk.
)";
constexpr std::string_view kFrontLegs[3] = {R"(
......kCCCCCCCCCCCCCCk......
......kCCCCCkkkkCCCCCk......
......kdCCCCk..kCCCCCk......
......kdCCCCk..kCCCCCk......
......kbbbbbk..kbbbbbk......
......klbbbbk..klbbbbk......
......kbbbbbk..kbbbbbk......
.....kbbbbbBk..kbbbbbBk.....
.....kBBBBBBk..kBBBBBBk.....
.....kkkkkkkk..kkkkkkkk.....
)",
                                            R"(
......kCCCCCCCCCCCCCCk......
......kCCCCCkkkkCCCCCk......
......kdCCCCk..kCCCCCk......
......kdCCCCk..kbbbbbk......
......kbbbbbk..klbbbbk......
......klbbbbk..kbbbbBk......
......kbbbbbk..kBBBBBk......
.....kbbbbbBk..kkkkkkk......
.....kBBBBBBk...............
.....kkkkkkkk...............
)",
                                            R"(
......kCCCCCCCCCCCCCCk......
......kCCCCCkkkkCCCCCk......
......kdCCCCk..kCCCCCk......
......kbbbbbk..kCCCCCk......
......klbbbbk..kbbbbbk......
......kbbbbBk..klbbbbk......
......kBBBBBk..kbbbbbk......
......kkkkkkk.kbbbbbBk......
..............kBBBBBBk......
..............kkkkkkkk......
)"};

// The arms swing with the stride: the arm swinging towards the viewer reaches lower, the one
// swinging away shows less. Left arm x 0..4, right arm x 23..27, from row 29 down.
constexpr Part kLeftArmAway = {0, 29, R"(
kdddc
ksssS
ksssS
.kkkk
_____
)"};
constexpr Part kLeftArmNear = {0, 29, R"(
kdddc
kdddc
kdddc
ksssS
ksssS
.kkkk
)"};
constexpr Part kRightArmAway = {23, 29, R"(
cCCCk
sSSSk
sSSSk
kkkk.
_____
)"};
constexpr Part kRightArmNear = {23, 29, R"(
cCCCk
cCCCk
cCCCk
sSSSk
sSSSk
kkkk.
)"};

// ---- seen from behind (walking up) ----
// The back of the head with the headband's knot, the mantle and the cape down to the knees.
// The same arms as from the front; the legs are drawn first and the cape hangs over them.
constexpr std::string_view kBackBody = R"(
..........kkkkkkkk..........
.......kkkhhhhhhhhkkk.......
.....kkhhhlhhhhhhhhhhhkk....
....khhhllhhhhhhhhhhhhhhk...
...khhhlhhhhhhhhhhhhhhhHhk..
..khhhlhhhhhkkkkhhhhhhhhHk..
..kprrrrrrrkprrRkrrrrrrrRk..
..krrrrrrrrkrrrRkrrrrrrrRk..
..kRRRRRRRRkRRRRkRRRRRRRRk..
..khhhhhhhhkrRkrRkhhhhhhHk..
..khhlhhhhhkrRkrRkhhhhhHHk..
..khlhhhhhkrRkhkrRkhhhhhHk..
..khhhhhhhkrRkhkrRkhhhhHHk..
..khhhhhhhkkRkhkRkkhhhhHHk..
..kHhhhhhhhkkhhhkkhhhhHHHk..
..kHhhhhhhhhhlhhhhhhhHHHHk..
..kHHhhhhhhhlhhhhhhhHHHHHk..
...kHHhhhhhhhhhhhhhhHHHHk...
....kkHHHHHHHHHHHHHHHHkk....
......kkkkkkkkkkkkkkkk......
..kkkkkkkkkkkkkkkkkkkkkkkk..
.kprrrrrrrrrrrrrrrrrrrrRRRk.
kprrrrrrrrrrrrrrrrrrrrrrRRRk
kRrrrrrrrrrrrrrrrrrrrrrrRRRk
kRRRRRRRRRRRRRRRRRRRRRRRRRRk
kdddckprrrrrrrrrrrrrRRkcCCCk
kdddckprrRrrrrrrrRrrRRkcCCCk
kdddckprrRrrrrrrrRrrRRkcCCCk
kdddckprrRrrrrrrrRrrRRkcCCCk
kdddckprrRrrrrrrrRrrRRkcCCCk
kdddckprrRrrrrrrrRrrRRkcCCCk
ksssSkprrRrrrrrrrRrRRRksSSSk
ksssSkprrRrrrrrrrRrRRRksSSSk
.kkkkkprrRrrrrrrrRrRRRkkkkk.
.....kprRrrrrrrrrrRRRRk.....
.....kprRrrrrrrrrrRRRRk.....
.....kRRRRRrrrrrrRRRRRk.....
......kkkkkRRRRRRkkkkk......
)";
constexpr std::string_view kBackLegs[3] = {R"(
......kCCCCCk..kCCCCCk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kbbbbbk......
......kBBBBBk..kBBBBBk......
......kkkkkkk..kkkkkkk......
)",
                                           R"(
......kCCCCCk..kCCCCCk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kbbbbbk......
......kBBBBBk..kbbbbbk......
......kkkkkkk..kbbbbbk......
...............kBBBBBk......
...............kkkkkkk......
)",
                                           R"(
......kCCCCCk..kCCCCCk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kbbbbbk......
......kbbbbbk..kBBBBBk......
......kbbbbbk..kkkkkkk......
......kBBBBBk...............
......kkkkkkk...............
)"};

// ---- profile, facing left ----
// Head with the headband's ends flying behind, mantle, tunic and the cape streaming back; the
// near arm and the legs come separately (legs first: the cape hangs over the back leg).
constexpr std::string_view kSideBody = R"(
...........kkkkkkkk.........
........kkkhhhhhhhhkkk......
......kkhhhhlhhhhhhhhhkk....
.....khhhhllhhhhhhhhhhhhk...
....khhhhlhhhhhhhhhhhhhHhk..
...khhhhlhhhhhhhhhhhhhhhHk..
...kprrrrrrrrrrrrrrrrrrrRk..
...krrrrrrrrrrrrrrrrrrrrRkkk
...kRRRRRRRRRRRRRRRRRRRRkrrk
...khhhhhhhhhhhhhhhhhhHHkRrk
..kshhhsshhhhhhhhhhhhhHHHkRk
..ksssssssshhhhhhhhhhhHHHk.k
..ksswesssssHhSShhhhhhHHHk..
.ksssseessssHSssShhhhhHHHk..
kssssseessssHSsSShhhhhHHHk..
.kkssssssssSHhSShhhhhHHHHk..
..kpsssssSSSHhhhhhhhhHHHk...
...kSssssSSSHHhhhhhhHHHk....
....kkSSSSkkHHHHHHHHHkk.....
......kkkkSSkkkkkkkkk.......
........kkkkkkkkkkkk........
.......krprrrrrrrRRRkk......
......kprrrrrrrrrrRRRRk.....
......kRrrrrrrrrrrRRRRRk....
......kRRRRRRRRRRRRRRRRk....
.......kcddddcCkRrrrrRRRk...
.......kcddddcCkRrrrrRRRk...
.......kcddddcCkRrrrrrRRRk..
.......kcddddcCkRrrrrrRRRk..
.......kbbbbbbbkRrrrrrRRRk..
.......kcddddcCkRrrrrrRRRRk.
.......kcddddcCkRrrrrrrRRRk.
.......kcddddcCkRrrrrrrRRRk.
.......kCCCCCCCkRrrrrrrRRRRk
...............kRrrrrrrRRRRk
...............kRRrrrrrRRRRk
................kRRRRRRRRRRk
.................kkkkkkkkkk.
)";
// The near arm: hanging, swung forward, swung back.
constexpr Part kSideArmDown = {9, 24, R"(
kdddk
kdddk
kddck
kddck
kddck
kddck
kddck
ksssk
ksSSk
.kkk.
)"};
constexpr Part kSideArmForward = {4, 24, R"(
....kdddk
...kdddk.
...kddck.
..kddck..
..kddck..
.kddck...
.ksssk...
.ksSSk...
..kkk....
)"};
constexpr Part kSideArmBack = {9, 24, R"(
kdddk....
.kdddk...
.kddck...
..kddck..
..kddck..
...kddck.
...ksssk.
...ksSSk.
....kkk..
)"};
// Legs together; the near leg forward; the far leg forward.
constexpr std::string_view kSideLegs[3] = {R"(
.......kCCCCCCCk............
.......kCCCCCCCk............
.......kcccccCCk............
........kcccCCk.............
........kbbbBBk.............
........klbbBBk.............
........kbbbBBk.............
.......kbbbbBBk.............
......kbbbbbBBk.............
......kkkkkkkkk.............
)",
                                           R"(
.......kCCCCCCCk............
......kcccckCCCCk...........
.....kcccck.kCCCCk..........
....kcccck...kCCCCk.........
....kbbbbk....kBBBBk........
...klbbbk.....kBBBBk........
...kbbbbk......kBBBBk.......
..kbbbbbk......kBBBBk.......
.kbbbbbbk......kBBBBBk......
.kkkkkkkk......kkkkkkk......
)",
                                           R"(
.......kCCCCCCCk............
......kCCCCkccccck..........
.....kCCCCk.kccccck.........
....kCCCCk...kcccck.........
....kBBBBk....kbbbbk........
...kBBBBk.....klbbbk........
...kBBBBk......kbbbbk.......
..kBBBBBk......kbbbbk.......
.kBBBBBBk......kbbbbbk......
.kkkkkkkk......kkkkkkk......
)"};

// ---- sword strokes ----
// Facing up: the right arm thrust straight up beside the head, the fist on the sword's grip.
constexpr Part kStrokeUpArm = {19, 5, R"(
.kkkkk.
ksssssk
kssssSk
kssssSk
kSsssSk
.kSSSk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
.kdcCk.
kddcCCk
)"};
// The right arm's place at the side, emptied for the raised arm.
constexpr Part kNoRightArm = {23, 25, R"(
_____
_____
_____
_____
_____
_____
_____
_____
_____
_____
)"};
// Facing down: the right arm reaching down, the fist on the grip of the sword pointing down.
constexpr Part kStrokeDownArm = {0, 25, R"(
kdddc...
kdddc...
kdddc...
kdddc...
kdddc...
kdddck..
kdddcck.
kksssssk
.ksssssk
.ksssSSk
.kSsssSk
.kSSSSSk
..kkkkk.
)"};
constexpr Part kNoLeftArm = {0, 25, R"(
_____
_____
_____
_____
_____
_____
_____
_____
_____
_____
)"};
// Facing left: the lunge, the near arm driving the fist forward along the blade's line.
constexpr Part kStrokeLeftArm = {-4, 24, R"(
...........kddk
.........kkdddk
.......kkdddddk
.....kkddddcck.
...kkddddccck..
.kkkdddcccck...
kssssskcccck...
kssssskccCCk...
kSsssskcCCCk...
kSSSSSkcCCCk...
.kkkkk.kkkk....
)"};
constexpr std::string_view kLungeLegs = R"(
.....kCCCCCCCk..............
....kcccckCCCCk.............
...kcccck..kCCCCk...........
..kcccck.....kCCCCk.........
..kbbbbk.......kCCCk........
.klbbbk.........kBBBk.......
.kbbbbk..........kBBBk......
.kbbbbk...........kBBBk.....
kbbbbbbk...........kBBBk....
kkkkkkkk...........kkkkkk...
)";

constexpr int kLegRowFront = 34, kLegRowBack = 37, kLegRowSide = 34;

paint::Canvas& Stamp(paint::Canvas& c, std::initializer_list<Part> parts) {
  for (const Part& p : parts) c.Stamp(kFigureX + p.x, kFigureY + p.y, p.grid, kInks);
  return c;
}

Picture Compose(std::initializer_list<Part> parts) {
  paint::Canvas c(48, 48);
  return Stamp(c, parts).Take();
}

// The sword picture of a facing where the game draws it, 32 pixels beside the hero's picture,
// clipped to the hero's cell.
void PasteSword(paint::Canvas& c, int facing) {
  constexpr int kDx[4] = {0, 0, -32, 32}, kDy[4] = {-32, 32, 0, 0};
  c.Paste(kDx[facing - 1], kDy[facing - 1], WeaponPictures()[static_cast<size_t>(facing - 1)]);
}

Part Body(std::string_view grid) { return {0, 0, grid}; }

}  // namespace

const std::vector<Picture>& HeroPictures() {
  static const std::vector<Picture> pictures = [] {
    std::vector<Picture> out;
    // Walking rows in facing order: up, down, left, right; standing, stride, standing, stride.
    // In a stride the foot further from the viewer is drawn higher up, and each arm swings
    // against its leg: the arm swinging towards the viewer reaches lower.
    Picture backStand = Compose({{0, kLegRowBack, kBackLegs[0]}, Body(kBackBody)});
    out.insert(out.end(),
               {backStand, Compose({{0, kLegRowBack, kBackLegs[1]}, Body(kBackBody), kLeftArmNear, kRightArmAway}),
                backStand, Compose({{0, kLegRowBack, kBackLegs[2]}, Body(kBackBody), kLeftArmAway, kRightArmNear})});
    Picture frontStand = Compose({Body(kFrontBody), {0, kLegRowFront, kFrontLegs[0]}});
    out.insert(
        out.end(),
        {frontStand, Compose({Body(kFrontBody), {0, kLegRowFront, kFrontLegs[1]}, kLeftArmAway, kRightArmNear}),
         frontStand, Compose({Body(kFrontBody), {0, kLegRowFront, kFrontLegs[2]}, kLeftArmNear, kRightArmAway})});
    Picture sideStand = Compose({{0, kLegRowSide, kSideLegs[0]}, Body(kSideBody), kSideArmDown});
    std::vector<Picture> left = {sideStand, Compose({{0, kLegRowSide, kSideLegs[1]}, Body(kSideBody), kSideArmBack}),
                                 sideStand,
                                 Compose({{0, kLegRowSide, kSideLegs[2]}, Body(kSideBody), kSideArmForward})};
    out.insert(out.end(), left.begin(), left.end());
    for (const Picture& p : left) out.push_back(paint::MirrorX(p));

    // Sword strokes: each holds the hilt of the sword drawn beside it.
    {
      paint::Canvas c(48, 48);
      Stamp(c, {{0, kLegRowBack, kBackLegs[1]}, Body(kBackBody), kNoRightArm});
      PasteSword(c, 1);
      out.push_back(Stamp(c, {kStrokeUpArm}).Take());
    }
    {
      paint::Canvas c(48, 48);
      Stamp(c, {Body(kFrontBody), kNoLeftArm, {0, kLegRowFront, kFrontLegs[0]}});
      PasteSword(c, 2);  // the blade runs down past the feet
      out.push_back(Stamp(c, {kStrokeDownArm}).Take());
    }
    Picture lunge = Compose({{0, kLegRowSide, kLungeLegs}, {-2, 0, kSideBody}, kStrokeLeftArm});
    for (int facing : {3, 4}) {
      paint::Canvas c(48, 48);
      PasteSword(c, facing);
      c.Paste(0, 0, facing == 3 ? lunge : paint::MirrorX(lunge));
      out.push_back(c.Take());
    }
    return out;
  }();
  return pictures;
}

}  // namespace assets
