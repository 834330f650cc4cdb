// Compiles: the same game source without SDL, so that the sdl_boundary test fails for SDL alone.
#include "game/game.h"

int ReachesTheGame(mw::Game& g) { return g.GameMode; }
