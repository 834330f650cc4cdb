// The pause while the player is away: the window minimised, or the focus it had gone. The game's
// tick count does not count the time away, so play goes on from the same frame without catching up.
#pragma once
#include <cstdint>

namespace plat {

class AwayPause {
 public:
  explicit AwayPause(bool enabled) : enabled_(enabled) {}

  void FocusGained() { hadFocus_ = focused_ = true; }
  void FocusLost() { focused_ = false; }
  void Minimised() { minimised_ = true; }
  void Restored() { minimised_ = false; }

  // True while the game should stand still. A window that never had the focus (an X server without
  // a window manager gives none) plays on.
  bool Away() const { return enabled_ && (minimised_ || (hadFocus_ && !focused_)); }

  // The game's tick count for the clock's `raw` ms: the time away taken out.
  uint32_t Ticks(uint32_t raw) const { return raw - awayMs_; }
  // How long the time away that began last has lasted at `raw`.
  uint32_t AwayFor(uint32_t raw) const { return raw - awayFrom_; }
  // The time away begins and ends on the clock's `raw` ms; End gives its length.
  void Begin(uint32_t raw) { awayFrom_ = raw; }
  uint32_t End(uint32_t raw) {
    const uint32_t ms = raw - awayFrom_;
    awayMs_ += ms;
    return ms;
  }

 private:
  bool enabled_;
  bool hadFocus_ = false;
  bool focused_ = false;
  bool minimised_ = false;
  uint32_t awayMs_ = 0;
  uint32_t awayFrom_ = 0;
};

}  // namespace plat
