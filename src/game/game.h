// The game's state: the game window's fields, the shared game data, the actors' tables, the map,
// the surfaces and the sound slots. One Game lives for one run; every procedure takes it by reference.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/numbers.h"
#include "game/values.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/surface.h"

namespace mw {

// A rectangle relative to a sprite's top-left corner.
struct HitBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// An enemy (a wandering eyeball). Slots 1..PeopleCount of People are in play.
struct Person {
  int16_t TileX = 0, TileY = 0;      // top-left cell of its 2x2 block
  int16_t PixelX = 0, PixelY = 0;    // sprite top-left, play-field pixels of the current screen
  int16_t TargetX = 0, TargetY = 0;  // cell it walks to this cycle
  int16_t MoveX = 0, MoveY = 0;      // this cycle's step
  int32_t Facing = 0;                // kFacingUp, kFacingDown, kFacingLeft or kFacingRight
  int16_t WanderRange = 0;           // 0, 4, 8, 12 or 16
  float Health = 0;                  // alive while > 0
  int16_t StunFrames = 0;
  HitBox Box;
};

// A dropped pickup; live while Kind > 0 and Life > 0.
struct Pickup {
  int16_t TileX = 0, TileY = 0;
  int16_t PixelX = 0, PixelY = 0;
  int32_t Kind = 0;  // 1 key, 2 heart, 3 blue gem, 4 yellow gem, 5 bomb, 6 potion
  int32_t Life = 0;  // drawn frames left
};

struct Game {
  explicit Game(plat::Platform& p) : plat(p) {}
  plat::Platform& plat;

  // ---- Fields of the game window; written as each procedure says, live for the whole run. ----
  int16_t ScreenTileX = 0, ScreenTileY = 0;
  int16_t GuyX = 0, GuyY = 0;
  int16_t StepX = 0, StepY = 0;
  int16_t WalkStep = 0;
  int32_t Facing = 0;
  int16_t FramePhase = 0;
  int16_t SwordFrames = 0;
  int32_t HurtCooldown = 0;
  int16_t Running = 0;
  int32_t ColourDepth = 0;

  // Held-key flags (-1 / 0), written by the key handlers.
  int16_t UpPressed = 0, DownPressed = 0, LeftPressed = 0, RightPressed = 0;
  int16_t APressed = 0, SPressed = 0, IPressed = 0, EscPressed = 0, F1Pressed = 0, ZPressed = 0;

  // ---- Shared game data. ----
  float HP = 0, MaxHP = 0, Mana = 0, MaxMana = 0;
  int16_t Gems = 0, Keys = 0, Bombs = 0;
  HitBox GuyHitBox;
  int16_t PeopleCount = 0;
  int32_t TwipsPerPixelX = 0, TwipsPerPixelY = 0;
  int32_t GameMode = 0;  // kModeTitle, kModePlaying or kModeInventory (game/values.h)

  // The frame's progress marker for the game loop's error box.
  float BugSection = 0;
  // The frame's lead cell (third collision probe).
  int16_t LeadCol = 0, LeadRow = 0;

  // ---- Actors. ----
  std::array<Person, 51> People{};
  std::array<Pickup, 51> Pickups{};
  std::array<HitBox, 4> SwordHitBoxes{};  // by Facing - 1
  HitBox BoomHitBox;
  int16_t BoomX = 0, BoomY = 0, BoomDX = 0, BoomDY = 0;
  int16_t BoomActive = 0, BoomOutbound = 0, BoomAge = 0, BoomRange = 0;

  // ---- Map data, written by the map and tile set readers at start-up. ----
  int16_t MapWidth = 0, MapHeight = 0;
  Grid<int16_t> MapTiles;       // x = 0..MapWidth, y = 0..MapHeight
  Table<std::string> TileTags;  // 0..N; not made until a tile set's count is read

  // ---- Display: surfaces and pictures, made in the load event, released at the teardown. ----
  std::unique_ptr<plat::Surface> Primary, WorkSurface, GuySheet, PeopleSheet, WeaponSheet, TileStrip, FloorBuffer,
      StatusSheet;
  plat::ImageList imlGuy, imlPeople, imlWeapons, imlStatus, imlFloorTiles;
  plat::Canvas picHidden;
  bool displayOpen = false;  // the display mode is taken

  // ---- Sound: the eight slots; the device and the music control are the platform's. ----
  std::array<std::unique_ptr<plat::SoundBuffer>, 8> SoundBuffers{};
  std::array<std::string, 8> SoundFiles{};  // file last loaded into each slot, for the state dump

  // ---- Life cycle. ----
  uint32_t FrameCount = 0;  // game-loop frames begun so far
  bool tornDown = false;
  bool dataFolderHinted = false;  // the --data-dir hint has been printed
  int teardownCount = 0;
};

}  // namespace mw
