// The player's remembered settings (window state, sound, key bindings) as one table of rows, the
// file that keeps them, and the key bindings' mapping onto the game's own keys. Free of SDL so that
// tests can drive it.
#pragma once
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "platform/platform.h"
#include "runtime/errors.h"

namespace plat {

// ---- Key bindings ---------------------------------------------------------------------------------

// The game's keys that the player may bind, by the names the settings file gives them.
struct GameKey {
  const char* name;     // in the settings file: key.NAME = ...
  int16_t code;         // the virtual-key code the game sees
  const char* action;   // for --keys
  int16_t alsoKey = 0;  // a second key it has by default (0: none)
};
// The last row is the window's own pause, bound like the game's keys; the game never sees it.
inline constexpr std::array<GameKey, 14> kGameKeys{{
    {"Left", kVkLeft, "walk left"},
    {"Right", kVkRight, "walk right"},
    {"Up", kVkUp, "walk up"},
    {"Down", kVkDown, "walk down"},
    {"A", 'A', "swing the sword"},
    {"S", 'S', "throw the boomerang"},
    {"I", 'I', "the inventory"},
    {"Esc", kVkEscape, "Esc"},
    {"F1", kVkF1, "help, while held"},
    {"Z", 'Z', "the hero's stats, while held"},
    {"Q", 'Q', "quit"},
    {"G", 'G', "add a gem"},
    {"K", 'K', "add a key"},
    {"Pause", kVkPause, "pause the game and go on (the window's own)", 'P'},
}};

// A game key's default keys: its own, and its second one where it has one.
std::vector<int16_t> DefaultKeysOf(size_t index);

// The virtual-key code of a key's name (Left Right Up Down Esc Enter Space Tab Backspace Pause F1..F11, a
// letter, a digit; any case), 0 for a name the window does not know. F12 is the window's own key.
int16_t KeyCodeOfName(const std::string& name);
// The name of a key's virtual-key code ("Up", "W", "F5"), "?" for a code without one.
std::string NameOfKeyCode(int16_t code);

// Which keyboard keys press which of the game's keys. Each game key has one or more keys; by
// default its own. A key bound to a game key gives that key's code; a game key's own key that has
// been bound away gives nothing; every other key passes as itself.
class KeyBindings {
 public:
  KeyBindings();  // the defaults: every game key on its own key
  // The keys (virtual-key codes) of game key `index` (into kGameKeys).
  const std::vector<int16_t>& KeysOf(size_t index) const { return keys_[index]; }
  void Bind(size_t index, std::vector<int16_t> keys) { keys_[index] = std::move(keys); }
  bool IsDefault(size_t index) const;
  // The code the game sees for the keyboard key `vk`; 0 when it gives nothing.
  int16_t GameCodeOf(int16_t vk) const;

 private:
  std::array<std::vector<int16_t>, kGameKeys.size()> keys_;
};

// ---- The settings ---------------------------------------------------------------------------------

// The player's settings: what the settings file holds. A new setting is a field here and a row in
// SettingRows() (settings.cpp), which gives its default.
struct Settings {
  Settings();         // every row's default
  bool windowed;      // a window instead of full screen
  int scale;          // the window's size in multiples of 640x480
  bool havePosition;  // where the window was; centred when unknown
  int x = 0, y = 0;
  bool integerScale;  // whole multiples only (full screen or a window), instead of the sharp fit
  AudioOptions audio;
  bool endPage;  // after the death spin in the window, the end page with Play again and Quit
  KeyBindings keys;
  friend bool operator==(const Settings& a, const Settings& b);
};

// What one setting's line holds.
enum class SettingType {
  kChoice,  // one of two words: words[0] is the value 0, words[1] the value 1
  kSwitch,  // yes or no (also on/off, true/false): the value 1 or 0
  kNumber,  // a whole number in lo..hi
  kPlace,   // two whole numbers X Y, each in lo..hi; no line when unknown (no values)
  kKeys,    // one or more key names: a game key's binding (key codes)
};

// A setting's value: a choice's or switch's 0 or 1, a number, a place's X and Y (none when
// unknown), a binding's key codes.
using SettingValue = std::vector<long>;

// One setting: its name in the file, its type and range, its default and where it goes in Settings.
struct SettingRow {
  std::string name{};  // in the file: NAME = value (the name in any case)
  SettingType type{};
  std::array<const char*, 2> words{};              // kChoice: the file's words for 0 and 1 (lower case)
  std::array<const char*, 2> said{};               // kChoice: how the warnings say them, where not as the words
  long lo = 0, hi = 0;                             // kNumber, kPlace: the range
  SettingValue byDefault{};                        // the default (kPlace: unknown)
  const char* unknown = nullptr;                   // kPlace: what is done without a place ("the window is centred")
  SettingValue (*get)(const Settings&) = nullptr;  // where it goes (kKeys: the bindings of `key`)
  void (*set)(Settings&, const SettingValue&) = nullptr;
  size_t key = 0;                 // kKeys: the game key, into kGameKeys
  const char* heading = nullptr;  // comment lines the file has before this row's line
};

// Every setting, in the file's order: the window's and the sound's, then one row per game key.
const std::vector<SettingRow>& SettingRows();
// A row's value in `s`, and `s` with that row set to `v`.
SettingValue ValueOf(const SettingRow& row, const Settings& s);
void SetValue(const SettingRow& row, Settings& s, const SettingValue& v);
// A row's line in the file for `s` ("scale = 2", without the newline); empty when it has none.
std::string SettingLine(const SettingRow& row, const Settings& s);
// The lines of --keys: one per game key, "key.NAME = KEY KEY ...  # action".
std::string DescribeKeys(const Settings& s);

// The settings file's path: $XDG_CONFIG_HOME/mosswarden/settings, else HOME/.config/mosswarden/settings
// (`xdgConfigHome` may be null; a relative one is ignored, as the XDG base directory rules say).
std::string SettingsPath(const char* xdgConfigHome, const std::string& home);

// Reads a settings file's text onto `out` (the defaults where it says nothing). Each line it cannot
// use adds one warning to `warnings` ("FILE line N: what is wrong; what was done instead") and keeps
// the default for that setting. Returns true when every line was usable.
bool ParseSettings(const std::string& text, const std::string& path, Settings& out, std::vector<std::string>& warnings);
// The file's text for `s`: every setting, with a comment at the top saying what the file is.
std::string FormatSettings(const Settings& s);

// The settings file of one run: read at start, then each setting the player changes written onto
// what the file holds at that moment, so that the player's own lines, comments and order, and an
// edit made by hand while the game runs, are kept. A settings file that is a symbolic link is
// written through to the file it names.
class SettingsFile {
 public:
  explicit SettingsFile(std::string path);
  // Reads the file. Absent: the defaults, silently. Unreadable or with lines it cannot use: a
  // warning for each (in `warnings`) and the defaults for what is wrong; the file is then kept as
  // it is until Save, which first moves it aside to FILE.broken (FILE.broken-2, ... when taken).
  Settings Load(std::vector<std::string>& warnings);
  // Writes the settings `rows` (indexes into SettingRows()) of `s` onto the file as it is now: a
  // line of the player's is changed in place, a setting the file lacks is added at its end, and
  // everything else is kept. A file that is absent gets every setting written in this run (the
  // defaults for the rest); a broken file as it was read is moved aside first. The new text goes to
  // a new temporary file beside the file, renamed into place, the folder made if needed. A Failure
  // saying why when it cannot write, or when the file changed since it was read or
  // written here and now has lines the game cannot use or cannot be read: it is then left as it is.
  Result<void> Save(const Settings& s, const std::vector<size_t>& rows);
  Result<void> Save(const Settings& s);  // every setting
  const std::string& Path() const { return path_; }
  // Where a broken file was moved by the last Save; empty when none was.
  const std::string& BrokenCopy() const { return brokenCopy_; }
  size_t Writes() const { return writes_; }  // the files written so far

 private:
  // What this object last saw at the path: nothing, a text it read or wrote, or a file it could
  // not read.
  enum class Seen { kAbsent, kText, kUnreadable };
  std::string path_;
  Seen seen_ = Seen::kAbsent;
  std::string seenText_;
  bool broken_ = false;     // what was seen had faults: move it aside before writing
  std::vector<bool> ever_;  // by row: written in this run
  std::string brokenCopy_;
  size_t writes_ = 0;
};

// The run's window options: the settings' own, except where the command line gives an option of
// its own (that wins for the run, and the settings keep theirs).
WindowOptions RunOptions(const CommandLine& cl, const Settings& s);

// What the real window remembers for the player: the run's settings and the file they go to. The
// window changes `saved` as the player changes a setting in play and calls Changed(); only those
// settings are written (never an option from the command line), by a thread of its own, at most
// once a second and once more at the end.
class Remembered {
 public:
  explicit Remembered(std::string path);
  ~Remembered();  // writes what is still to be written, then stops the writer
  Remembered(const Remembered&) = delete;
  Remembered& operator=(const Remembered&) = delete;

  // The run's window and sound as it starts (the settings', or the command line's options where
  // given): the player's changes are measured from these.
  void Begin(const WindowOptions& run);
  // The player changed `saved`: the settings that differ from what was last written (or from the
  // start) are written soon. Returns at once.
  void Changed();
  // Writes what is pending now and waits for it (the end of the run; tests).
  void Flush();

  SettingsFile file;
  Settings saved;
  // Where the writer's messages go (one line each, without "mosswarden: "); standard error when
  // unset. Set before the first Changed().
  std::function<void(const std::string&)> report;
  // The least time between two writes.
  std::chrono::milliseconds interval{1000};

 private:
  void Writer();
  void WriteOnce(std::unique_lock<std::mutex>& lock);
  void Report(const std::string& line);

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  Settings sent_;          // the settings last written (at first, the run's start)
  Settings pending_;       // the settings to write
  std::vector<bool> due_;  // by row: to be written
  bool stop_ = false, flushNow_ = false;
  std::chrono::steady_clock::time_point lastWrite_{};
  std::thread thread_;
  bool toldError_ = false, toldBroken_ = false;
};

// (The real window that writes `Remembered`'s file: CreateWindowPlatform in platform/backend.h.)

}  // namespace plat
