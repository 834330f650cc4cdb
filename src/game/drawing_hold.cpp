// The record of the device context, pens and brushes a drawing procedure holds while it draws.
#include "game/drawing_hold.h"

#include "runtime/errors.h"

namespace mw {

DrawingHold::~DrawingHold() {
  if (surface_ != nullptr) return;
  for (plat::GdiHandle h : made_) {
    try {
      plat::DeleteObject(h);
    } catch (const plat::Error&) {
      // Already unwinding past the procedure; nothing more to give back.
    }
  }
}

plat::DeviceContext& DrawingHold::TakeDC(plat::Surface& s) {
  dc_ = plat::GetDC(s);
  surface_ = &s;
  penSelected_ = brushSelected_ = false;
  return dc_;
}

void DrawingHold::ReleaseDC() {
  plat::Surface* s = surface_;
  surface_ = nullptr;
  plat::ReleaseDC(*s, dc_);
}

plat::GdiHandle DrawingHold::MakePen(int width, uint32_t colorref) {
  made_.push_back(plat::CreatePen(width, colorref));
  return made_.back();
}

plat::GdiHandle DrawingHold::MakeBrush(uint32_t colorref) {
  made_.push_back(plat::CreateSolidBrush(colorref));
  return made_.back();
}

void DrawingHold::SelectPen(plat::GdiHandle pen) {
  plat::GdiHandle before = plat::SelectObject(dc_, pen);
  if (!penSelected_) oldPen_ = before;
  penSelected_ = true;
}

void DrawingHold::SelectBrush(plat::GdiHandle brush) {
  plat::GdiHandle before = plat::SelectObject(dc_, brush);
  if (!brushSelected_) oldBrush_ = before;
  brushSelected_ = true;
}

void DrawingHold::Restore() {
  if (brushSelected_) plat::SelectObject(dc_, oldBrush_);
  brushSelected_ = false;
  if (penSelected_) plat::SelectObject(dc_, oldPen_);
  penSelected_ = false;
}

void DrawingHold::DeleteAll() {
  while (!made_.empty()) {
    plat::GdiHandle h = made_.back();
    made_.pop_back();
    plat::DeleteObject(h);
  }
}

// Each step goes on past a failure of the one before: the window is closing after the box.
void DrawingHold::Abandon() {
  try {
    if (surface_ != nullptr) Restore();
  } catch (const plat::Error&) {
  }
  while (!made_.empty()) {
    plat::GdiHandle h = made_.back();
    made_.pop_back();
    try {
      plat::DeleteObject(h);
    } catch (const plat::Error&) {
    }
  }
  if (surface_ != nullptr) {
    try {
      ReleaseDC();
    } catch (const plat::Error&) {
    }
  }
}

}  // namespace mw
