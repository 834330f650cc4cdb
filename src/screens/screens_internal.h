// The inventory page's two halves and the runtime's number formatting, shared by the screens'
// files and their tests.
#pragma once
#include <string>

#include "screens/screens.h"

namespace mw {

// Builds the page on WorkSurface: title, grid outline, twenty random item pictures, a bar copy.
void DrawInventory(Game& g);
// Slides the page up off the screen over the current screen's floor, then paints the real bar.
void HideInventory(Game& g);

// A number as the runtime's Str() writes it: one leading blank when not negative, a minus sign
// otherwise; a float in its shortest form of up to 7 significant digits ("9", "8.5", ".5", "1E+07").
std::string StrOf(int32_t v);
std::string StrOf(float v);

}  // namespace mw
