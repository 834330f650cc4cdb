// The scene the play benchmarks run: the demo world after the title, with ten people and six
// pickups on the first screen and the boomerang always in flight, and one frame of the game loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game.h"

namespace bench {

// Bytes a frame writes, by what it copies.
constexpr size_t kFloorCopyBytes = 640 * 480 * 2;  // FloorBuffer onto WorkSurface
constexpr size_t kPresentBytes = 640 * 448 * 2;    // WorkSurface's play field onto Primary

class PlayScene {
 public:
  // Loads and activates the game on `plat` (whose program folder holds the real data files), then
  // sets the scene up. Throws plat::Error, plat::ProgramEnded or std::runtime_error.
  explicit PlayScene(plat::Platform& plat);

  mw::Game& Game() { return g_; }

  // One pass of GameLoop's body, from the overlays to the last pump, without the 30 ms wait at its
  // end; returns the frame's start tick, read where the loop reads it.
  uint32_t Frame();

  // Bytes the frame just run wrote, counted from what it drew; `pickupsDrawn` from PickupsOnScreen()
  // before the frame.
  size_t FrameBytes(int pickupsDrawn) const;
  int PickupsOnScreen() const;

  // Keeps the scene as it was set up: at the end of each eight-frame cycle the people go back to
  // their cells, the pickups get their life back and the hero his hit points.
  void KeepScene();

 private:
  struct Cell {
    int16_t col, row;
    int32_t kind;
  };
  bool Walkable(int col, int row) const;
  void PlacePeople();
  void PlacePickups();

  mw::Game g_;
  std::vector<Cell> homes_;
  std::vector<Cell> drops_;
};

}  // namespace bench
