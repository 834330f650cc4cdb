// Tests for the player's input around the game's keys: the gamepad mapping, the stick's dead zone,
// the window's own keys, held keys released on focus loss or unplugging, and the screenshot's place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/player_input.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace {

using plat::KeyChange;
using plat::PadControl;
using plat::PlayerInput;
using plat::WindowAction;
using Changes = std::vector<KeyChange>;

constexpr int32_t kPad = 7, kOtherPad = 9;
constexpr int kScanLeft = 80, kScanEnter = 40, kScanF12 = 69, kScanA = 4;

KeyChange Down(int16_t k) { return {k, true}; }
KeyChange Up(int16_t k) { return {k, false}; }

struct ButtonCase {
  PadControl control;
  int16_t key;  // 0: the control does nothing for the game
};

// Each button, pressed and released, holds exactly its game key in between.
TEST(PadMapping, EachButtonHoldsItsKey) {
  const ButtonCase cases[] = {
      {PadControl::South, 'A'},         {PadControl::East, 'S'},
      {PadControl::North, 'I'},         {PadControl::West, 'Z'},
      {PadControl::Back, plat::kVkF1},  {PadControl::LeftShoulder, plat::kVkEscape},
      {PadControl::Guide, 'Q'},         {PadControl::DpadUp, plat::kVkUp},
      {PadControl::DpadDown, plat::kVkDown}, {PadControl::DpadLeft, plat::kVkLeft},
      {PadControl::DpadRight, plat::kVkRight}, {PadControl::RightShoulder, 0},
      {PadControl::LeftStick, 0},       {PadControl::RightStick, 0},
      {PadControl::Other, 0},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.control));
    PlayerInput in;
    Changes out;
    EXPECT_EQ(in.PadButton(kPad, c.control, true, out), WindowAction::None);
    EXPECT_EQ(out, c.key ? Changes{Down(c.key)} : Changes{});
    out.clear();
    in.PadButton(kPad, c.control, false, out);
    EXPECT_EQ(out, c.key ? Changes{Up(c.key)} : Changes{});
  }
}

// Start gives no key; its release presses the title's Start button.
TEST(PadMapping, StartClicksTheTitleOnRelease) {
  PlayerInput in;
  Changes out;
  EXPECT_EQ(in.PadButton(kPad, PadControl::Start, true, out), WindowAction::None);
  EXPECT_EQ(in.PadButton(kPad, PadControl::Start, false, out), WindowAction::TitleClick);
  EXPECT_TRUE(out.empty());
}

// Every labelled row of the table printed by --help and the manual maps somewhere, and no control
// appears twice.
TEST(PadMapping, TableRowsAreDistinct) {
  for (const plat::PadRow& a : plat::kPadMap) {
    EXPECT_TRUE(a.key != 0 || a.titleClick);
    EXPECT_EQ(plat::PadRowOf(a.control), &a);
  }
}

struct StickStep {
  bool horizontal;
  int value;
  Changes expected;
};

// The dead zone with hysteresis: a direction engages at 30% of the travel and lets go below 20%.
TEST(PadStick, DeadZoneWithHysteresis) {
  const StickStep steps[] = {
      {true, 0, {}},
      {true, 9000, {}},                                  // a worn stick's drift: nothing
      {true, plat::kStickPress, {Down(plat::kVkRight)}},
      {true, 7000, {}},                                  // between the two: still held
      {true, plat::kStickRelease, {}},                   // at 20%: still held
      {true, plat::kStickRelease - 1, {Up(plat::kVkRight)}},
      {true, 9000, {}},                                  // back above 20% but not 30%: not again
      {true, -32768, {Down(plat::kVkLeft)}},
      {true, 32767, {Up(plat::kVkLeft), Down(plat::kVkRight)}},
      {false, -20000, {Down(plat::kVkUp)}},              // y axis: negative is up
      {false, 20000, {Up(plat::kVkUp), Down(plat::kVkDown)}},
      {true, 0, {Up(plat::kVkRight)}},                   // x back to centre leaves y alone
      {false, 0, {Up(plat::kVkDown)}},
  };
  PlayerInput in;
  int n = 0;
  for (const StickStep& s : steps) {
    SCOPED_TRACE(n++);
    Changes out;
    in.PadStick(kPad, s.horizontal, s.value, out);
    EXPECT_EQ(out, s.expected);
  }
}

// A key held by several holders (the d-pad, the stick, the keyboard) goes up with the last one.
TEST(PlayerInput, KeyIsUpOnlyWhenItsLastHolderLetsGo) {
  PlayerInput in;
  Changes out;
  in.PadButton(kPad, PadControl::DpadLeft, true, out);
  in.PadStick(kPad, true, -20000, out);
  in.KeyDown(plat::kVkLeft, kScanLeft, false, false, out);
  EXPECT_EQ(out, Changes{Down(plat::kVkLeft)});
  out.clear();
  in.PadButton(kPad, PadControl::DpadLeft, false, out);
  in.KeyUp(plat::kVkLeft, kScanLeft, out);
  EXPECT_TRUE(out.empty());
  in.PadStick(kPad, true, 0, out);
  EXPECT_EQ(out, Changes{Up(plat::kVkLeft)});
}

// Keyboard repeats pass as further presses; a release the game never saw go down is dropped.
TEST(PlayerInput, RepeatsPassAndStrayReleasesDrop) {
  PlayerInput in;
  Changes out;
  in.KeyUp('A', kScanA, out);
  EXPECT_TRUE(out.empty());
  in.KeyDown('A', kScanA, false, false, out);
  in.KeyDown('A', kScanA, false, true, out);
  in.KeyUp('A', kScanA, out);
  in.KeyUp('A', kScanA, out);
  EXPECT_EQ(out, (Changes{Down('A'), Down('A'), Up('A')}));
}

struct WindowKeyCase {
  int16_t vk;
  int scan;
  bool alt;
  bool repeat;
  WindowAction action;
  Changes reaching;  // what the game hears of the press and its release
};

// Alt+Enter and F12 belong to the window: neither their press nor their release reaches the game.
TEST(PlayerInput, WindowKeysNeverReachTheGame) {
  const WindowKeyCase cases[] = {
      {plat::kVkEnter, kScanEnter, true, false, WindowAction::ToggleFullScreen, {}},
      {plat::kVkEnter, kScanEnter, true, true, WindowAction::None, {}},
      {plat::kVkF12, kScanF12, false, false, WindowAction::Screenshot, {}},
      {plat::kVkF12, kScanF12, true, false, WindowAction::Screenshot, {}},
      {plat::kVkEnter, kScanEnter, false, false, WindowAction::None,
       {Down(plat::kVkEnter), Up(plat::kVkEnter)}},
      {0, 226, true, false, WindowAction::None, {}},  // Alt itself: not a game key
  };
  int n = 0;
  for (const WindowKeyCase& c : cases) {
    SCOPED_TRACE(n++);
    PlayerInput in;
    Changes out;
    EXPECT_EQ(in.KeyDown(c.vk, c.scan, c.alt, c.repeat, out), c.action);
    in.KeyUp(c.vk, c.scan, out);
    EXPECT_EQ(out, c.reaching);
  }
}

// Losing the focus releases every key the game holds, from the keyboard and the pad alike; the
// real releases arriving later are dropped, and a new press is heard again.
TEST(PlayerInput, FocusLossReleasesEveryHeldKey) {
  PlayerInput in;
  Changes out;
  in.KeyDown(plat::kVkLeft, kScanLeft, false, false, out);
  in.PadButton(kPad, PadControl::South, true, out);
  in.PadStick(kPad, false, -30000, out);
  ASSERT_EQ(out.size(), 3u);
  out.clear();
  in.FocusLost(out);
  EXPECT_EQ(out, (Changes{Up(plat::kVkLeft), Up(plat::kVkUp), Up('A')}));  // in key-code order
  out.clear();
  in.KeyUp(plat::kVkLeft, kScanLeft, out);
  in.PadButton(kPad, PadControl::South, false, out);
  EXPECT_TRUE(out.empty());
  in.PadStick(kPad, false, -30000, out);  // the stick, still pushed, counts again
  EXPECT_EQ(out, Changes{Down(plat::kVkUp)});
}

// Unplugging a pad releases what it held and nothing another pad or the keyboard holds.
TEST(PlayerInput, UnpluggingReleasesThatPadsKeys) {
  PlayerInput in;
  Changes out;
  in.PadButton(kPad, PadControl::South, true, out);
  in.PadStick(kPad, true, 30000, out);
  in.PadButton(kOtherPad, PadControl::East, true, out);
  in.PadButton(kOtherPad, PadControl::South, true, out);
  out.clear();
  in.PadRemoved(kPad, out);
  EXPECT_EQ(out, Changes{Up(plat::kVkRight)});  // A stays down: the other pad holds it
  EXPECT_TRUE(in.Held('A'));
  EXPECT_TRUE(in.Held('S'));
  out.clear();
  in.PadStick(kPad, true, 0, out);  // a late event of the gone pad changes nothing
  EXPECT_TRUE(out.empty());
}

struct FolderCase {
  const char* env;
  const char* userDirs;
  const char* expected;
};

TEST(Screenshot, PicturesFolder) {
  const FolderCase cases[] = {
      {"/data/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/data/shots"},
      {"", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
       "/home/p/Bilder"},
      {nullptr, "XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/p"},
      {nullptr, "# XDG_PICTURES_DIR=\"/not/this\"\n", "/home/p/Pictures"},
      {nullptr, "XDG_PICTURES_DIR=\"relative\"\n", "/home/p/Pictures"},
      {nullptr, "", "/home/p/Pictures"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.userDirs);
    EXPECT_EQ(plat::PicturesFolder(c.env, "/home/p", c.userDirs), c.expected);
  }
}

TEST(Screenshot, NameCarriesDateAndTime) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(plat::ScreenshotName(t), "mosswarden-2026-01-05-090703.png");
}

// Two screenshots in a row land in PICTURES/Moss Warden as two PNG files of the 640x480 screen.
TEST(Screenshot, SavesUniquePngsInTheGamesFolder) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mw-shots-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  ASSERT_EQ(::setenv("XDG_PICTURES_DIR", root.c_str(), 1), 0);
  plat::Surface screen(640, 480);
  screen.pixels[0] = 0xF800;
  const std::string first = plat::SaveScreenshot(screen);
  const std::string second = plat::SaveScreenshot(screen);
  ::unsetenv("XDG_PICTURES_DIR");

  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), root / "Moss Warden");
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                 std::regex(R"(mosswarden-\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.png)")));
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }
  std::filesystem::remove_all(root);
}

}  // namespace
