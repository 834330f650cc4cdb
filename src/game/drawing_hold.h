// What a drawing procedure holds while it draws (a device context, pens and brushes), and the one
// error handler of the drawing procedures: give back what is held, show the box, close the window.
#pragma once
#include <vector>

#include "game/common.h"
#include "game/game.h"
#include "runtime/errors.h"
#include "runtime/surface.h"

namespace mw {

// What one call of a drawing procedure holds. The procedure gives things back in its own order
// (Restore, DeleteAll, ReleaseDC); its error handler calls Abandon. Lives for one call.
class DrawingHold {
 public:
  DrawingHold() = default;
  DrawingHold(const DrawingHold&) = delete;
  DrawingHold& operator=(const DrawingHold&) = delete;
  // Deletes pens and brushes still made when no context is out (a close that unwinds past the
  // procedure); a context still out is left alone, since its surface may be gone by then.
  ~DrawingHold();

  // Takes the surface's device context (fails when it is held already).
  plat::DeviceContext& TakeDC(plat::Surface& s);
  // Gives the context back.
  void ReleaseDC();
  bool HoldsDC() const { return surface_ != nullptr; }
  plat::DeviceContext& DC() { return dc_; }

  // Makes a solid pen or brush and keeps it for deletion.
  plat::GdiHandle MakePen(int width, uint32_t colorref);
  plat::GdiHandle MakeBrush(uint32_t colorref);
  // Selects a pen or brush into the context; the first selection of each kind remembers what the
  // context held before.
  void SelectPen(plat::GdiHandle pen);
  void SelectBrush(plat::GdiHandle brush);
  // Selects back the pen and brush the context held before this procedure's selections.
  void Restore();
  // Deletes every pen and brush made so far.
  void DeleteAll();

  // The error handler's release: selection restored, pens and brushes deleted, the context given
  // back. A failure of the release itself is ignored: the window is closing.
  void Abandon();

 private:
  plat::Surface* surface_ = nullptr;
  plat::DeviceContext dc_;
  std::vector<plat::GdiHandle> made_;
  bool penSelected_ = false, brushSelected_ = false;
  plat::GdiHandle oldPen_ = 0, oldBrush_ = 0;
};

// The error handler every drawing procedure shares: runs body(hold) with a fresh DrawingHold; on a
// failure gives back what it holds (Abandon), shows the box titled `title` with the failure's
// description and closes the window (status 1). A close from outside passes through untouched.
template <class Body>
void Guarded(Game& g, const char* title, Body&& body) {
  DrawingHold hold;
  try {
    body(hold);
  } catch (const plat::Error& e) {
    hold.Abandon();
    FailAndClose(g, e.description, title);
  }
}

}  // namespace mw
