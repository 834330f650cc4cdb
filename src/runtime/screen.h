// The game's screen: 640 x 480 pixels, the size of the primary surface every backend shows and of
// a screenshot. Below every layer that needs it (game/values.h takes its sizes from here).
#pragma once

namespace plat {

constexpr int kScreenW = 640;
constexpr int kScreenH = 480;

}  // namespace plat
