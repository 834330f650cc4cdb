// Must not compile: a game source that includes SDL. The game's code links only the SDL-free
// platform library, so SDL's headers are not on its include path (the sdl_boundary test).
#include <SDL.h>

#include "game/game.h"

int ReachesSdl() { return SDL_Init(0); }
