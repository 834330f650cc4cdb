// The player's settings: the window's scale clamp and the full screen's fit, the settings file (its
// round trip, the lines it cannot use, the broken file kept aside, the command line winning), the
// key bindings as the game sees them, and --keys.
#include "app/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/command_line.h"
#include "app/player_input.h"
#include "platform/geometry.h"
#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

using plat::FitPicture;
using plat::KeyChange;
using plat::Placement;
using plat::Settings;

// A path that can't be opened gives an empty string rather than an exception, so a missing file
// shows up as a failed comparison in the test that reads it.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct TempFolder : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = mwtest::MakeTempFolder("mw_settings_" +
                                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_FALSE(dir.empty()) << "no folder of the test's own in " << fs::temp_directory_path();
  }
  void TearDown() override { mwtest::RemoveTempFolder(dir); }
};

TEST(WindowGeometry, ScaleIsClampedToTheUsableArea) {
  struct Case {
    int requested, w, h, scale;
  };
  // The picture is 640x480, so a scale needs 640 times it in width and 480 times it in height, and
  // the tighter side decides. For 3840x2160 the width allows 6 and the height 4 (1920 of 2160), so
  // a request for 16 gives 4.
  const Case cases[] = {
      {2, 1366, 768, 1},    // the 1280x960 window would reach above the screen
      {2, 1366, 728, 1},    // a panel's worth less
      {2, 1280, 1024, 2},   // fits exactly in width
      {3, 1920, 1080, 2},   // 1440 high does not fit
      {16, 3840, 2160, 4},  //
      {1, 3840, 2160, 1},   // a fitting scale stays as asked
      {2, 800, 400, 1},     // smaller than the picture: never below 1
      {2, 1279, 1024, 1},   // one pixel short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.requested) + " on " + std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(plat::ClampScale(c.requested, c.w, c.h), c.scale);
  }
}

TEST(WindowGeometry, FitFillsTheLargest4to3AndIntegerKeepsWholeMultiples) {
  struct Case {
    int w, h;
    bool fit;
    Placement picture;
    int whole;
  };
  const Case cases[] = {
      {1366, 768, true, {171, 0, 1024, 768}, 1},  // bars left and right only
      {1366, 768, false, {363, 144, 640, 480}, 1},
      {1920, 1080, true, {240, 0, 1440, 1080}, 2},
      {1920, 1080, false, {320, 60, 1280, 960}, 2},
      {1280, 1024, true, {0, 32, 1280, 960}, 2},  // bars above and below only
      {1280, 1024, false, {0, 32, 1280, 960}, 2},
      {640, 480, true, {0, 0, 640, 480}, 1},
      {1280, 960, true, {0, 0, 1280, 960}, 2},  // an exact multiple needs no smoothing
      {1024, 600, true, {112, 0, 800, 600}, 1},
      {1280, 800, true, {106, 0, 1067, 800}, 1},  // 1066.7 wide: rounded to the nearest, not down
      {600, 400, true, {-20, -40, 640, 480}, 1},  // smaller than the picture: its middle, unscaled
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.fit ? " fit" : " integer"));
    const plat::FitGeometry g = FitPicture(c.w, c.h, c.fit);
    EXPECT_EQ(g.picture, c.picture) << g.picture.x << "," << g.picture.y << " " << g.picture.w << "x" << g.picture.h;
    EXPECT_EQ(g.whole, c.whole);
  }
}

// Every setting away from its default, written and read back.
Settings Changed() {
  Settings s;
  s.windowed = true;
  s.scale = 3;
  s.havePosition = true;
  // Negative on purpose: a window can start left of the screen's edge, and the sign has to survive
  // the text form.
  s.x = -20;
  s.y = 40;
  s.integerScale = true;
  s.audio = {true, true, 35};
  // Bind takes the game key's index, the same numbering KeysOf and IsDefault use below: 2 is Up, 4
  // is A, 8 is F1. The keys chosen here must not clash with another game key's binding, or the
  // round trip would warn and put a default back.
  s.keys.Bind(2, {'W', plat::kVkUp});
  s.keys.Bind(4, {plat::kVkSpace});
  s.keys.Bind(8, {plat::kVkF1 + 1, 'H'});
  return s;
}

TEST(SettingsText, RoundTripKeepsEverySetting) {
  for (const Settings& s : {Settings{}, Changed()}) {
    Settings back;
    back.scale = 9;  // the parse starts from whatever it is given and must set every field
    back.audio.volume = 1;
    back.windowed = !s.windowed;
    std::vector<std::string> warnings;
    const std::string text = plat::FormatSettings(s);
    EXPECT_TRUE(plat::ParseSettings(text, "f", back, warnings)) << text;
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(back == s) << text << "\nread back as\n" << plat::FormatSettings(back);
  }
  // Guards the loop above: if Changed() compared equal to the defaults, the second pass would
  // prove nothing more than the first.
  EXPECT_FALSE(Changed() == Settings{});
}

// The file the game writes, line for line: the table's order, every row's default.
TEST(SettingsText, TheDefaultsAreWrittenAsTheFileAlwaysWasAndAgreeWithTheCommandLine) {
  std::string keys;
  // Each key on its own key; the window's pause also on P.
  for (const plat::GameKey& k : plat::kGameKeys)
    keys +=
        std::string("key.") + k.name + " = " + k.name + (k.alsoKey ? " " + plat::NameOfKeyCode(k.alsoKey) : "") + "\n";
  EXPECT_TRUE(keys.ends_with("key.K = K\nkey.Pause = Pause P\n")) << keys;
  EXPECT_EQ(plat::FormatSettings(Settings{}),
            "# Moss Warden's settings, written by the game when one changes. One 'name = value' a line;\n"
            "# '#' starts a comment. Options given on the command line win for that run and are not saved.\n"
            "display = fullscreen\n"
            "scale = 2\n"
            "scaling = fit\n"
            "volume = 100\n"
            "mute = no\n"
            "music = yes\n"
            "end-page = yes\n"
            "# The game's keys, each on one or more keys (Left Right Up Down Esc Enter Space Tab Backspace,\n"
            "# Pause, F1..F11, a letter, a digit).\n" +
                keys);
  // A run with no settings file and no options plays as one with neither.
  const plat::WindowOptions none;
  const char* argv[] = {"mosswarden"};
  const plat::Result<plat::CommandLine> parsed = plat::ParseCommandLine(1, argv);
  ASSERT_TRUE(parsed) << parsed.Why();
  const plat::CommandLine& cl = *parsed;
  const plat::WindowOptions o = plat::RunOptions(cl, Settings{});
  EXPECT_EQ(o.windowed, none.windowed);
  EXPECT_EQ(o.scale, none.scale);
  EXPECT_EQ(o.havePosition, none.havePosition);
  EXPECT_EQ(o.integerScale, none.integerScale);
  EXPECT_EQ(o.audio.mute, none.audio.mute);
  EXPECT_EQ(o.audio.noMusic, none.audio.noMusic);
  EXPECT_EQ(o.audio.volume, none.audio.volume);
}

// Each row's warning for a value it cannot use, as the player reads it, naming the row's default.
TEST(SettingsText, EachRowsWarningNamesWhatItTakesAndItsDefault) {
  struct Case {
    const char* line;
    const char* warning;  // after "F line 1: "
  };
  const Case cases[] = {
      {"display = x", "display takes 'fullscreen' or 'window', not 'x'; full screen is used"},
      {"scale = 0", "scale takes a number 1..16, not '0'; 2 is used"},
      {"position = 1 2 3", "position takes two numbers X Y, not '1 2 3'; the window is centred"},
      {"scaling = big", "scaling takes 'fit' or 'integer', not 'big'; fit is used"},
      {"volume = 101", "volume takes a number 0..100, not '101'; 100 is used"},
      {"mute = maybe", "mute takes 'yes' or 'no', not 'maybe'; no is used"},
      {"Music = 2", "music takes 'yes' or 'no', not '2'; yes is used"},
      {"key.Up = W Nope", "'Nope' is not a key name; Up keeps its default key"},
      {"key.down =", "key.Down names no key; Down keeps its default key"},
      {"key.Jump = A", "'key.Jump' is none of the game's keys; the line is skipped"},
      {"Bogus = 1", "'Bogus' is not a setting; the line is skipped"},
      {"words", "'words' is not 'name = value'; the line is skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Settings s;
    std::vector<std::string> warnings;
    EXPECT_FALSE(plat::ParseSettings(std::string(c.line) + "\n", "F", s, warnings));
    EXPECT_EQ(warnings, std::vector<std::string>{std::string("F line 1: ") + c.warning});
    EXPECT_TRUE(s == Settings{});
  }
}

// Each number is taken at both ends of its range, with no warning, and refused just outside them
// (the volume's top is also its default, so only the warning tells a refusal there).
TEST(SettingsText, NumbersAreTakenAtBothEndsOfTheirRanges) {
  struct Case {
    const char* line;
    bool taken;
    int scale, volume;  // what the settings hold after the line
  };
  const Case cases[] = {
      {"scale = 1", true, 1, 100},     {"scale = 16", true, 16, 100},  {"scale = 17", false, 2, 100},
      {"volume = 0", true, 2, 0},      {"volume = 100", true, 2, 100}, {"volume = -1", false, 2, 100},
      {"volume = 101", false, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Settings s;
    std::vector<std::string> warnings;
    EXPECT_EQ(plat::ParseSettings(std::string(c.line) + "\n", "F", s, warnings), c.taken);
    EXPECT_EQ(warnings.empty(), c.taken);
    EXPECT_EQ(s.scale, c.scale);
    EXPECT_EQ(s.audio.volume, c.volume);
  }
}

TEST(SettingsText, EachBadLineWarnsWithFileAndLineAndKeepsItsDefault) {
  const std::string text =
      "display = window\n"           // 1 good
      "scale = 40\n"                 // 2 out of range
      "volume = loud   # comment\n"  // 3 not a number
      "mute = yes\n"                 // 4 good
      "bogus = 1\n"                  // 5 unknown setting
      "just words\n"                 // 6 no '='
      "key.Up = W Nope\n"            // 7 unknown key name
      "key.Jump = Space\n"           // 8 not a game key
      "key.A = Space\n"              // 9 good
      "key.S = space\n"              // 10 the same key as A's: S keeps S
      "position = 1\n"               // 11 one number
      "key.F1 = F12\n";              // 12 F12 is the window's
  Settings s;
  std::vector<std::string> warnings;
  // False means at least one line was unusable; the good lines are still applied to s, as the
  // checks at the end show.
  EXPECT_FALSE(plat::ParseSettings(text, "/c/settings", s, warnings));
  std::vector<int> lines;
  for (const std::string& w : warnings) {
    ASSERT_EQ(w.rfind("/c/settings line ", 0), 0u) << w;
    // The prefix "/c/settings line " is 17 characters long, so the number starts at 17 and stoi
    // stops at the first character after its digits.
    lines.push_back(std::stoi(w.substr(17)));
    EXPECT_EQ(w.find('\n'), std::string::npos) << "one line: " << w;
  }
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 5, 6, 7, 8, 11, 12, 10}));
  EXPECT_NE(warnings[0].find("2 is used"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[4].find("'Nope' is not a key name"), std::string::npos) << warnings[4];
  EXPECT_NE(warnings[8].find("Space is bound to both S and A; S keeps its default key"), std::string::npos)
      << warnings[8];
  EXPECT_TRUE(s.windowed);
  EXPECT_TRUE(s.audio.mute);
  EXPECT_EQ(s.scale, 2);
  EXPECT_EQ(s.audio.volume, 100);
  // A position needs both numbers; with one, the line is dropped whole instead of setting x alone.
  EXPECT_FALSE(s.havePosition);
  // One unknown name discards the entire line, so W isn't bound to Up either.
  EXPECT_TRUE(s.keys.IsDefault(2)) << "Up";
  EXPECT_EQ(s.keys.KeysOf(4), std::vector<int16_t>{plat::kVkSpace}) << "A";
  EXPECT_TRUE(s.keys.IsDefault(5)) << "S";
  EXPECT_TRUE(s.keys.IsDefault(8)) << "F1";
}

TEST(SettingsText, ABindingOntoAnotherGameKeysOwnKeyGoesBackUnlessSwapped) {
  struct Case {
    const char* text;
    std::vector<int16_t> a, s;  // the keys of A and S after reading
    size_t warnings;
  };
  // Clashes are judged on the finished bindings, not line by line. In the swap, the first line
  // alone would put A on S's own key, but the second line moves S away, so nothing is reported.
  // When S isn't rebound, it keeps its key and A goes back to 'A'.
  const Case cases[] = {
      {"key.A = S\n", {'A'}, {'S'}, 1},             // S is still S's own key
      {"key.A = S\nkey.S = A\n", {'S'}, {'A'}, 0},  // a swap is fine
      {"key.A = S D\nkey.S = X\n", {'S', 'D'}, {'X'}, 0},
      {"key.A = D\nkey.S = D\n", {'D'}, {'S'}, 1},  // the later line gives way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Settings s;
    std::vector<std::string> warnings;
    plat::ParseSettings(c.text, "f", s, warnings);
    EXPECT_EQ(s.keys.KeysOf(4), c.a);
    EXPECT_EQ(s.keys.KeysOf(5), c.s);
    EXPECT_EQ(warnings.size(), c.warnings);
  }
}

// The key codes the game sees for keys pressed under a binding, through the window's input.
TEST(KeyBindings, TheGameSeesItsOwnKeyCodes) {
  struct Case {
    const char* settings;
    std::vector<int16_t> pressed;  // keyboard keys, each pressed and released
    std::vector<int16_t> seen;     // the codes the game hears go down
  };
  // Binding replaces a game key's default keys instead of adding to them. With Esc on Backspace
  // and Q on F10, pressing Backspace (8), F10 and Escape lets the game hear Escape and Q; the real
  // Escape key no longer does anything. To keep the old key as well, the line has to name it, as
  // "W Up" does.
  const Case cases[] = {
      {"", {plat::kVkUp, 'A', 'B', plat::kVkSpace}, {plat::kVkUp, 'A', 'B', plat::kVkSpace}},
      {"key.Up = W\n", {'W', plat::kVkUp}, {plat::kVkUp}},  // the arrow is bound away: nothing
      {"key.Up = W Up\n", {'W', plat::kVkUp}, {plat::kVkUp, plat::kVkUp}},
      {"key.A = Space\nkey.S = Enter\n", {plat::kVkSpace, plat::kVkEnter, 'A', 'S'}, {'A', 'S'}},
      {"key.A = S\nkey.S = A\n", {'A', 'S'}, {'S', 'A'}},
      {"key.Esc = Backspace\nkey.Q = F10\n", {8, plat::kVkF1 + 9, plat::kVkEscape}, {plat::kVkEscape, 'Q'}},
      {"key.G = Nope\n", {'G'}, {'G'}},  // a bad binding keeps the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    Settings s;
    std::vector<std::string> warnings;
    plat::ParseSettings(c.settings, "f", s, warnings);
    plat::PlayerInput input;
    input.SetBindings(s.keys);
    std::vector<KeyChange> out;
    // Stands for the key's place on the keyboard. The release has to carry the same number as its
    // press, and each press in the list gets a new one.
    int physical = 1;
    for (int16_t k : c.pressed) {
      input.KeyDown(k, physical, false, false, out);
      input.KeyUp(k, physical, out);
      ++physical;
    }
    std::vector<int16_t> seen;
    for (const KeyChange& ch : out)
      if (ch.down) seen.push_back(ch.key);
    EXPECT_EQ(seen, c.seen);
    // A key bound away must send no release either: a lone key up would make this count larger
    // than the presses heard.
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const KeyChange& ch) { return !ch.down; }),
              static_cast<long>(seen.size()))
        << "each press the game heard is released";
  }
}

// PlayerInput has to track which keyboard keys hold a game key down. Otherwise letting go of Left
// while J is still pressed would stop the player walking.
TEST(KeyBindings, TwoKeysOnOneGameKeyHoldItUntilBothAreUp) {
  Settings s;
  std::vector<std::string> warnings;
  plat::ParseSettings("key.Left = Left J\n", "f", s, warnings);
  plat::PlayerInput input;
  input.SetBindings(s.keys);
  std::vector<KeyChange> out;
  input.KeyDown(plat::kVkLeft, 1, false, false, out);
  input.KeyDown('J', 2, false, false, out);
  input.KeyUp(plat::kVkLeft, 1, out);
  // The list is not cleared between calls, so this one entry shows that neither J's press nor
  // Left's release added a change.
  EXPECT_EQ(out, (std::vector<KeyChange>{{plat::kVkLeft, true}}));
  input.KeyUp('J', 2, out);
  EXPECT_EQ(out, (std::vector<KeyChange>{{plat::kVkLeft, true}, {plat::kVkLeft, false}}));
}

TEST(KeyBindings, AltEnterAndF12StayTheWindowsWhateverIsBound) {
  Settings s;
  std::vector<std::string> warnings;
  plat::ParseSettings("key.A = Enter\n", "f", s, warnings);
  plat::PlayerInput input;
  input.SetBindings(s.keys);
  std::vector<KeyChange> out;
  // The first flag says Alt is held. Enter is bound to A here, so if the binding were looked up
  // before the window's shortcut, the game would hear A go down and the list would not be empty.
  EXPECT_EQ(input.KeyDown(plat::kVkEnter, 1, true, false, out), plat::WindowAction::ToggleFullScreen);
  EXPECT_EQ(input.KeyDown(plat::kVkF12, 2, false, false, out), plat::WindowAction::Screenshot);
  EXPECT_TRUE(out.empty());
}

// Null, empty and relative values of the variable all fall back to .config under the home folder;
// an absolute path is the one form that is used.
TEST(SettingsPath, FollowsXdgConfigHome) {
  EXPECT_EQ(plat::SettingsPath("/x/cfg", "/home/p"), "/x/cfg/mosswarden/settings");
  EXPECT_EQ(plat::SettingsPath(nullptr, "/home/p"), "/home/p/.config/mosswarden/settings");
  EXPECT_EQ(plat::SettingsPath("", "/home/p"), "/home/p/.config/mosswarden/settings");
  EXPECT_EQ(plat::SettingsPath("rel", "/home/p"), "/home/p/.config/mosswarden/settings");
}

TEST(RunOptions, TheCommandLineWinsForTheRunOnly) {
  Settings s = Changed();
  s.windowed = false;
  s.scale = 4;
  struct Case {
    std::vector<const char*> argv;
    bool windowed;
    int scale;
    bool integer, mute;
    int volume;
  };
  const Case cases[] = {
      {{"mosswarden"}, false, 4, true, true, 35},
      {{"mosswarden", "--window"}, true, 2, true, true, 35},
      {{"mosswarden", "--window", "3", "--volume", "80"}, true, 3, true, true, 80},
      {{"mosswarden", "--mute", "--integer-scale"}, false, 4, true, true, 35},
  };
  // The end page: the setting's, unless --no-end-page turns it off for the run.
  for (const auto& [setting, argv, want] :
       std::vector<std::tuple<bool, std::vector<const char*>, bool>>{{true, {"mosswarden"}, true},
                                                                     {false, {"mosswarden"}, false},
                                                                     {true, {"mosswarden", "--no-end-page"}, false}}) {
    Settings e = s;
    e.endPage = setting;
    const plat::Result<plat::CommandLine> parsed = plat::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed) << parsed.Why();
    const plat::CommandLine& cl = *parsed;
    EXPECT_EQ(plat::RunOptions(cl, e).endPage, want) << setting << " " << testing::PrintToString(argv);
  }
  // Settings that say window: --fullscreen plays this run full screen, the window's scale kept.
  Settings windowed = s;
  windowed.windowed = true;
  for (const auto& [argv, want] : std::vector<std::pair<std::vector<const char*>, bool>>{
           {{"mosswarden"}, true}, {{"mosswarden", "--fullscreen"}, false}, {{"mosswarden", "--window", "3"}, true}}) {
    SCOPED_TRACE(testing::PrintToString(argv));
    const plat::Result<plat::CommandLine> parsed = plat::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(parsed) << parsed.Why();
    const plat::CommandLine& cl = *parsed;
    EXPECT_EQ(plat::RunOptions(cl, windowed).windowed, want);
    EXPECT_TRUE(windowed.windowed) << "the settings keep their window";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    const plat::Result<plat::CommandLine> parsed =
        plat::ParseCommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    ASSERT_TRUE(parsed) << parsed.Why();
    const plat::CommandLine& cl = *parsed;
    const Settings before = s;
    const plat::WindowOptions o = plat::RunOptions(cl, s);
    EXPECT_EQ(o.windowed, c.windowed);
    EXPECT_EQ(o.scale, c.scale);
    EXPECT_EQ(o.integerScale, c.integer);
    EXPECT_EQ(o.audio.mute, c.mute);
    EXPECT_EQ(o.audio.volume, c.volume);
    EXPECT_TRUE(o.havePosition && o.x == -20 && o.y == 40);
    EXPECT_TRUE(s == before) << "the settings are not changed by the command line";
  }
}

using SettingsFileTest = TempFolder;

// A save that fails, with its reason; a save that works.
testing::AssertionResult Saved(const plat::Result<void>& saved) {
  if (saved) return testing::AssertionSuccess();
  return testing::AssertionFailure() << saved.Why();
}

TEST_F(SettingsFileTest, AbsentFileGivesDefaultsAndSaveMakesItsFolderAtomically) {
  plat::SettingsFile file((dir / "cfg" / "mosswarden" / "settings").string());
  std::vector<std::string> warnings;
  EXPECT_TRUE(file.Load(warnings) == Settings{});
  EXPECT_TRUE(warnings.empty());
  ASSERT_TRUE(Saved(file.Save(Changed())));
  EXPECT_FALSE(fs::exists(file.Path() + ".new")) << "the temporary file is renamed into place";
  EXPECT_TRUE(file.BrokenCopy().empty());
  plat::SettingsFile again(file.Path());
  EXPECT_TRUE(again.Load(warnings) == Changed());
  EXPECT_TRUE(warnings.empty());
}

TEST_F(SettingsFileTest, ABrokenFileIsKeptUntilASaveThenMovedAside) {
  const fs::path path = dir / "settings";
  const std::string broken = "display = window\nscale = huge\n";
  std::ofstream(path) << broken;
  plat::SettingsFile file(path.string());
  std::vector<std::string> warnings;
  const Settings s = file.Load(warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind(path.string() + " line 2: ", 0), 0u) << warnings[0];
  EXPECT_TRUE(s.windowed);
  EXPECT_EQ(Slurp(path), broken) << "reading never writes";
  ASSERT_TRUE(Saved(file.Save(s)));
  EXPECT_EQ(file.BrokenCopy(), path.string() + ".broken");
  EXPECT_EQ(Slurp(path.string() + ".broken"), broken);
  EXPECT_EQ(Slurp(path), plat::FormatSettings(s));
  // A second broken file later does not replace the first copy.
  std::ofstream(path) << "nonsense\n";
  plat::SettingsFile later(path.string());
  later.Load(warnings);
  ASSERT_TRUE(Saved(later.Save(s)));
  EXPECT_EQ(later.BrokenCopy(), path.string() + ".broken-2");
  EXPECT_EQ(Slurp(path.string() + ".broken"), broken);
  EXPECT_EQ(Slurp(path.string() + ".broken-2"), "nonsense\n");
  // A good file is simply replaced.
  later.Load(warnings);
  ASSERT_TRUE(Saved(later.Save(Changed())));
  EXPECT_FALSE(fs::exists(path.string() + ".broken-3"));
}

TEST_F(SettingsFileTest, AnUnreadableFileWarnsAndIsMovedAsideNotLost) {
  const fs::path path = dir / "settings";
  fs::create_directories(path);  // a folder where the file should be
  std::ofstream(path / "inside") << "kept";
  plat::SettingsFile file(path.string());
  std::vector<std::string> warnings;
  EXPECT_TRUE(file.Load(warnings) == Settings{});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind(path.string() + ": cannot be read", 0), 0u) << warnings[0];
  ASSERT_TRUE(Saved(file.Save(Changed())));
  EXPECT_EQ(Slurp(path.string() + ".broken/inside"), "kept");
  EXPECT_EQ(Slurp(path), plat::FormatSettings(Changed()));
}

TEST_F(SettingsFileTest, AFolderThatCannotBeWrittenLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  const fs::path path = dir / "settings";
  std::ofstream(path) << "scale = 3\n";
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  plat::SettingsFile file(path.string());
  std::vector<std::string> warnings;
  file.Load(warnings);
  const plat::Result<void> saved = file.Save(Changed());
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.Why().find("cannot be written"), std::string::npos) << saved.Why();
  EXPECT_EQ(Slurp(path), "scale = 3\n");
}

// Runs `fn` in a child process; false when it has not ended within `seconds` (it is then killed).
bool EndsWithin(int seconds, const std::function<bool()>& fn) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(fn() ? 0 : 1);
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    ::usleep(10000);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return false;
}

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t RowNamed(const std::string& name) {
  for (size_t i = 0; i < plat::SettingRows().size(); ++i)
    if (plat::SettingRows()[i].name == name) return i;
  ADD_FAILURE() << name;
  return 0;
}

// A FIFO at the temporary file's old name, or as the settings file itself, holds nothing up.
TEST_F(SettingsFileTest, AFifoBesideOrInPlaceNeverHoldsTheWrite) {
  for (const char* fifo : {"settings.new", "settings"}) {
    SCOPED_TRACE(fifo);
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_EQ(::mkfifo((dir / fifo).c_str(), 0644), 0);
    const std::string path = (dir / "settings").string();
    EXPECT_TRUE(EndsWithin(5, [&] {
      plat::SettingsFile file(path);
      std::vector<std::string> warnings;
      file.Load(warnings);
      return static_cast<bool>(file.Save(Changed()));
    }));
    EXPECT_EQ(Slurp(path), plat::FormatSettings(Changed()));
  }
}

// Two games writing at once each write a file of their own; the settings file is always whole.
TEST_F(SettingsFileTest, TwoGamesWritingAtOnceBothSucceedAndTheFileIsAlwaysWhole) {
  const std::string path = (dir / "settings").string();
  std::ofstream(path) << plat::FormatSettings(Settings{});
  std::atomic<bool> done{false};
  std::atomic<int> failures{0}, torn{0};
  auto game = [&](int x) {
    plat::SettingsFile file(path);
    std::vector<std::string> warnings;
    file.Load(warnings);
    Settings s;
    s.havePosition = true;
    for (int i = 0; i < 60; ++i) {
      s.x = x + i;
      if (const plat::Result<void> saved = file.Save(s, {RowNamed("position")}); !saved) {
        ++failures;
        ADD_FAILURE() << saved.Why();
      }
    }
  };
  std::thread reader([&] {
    while (!done) {
      Settings s;
      std::vector<std::string> warnings;
      const std::string text = Slurp(path);
      if (!plat::ParseSettings(text, "f", s, warnings) || text.find("display = fullscreen") == std::string::npos)
        ++torn;
    }
  });
  std::thread a(game, 1000), b(game, 2000);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"settings"}) << "no temporary file is left";
}

// What the player wrote by hand, before the game or while it runs, is kept: only the settings the
// game changed are written, each on the player's own line.
TEST_F(SettingsFileTest, OnlyTheChangedSettingsAreWrittenOntoThePlayersLines) {
  struct Case {
    const char* atStart;  // the file when the game starts
    const char* byHand;   // the file when the game writes (null: as at start)
    std::vector<const char*> rows;
    const char* after;
  };
  const Case cases[] = {
      {"# mine\nvolume = 30  # quiet\nscale = 3\n",
       nullptr,
       {"position"},
       "# mine\nvolume = 30  # quiet\nscale = 3\nposition = 5 6\n"},
      {"# mine\nvolume = 30  # quiet\nscale = 3\n",
       "# mine\nvolume = 30  # quiet\nscale = 3\nmute = yes\n",
       {"scale", "volume"},
       "# mine\nvolume = 70  # quiet\nscale = 4\nmute = yes\n"},
      {"Scale=3\r\nposition = 1 1\r\nposition = 2 2 # later wins\r\n",
       nullptr,
       {"scale", "position"},
       "scale = 4\r\nposition = 1 1\r\nposition = 5 6 # later wins\r\n"},
      {"key.Up = W\n", "key.Up = W\nkey.Down = J\n", {"display"}, "key.Up = W\nkey.Down = J\ndisplay = window\n"},
      {"", "", {"scale"}, "scale = 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.atStart);
    const fs::path path = dir / "settings";
    std::ofstream(path, std::ios::binary) << c.atStart;
    plat::SettingsFile file(path.string());
    std::vector<std::string> warnings;
    Settings s = file.Load(warnings);
    EXPECT_TRUE(warnings.empty());
    if (c.byHand) std::ofstream(path, std::ios::binary) << c.byHand;
    s.windowed = true;
    s.scale = 4;
    s.havePosition = true;
    s.x = 5;
    s.y = 6;
    s.audio.volume = 70;
    std::vector<size_t> rows;
    for (const char* r : c.rows) rows.push_back(RowNamed(r));
    ASSERT_TRUE(Saved(file.Save(s, rows)));
    EXPECT_EQ(Slurp(path), c.after);
  }
}

// A file changed under the game into one it cannot merge onto is left as it is, with the reason;
// once the player mends it, the game's change is merged onto it.
TEST_F(SettingsFileTest, AFileBrokenWhileTheGameRunsIsLeftAndToldNotMovedAside) {
  const fs::path path = dir / "settings";
  std::ofstream(path) << "scale = 3\n";
  plat::SettingsFile file(path.string());
  std::vector<std::string> warnings;
  Settings s = file.Load(warnings);
  std::ofstream(path) << "scale = 3\nvolume = loud\n";
  s.windowed = true;
  const plat::Result<void> refused = file.Save(s, {RowNamed("display")});
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Why(),
            path.string() + " changed while the game ran and has lines it cannot use; it is left as it is");
  EXPECT_EQ(Slurp(path), "scale = 3\nvolume = loud\n");
  std::ofstream(path) << "scale = 3\nvolume = 20\n";
  ASSERT_TRUE(Saved(file.Save(s, {RowNamed("display")})));
  EXPECT_EQ(Slurp(path), "scale = 3\nvolume = 20\ndisplay = window\n");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"settings"});
  // Broken when read, then edited by hand and still broken: the player's new text stays in place.
  std::ofstream(path) << "scale = huge\n";
  plat::SettingsFile later(path.string());
  s = later.Load(warnings);
  std::ofstream(path) << "scale = huge\nvolume = 20\n";
  EXPECT_FALSE(later.Save(s, {RowNamed("display")}));
  EXPECT_EQ(Slurp(path), "scale = huge\nvolume = 20\n");
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"settings"});
}

// A broken file read by two games: the first moves it aside and writes a new one; the second
// writes onto that good new file instead of moving it aside as broken.
TEST_F(SettingsFileTest, WithABrokenFileTheSecondGameKeepsTheFirstsGoodNewFile) {
  const fs::path path = dir / "settings";
  std::ofstream(path) << "scale = huge\n";
  plat::SettingsFile first(path.string()), second(path.string());
  std::vector<std::string> warnings;
  Settings a = first.Load(warnings), b = second.Load(warnings);
  EXPECT_EQ(warnings.size(), 2u);
  a.scale = 3;
  b.audio.volume = 40;
  ASSERT_TRUE(Saved(first.Save(a, {RowNamed("scale")})));
  ASSERT_TRUE(Saved(second.Save(b, {RowNamed("volume")})));
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"settings", "settings.broken"}));
  EXPECT_EQ(Slurp(path.string() + ".broken"), "scale = huge\n");
  EXPECT_TRUE(second.BrokenCopy().empty());
  Settings back;
  ASSERT_TRUE(plat::ParseSettings(Slurp(path), "f", back, warnings));
  EXPECT_EQ(back.scale, 3);
  EXPECT_EQ(back.audio.volume, 40);
}

// A settings file that is a symbolic link (a dotfile kept elsewhere) is written through the link.
TEST_F(SettingsFileTest, ASymbolicLinkIsWrittenThroughToItsFile) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative" : "absolute");
    fs::remove_all(dir);
    fs::create_directories(dir / "dotfiles");
    fs::create_directories(dir / "cfg");
    std::ofstream(dir / "dotfiles" / "settings") << "# kept in the dotfiles\nscale = 3\n";
    const fs::path link = dir / "cfg" / "settings";
    fs::create_symlink(relative ? fs::path("../dotfiles/settings") : dir / "dotfiles" / "settings", link);
    plat::SettingsFile file(link.string());
    std::vector<std::string> warnings;
    Settings s = file.Load(warnings);
    EXPECT_EQ(s.scale, 3);
    s.windowed = true;
    ASSERT_TRUE(Saved(file.Save(s, {RowNamed("display")})));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Slurp(dir / "dotfiles" / "settings"), "# kept in the dotfiles\nscale = 3\ndisplay = window\n");
    EXPECT_EQ(FilesIn(dir / "dotfiles"), std::vector<std::string>{"settings"});
  }
  // A loop of links is told, not followed for ever.
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  plat::SettingsFile loop((dir / "a").string());
  const plat::Result<void> saved = loop.Save(Changed());
  EXPECT_FALSE(saved);
  EXPECT_NE(saved.Why().find("cannot be followed"), std::string::npos) << saved.Why();
}

// An option on the command line is the run's, never the file's: `--window 1` and a move of the
// window save the place only.
TEST_F(SettingsFileTest, TheCommandLinesOptionsAreNeverSaved) {
  const fs::path path = dir / "settings";
  std::ofstream(path) << "scale = 2\nvolume = 50\n";
  std::vector<const char*> argv = {"mosswarden", "--window", "1", "--volume", "10", "--integer-scale"};
  const plat::Result<plat::CommandLine> parsed = plat::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed) << parsed.Why();
  const plat::CommandLine& cl = *parsed;
  std::vector<std::string> lines;
  {
    plat::Remembered r(path.string());
    r.report = [&](const std::string& line) { lines.push_back(line); };
    std::vector<std::string> warnings;
    r.saved = r.file.Load(warnings);
    r.Begin(plat::RunOptions(cl, r.saved));
    EXPECT_EQ(r.saved.scale, 1);
    r.saved.havePosition = true;  // the window moved; its size (1x) is the command line's
    r.saved.x = 10;
    r.saved.y = 20;
    r.Changed();
  }
  EXPECT_EQ(Slurp(path), "scale = 2\nvolume = 50\nposition = 10 20\n");
  EXPECT_TRUE(lines.empty());
}

// The window's changes are written by a thread of their own, at most once a second and once at
// the end, however many there are: a change returns at once even while the file's folder is busy.
TEST_F(SettingsFileTest, WritesAreCoalescedOffTheGamesThread) {
  const fs::path path = dir / "settings";
  size_t writes = 0;
  {
    plat::Remembered r(path.string());
    std::vector<std::string> warnings;
    r.saved = r.file.Load(warnings);
    r.Begin(plat::RunOptions(plat::CommandLine{}, r.saved));
    const int busy = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);  // another game holds the folder
    ASSERT_EQ(::flock(busy, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) {
      r.saved.havePosition = true;
      r.saved.x = i;
      r.Changed();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(100)) << "the changes wait for no write";
    ::close(busy);
    for (int i = 100; i < 150; ++i) {  // half a second of moves
      r.saved.x = i;
      r.Changed();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    writes = r.file.Writes();
    EXPECT_LE(writes, 1u);
  }
  EXPECT_EQ(Slurp(path).find("position = 149 0\n") != std::string::npos, true) << Slurp(path);
}

// --keys prints the bindings in force from the player's settings file, with its warnings.
TEST_F(SettingsFileTest, KeysOptionPrintsTheBindingsInForce) {
  fs::create_directories(dir / "mosswarden");
  std::ofstream(dir / "mosswarden" / "settings") << "key.Up = W Up\nkey.A = Nope\n";
  // Runs the built program, which must already be in MW_DATA_DIR. The quotes allow spaces in the
  // paths, and 2>&1 is needed because popen reads standard output alone, while warnings may go to
  // standard error.
  const std::string cmd = "XDG_CONFIG_HOME='" + dir.string() + "' '" + MW_DATA_DIR + "/mosswarden' --keys 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // The output is read to its end first, so the program can't block on a full pipe or lose its
  // reader. A bad line in the settings still has to end in exit status 0.
  const int st = pclose(p);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << out;
  EXPECT_NE(out.find("mosswarden: " + (dir / "mosswarden" / "settings").string() +
                     " line 2: 'Nope' is not a key name; A keeps its default key\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("key.Up = W Up               # walk up\n"), std::string::npos) << out;
  EXPECT_NE(out.find("key.A = A                   # swing the sword\n"), std::string::npos) << out;
  EXPECT_NE(out.find("key.F1 = F1                 # help, while held\n"), std::string::npos) << out;
  size_t lines = 0;
  for (char c : out) lines += c == '\n';
  // One warning plus one line per game key. Counting against kGameKeys keeps this right when a key
  // is added, and catches stray output that the searches above would miss.
  EXPECT_EQ(lines, 1 + plat::kGameKeys.size()) << out;
}

}  // namespace
