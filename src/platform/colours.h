// RGB565 to 8 bits a channel as the desktop shows it (SDL's expansion: v * 255 / max, rounded
// down), for the backends without SDL: the browser's canvas, their PNG files. A desktop test holds
// it to SDL's.
#pragma once
#include <array>
#include <cstdint>

namespace plat {

template <int Max>
constexpr std::array<uint8_t, Max + 1> ExpandTable() {
  std::array<uint8_t, Max + 1> t{};
  for (int v = 0; v <= Max; ++v) t[static_cast<size_t>(v)] = static_cast<uint8_t>(v * 255 / Max);
  return t;
}
inline constexpr std::array<uint8_t, 32> kExpand5 = ExpandTable<31>();  // red and blue
inline constexpr std::array<uint8_t, 64> kExpand6 = ExpandTable<63>();  // green

}  // namespace plat
