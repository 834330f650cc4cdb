// The player's side of the real window, free of SDL so that tests can drive it: the keys the window
// keeps for itself, the gamepad's mapping onto the game's keys with the stick's dead zone, the held
// keys a focus loss releases, and where screenshots go.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/settings.h"
#include "platform/platform.h"
#include "runtime/surface.h"

namespace plat {

// A gamepad's controls, by position as SDL's game controller names them (South is Xbox A).
enum class PadControl : uint8_t {
  South,
  East,
  West,
  North,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  Other,
};

// What a pad control does: the game key it holds while pressed, or (key 0, titleClick) a click on
// the title picture's Start button when it is released.
struct PadRow {
  PadControl control;
  int16_t key;
  bool titleClick;
  const char* button;  // for --help and the manual
  const char* action;
};
inline constexpr PadRow kPadMap[] = {
    {PadControl::DpadUp, kVkUp, false, "D-pad, left stick", "walk (the arrow keys)"},
    {PadControl::DpadDown, kVkDown, false, nullptr, nullptr},  // rows without a label: listed above
    {PadControl::DpadLeft, kVkLeft, false, nullptr, nullptr},
    {PadControl::DpadRight, kVkRight, false, nullptr, nullptr},
    {PadControl::South, 'A', false, "A (south)", "sword (A)"},
    {PadControl::East, 'S', false, "B (east)", "boomerang (S); closes the inventory"},
    {PadControl::North, 'I', false, "Y (north)", "inventory (I)"},
    {PadControl::West, 'Z', false, "X (west)", "stats while held (Z)"},
    {PadControl::Back, kVkF1, false, "Back", "help while held (F1)"},
    {PadControl::Start, 0, true, "Start", "press the title's Start button; in play, pause and go on"},
    {PadControl::LeftShoulder, kVkEscape, false, "Left shoulder", "Esc"},
    {PadControl::Guide, 'Q', false, "Guide", "quit (Q)"},
};

// The stick's dead zone on SDL's axis scale (-32768..32767): a direction is taken past 30% of the
// travel and let go below 20%, so a worn stick resting off centre does not walk the hero.
constexpr int kStickPress = 9830;
constexpr int kStickRelease = 6553;

// One key event for the game's key handlers.
struct KeyChange {
  int16_t key;
  bool down;
  friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

// What the window does itself with an input instead of passing it to the game.
// TitleClick: the pad's Start, which clicks the title's Start button (in play the window pauses).
enum class WindowAction { None, ToggleFullScreen, Screenshot, TitleClick, TogglePause };

// Turns the keyboard's and the gamepads' input into the game's key events. A key is down for the
// game while any holder (a keyboard key, a pad button, a stick direction) holds it: the game hears
// the first press and the last release; keyboard repeats pass as further presses. Releases of keys
// the game never heard go down are dropped. Owned by the SDL window for the whole run.
class PlayerInput {
 public:
  // The player's key bindings: a keyboard key reaches the game as the game key it is bound to.
  void SetBindings(const KeyBindings& bindings) { bindings_ = bindings; }
  // A keyboard key: its virtual-key code (0 for keys the game does not know), the physical key
  // (any number unique to it) and whether Alt is held. Alt+Enter, F12 and the keys bound to Pause
  // belong to the window.
  WindowAction KeyDown(int16_t vk, int physicalKey, bool alt, bool repeat, std::vector<KeyChange>& out);
  void KeyUp(int16_t vk, int physicalKey, std::vector<KeyChange>& out);
  // A pad's button (pad: SDL's instance id).
  WindowAction PadButton(int32_t pad, PadControl control, bool down, std::vector<KeyChange>& out);
  // The left stick moved: `horizontal` for its x axis (negative left), else its y axis (negative up).
  void PadStick(int32_t pad, bool horizontal, int value, std::vector<KeyChange>& out);
  // A pad went away: every key it held is released.
  void PadRemoved(int32_t pad, std::vector<KeyChange>& out);
  // The window lost the keyboard focus: every key the game holds is released.
  void FocusLost(std::vector<KeyChange>& out);

  bool Held(int16_t key) const { return holders_.count(key) != 0; }

 private:
  using Holder = std::pair<int32_t, int32_t>;  // (source: -1 keyboard or a pad, part)
  void Press(int16_t key, Holder h, bool repeat, std::vector<KeyChange>& out);
  void Release(int16_t key, Holder h, std::vector<KeyChange>& out);
  void StickDirection(int32_t pad, int16_t key, int part, bool pushed, std::vector<KeyChange>& out);

  KeyBindings bindings_;
  std::map<int16_t, std::set<Holder>> holders_;    // the keys down for the game and who holds them
  std::map<std::pair<int32_t, int>, bool> stick_;  // (pad, direction part): engaged
};

// The pad mapping's row for a control, or null for a control that does nothing.
const PadRow* PadRowOf(PadControl control);

// The pictures folder: $XDG_PICTURES_DIR when set, else the one ~/.config/user-dirs.dirs names
// (its text given in `userDirs`; "$HOME/" expanded), else HOME/Pictures.
std::string PicturesFolder(const char* xdgPicturesEnv, const std::string& home, const std::string& userDirs);
// A screenshot's file name for local time `t`: mosswarden-YYYY-MM-DD-HHMMSS.png.
std::string ScreenshotName(const std::tm& t);
// Saves `screen` as PNG under PICTURES/Moss Warden (made if missing), named for the time now, with
// -2, -3, ... added when that name is taken; returns the path. Fails with an Error.
std::string SaveScreenshot(const Surface& screen);

// Saves screenshots off the game's thread, so that the frame in which F12 is pressed is not late: a
// copy of the screen is taken at once, and one worker (made at the first shot) encodes and writes the
// copies in order. `done` is called on the worker for each: the path, or the error's text with an
// empty path. The copies are freed on the game's thread (surfaces count themselves), at the next
// Save or at Finish.
class ScreenshotWriter {
 public:
  using Done = std::function<void(const std::string& path, const std::string& error)>;
  using SaveFunction = std::function<std::string(const Surface&)>;  // returns the path; fails with an Error
  explicit ScreenshotWriter(Done done, SaveFunction save = SaveScreenshot)
      : done_(std::move(done)), save_(std::move(save)) {}
  ~ScreenshotWriter();
  ScreenshotWriter(const ScreenshotWriter&) = delete;
  ScreenshotWriter& operator=(const ScreenshotWriter&) = delete;

  // Takes a copy of `screen` and returns; the worker saves it.
  void Save(const Surface& screen);
  // Returns once every shot taken has been saved or has failed (and `done` called for it).
  void Finish();

 private:
  void Work();
  void FreeWritten();
  Done done_;
  SaveFunction save_;
  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<std::unique_ptr<Surface>> waiting_;   // copies not yet taken by the worker
  std::vector<std::unique_ptr<Surface>> written_;  // copies saved, to free on the game's thread
  bool busy_ = false;                              // the worker is saving one
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace plat
