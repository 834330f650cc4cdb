// Shared by the screen procedures only: their colours, and the record of what a procedure holds
// while it draws (a device context, pens and brushes) so that its error handler can give it back.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/surface.h"

namespace mw::screens {

// Colour references 0x00BBGGRR.
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kYellow = 0x00FFFF;

// Blit flags: an opaque copy, and one that skips the source's black key.
constexpr uint32_t kOpaque = plat::kBltFastWait;
constexpr uint32_t kKeyed = plat::kBltFastWait | plat::kBltFastSrcColorKey;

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

}  // namespace mw::screens
