// The settings: their table, the file's lines and the warnings for lines it cannot use, the write
// onto what the file holds now (atomic, through a link, a broken file kept aside), the writer
// thread that coalesces the window's changes, and the key bindings.
#include "app/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32
#include <sys/file.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <system_error>

#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/printable.h"

namespace plat {

namespace {

// Reads, checks and writes the player's settings, with one table of rows as the single description
// of each setting's name, range, default and access. Parsing, formatting, comparing and merging
// all walk that table, and a row's index also marks it in the lists of changed settings.
// SettingsFile remembers what Load saw, so that Save can tell whether to merge into the file,
// write it anew, move a broken one aside or refuse. Remembered sits on top: Begin sets the
// starting point, Changed marks the rows that differ, and a writer thread saves them at intervals
// or on Flush.
constexpr size_t kMaxSettingsBytes = 64 << 10;  // the file is a few hundred bytes
constexpr int kMaxBrokenCopies = 100;

struct NamedKey {
  const char* name;
  int16_t code;
};
constexpr NamedKey kNamedKeys[] = {
    {"Left", kVkLeft},   {"Right", kVkRight}, {"Up", kVkUp}, {"Down", kVkDown}, {"Esc", kVkEscape},
    {"Enter", kVkEnter}, {"Space", kVkSpace}, {"Tab", 9},    {"Backspace", 8},  {"Pause", kVkPause},
};

// Changes ASCII letters only, whatever the locale, so the bytes of UTF-8 text pass through as they
// are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Strips '\r' too, so a file with CRLF line ends reads like any other.
std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool Number(const std::string& s, long lo, long hi, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number within the range: "12x", "+5", an empty text and a value too
  // big for a long are all refused, and `out` is left alone.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool YesNo(const std::string& s, bool& out) {
  const std::string v = Lower(s);
  if (v == "yes" || v == "on" || v == "true") return out = true, true;
  if (v == "no" || v == "off" || v == "false") return out = false, true;
  return false;
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  std::string word;
  // The added space ends the last word, which would otherwise never be pushed. Runs of separators
  // give no empty words: "A, Space" gives "A" and "Space".
  for (char c : s + " ") {
    if (c == ' ' || c == '\t' || c == ',') {
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return out;
}

}  // namespace

// ---- Key bindings ---------------------------------------------------------------------------------

int16_t KeyCodeOfName(const std::string& name) {
  const std::string n = Lower(name);
  for (const NamedKey& k : kNamedKeys)
    if (n == Lower(k.name)) return k.code;
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return static_cast<int16_t>(n[0] - 'a' + 'A');
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return static_cast<int16_t>(n[0]);
  long f = 0;
  // F1 to F11 only, counted from kVkF1: "F3" gives kVkF1 + 2. F12 is no key name here, since the
  // window keeps it for screenshots. A lone "f" was taken as the letter above.
  if (n.size() >= 2 && n[0] == 'f' && Number(n.substr(1), 1, 11, f)) return static_cast<int16_t>(kVkF1 + f - 1);
  return 0;
}

std::string NameOfKeyCode(int16_t code) {
  for (const NamedKey& k : kNamedKeys)
    if (k.code == code) return k.name;
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
  if (code >= kVkF1 && code < kVkF12) return "F" + std::to_string(code - kVkF1 + 1);
  // Not a name KeyCodeOfName accepts, so a code that ends up here would not read back from the
  // file.
  return "?";
}

std::vector<int16_t> DefaultKeysOf(size_t index) {
  std::vector<int16_t> keys{kGameKeys[index].code};
  if (kGameKeys[index].alsoKey != 0) keys.push_back(kGameKeys[index].alsoKey);
  return keys;
}

KeyBindings::KeyBindings() {
  for (size_t i = 0; i < kGameKeys.size(); ++i) keys_[i] = DefaultKeysOf(i);
}

bool KeyBindings::IsDefault(size_t index) const { return keys_[index] == DefaultKeysOf(index); }

// The bindings are searched first, because a key may have been given to another game key. If the
// game key with code 'A' is bound to Space alone, Space gives 'A' and the A key gives 0. A key
// that is neither bound nor a game key's own code passes unchanged.
int16_t KeyBindings::GameCodeOf(int16_t vk) const {
  if (vk == 0) return 0;
  for (size_t i = 0; i < kGameKeys.size(); ++i)
    if (std::find(keys_[i].begin(), keys_[i].end(), vk) != keys_[i].end()) return kGameKeys[i].code;
  for (const GameKey& k : kGameKeys)
    if (k.code == vk) return 0;  // a game key's own key, bound away
  return vk;
}

// ---- The settings file ----------------------------------------------------------------------------

// ---- The table -------------------------------------------------------------------------------------

namespace {

// Yes-or-no values are held as 1 and 0. For a two-word choice the same number is the index into
// the row's words.
SettingValue Flag(bool b) { return {b ? 1L : 0L}; }

std::vector<SettingRow> MakeRows() {
  // The order here is the order of lines in a new file. Designated initializers must follow the
  // order of SettingRow's members. For a choice, value 0 stands for the first word: display 0 is
  // "fullscreen", 1 is "window".
  std::vector<SettingRow> rows = {
      {.name = "display",
       .type = SettingType::kChoice,
       .words = {"fullscreen", "window"},
       .said = {"full screen", nullptr},
       .byDefault = {0},
       .get = [](const Settings& s) { return Flag(s.windowed); },
       .set = [](Settings& s, const SettingValue& v) { s.windowed = v[0] != 0; }},
      {.name = "scale",
       .type = SettingType::kNumber,
       .lo = 1,
       .hi = 16,
       .byDefault = {2},
       .get = [](const Settings& s) { return SettingValue{s.scale}; },
       .set = [](Settings& s, const SettingValue& v) { s.scale = static_cast<int>(v[0]); }},
      {.name = "position",
       .type = SettingType::kPlace,
       .lo = -100000,
       .hi = 100000,
       .unknown = "the window is centred",
       .get =
           [](const Settings& s) {
             // An empty value means that no position is known. SettingLine then gives no line, and
             // Merge removes the one in the file.
             return s.havePosition ? SettingValue{s.x, s.y} : SettingValue{};
           },
       .set =
           [](Settings& s, const SettingValue& v) {
             // Takes the empty value as well, which is also this row's default, so v[0] and v[1]
             // may be read only after the size check.
             s.havePosition = v.size() == 2;
             s.x = s.havePosition ? static_cast<int>(v[0]) : 0;
             s.y = s.havePosition ? static_cast<int>(v[1]) : 0;
           }},
      {.name = "scaling",
       .type = SettingType::kChoice,
       .words = {"fit", "integer"},
       .byDefault = {0},
       .get = [](const Settings& s) { return Flag(s.integerScale); },
       .set = [](Settings& s, const SettingValue& v) { s.integerScale = v[0] != 0; }},
      {.name = "volume",
       .type = SettingType::kNumber,
       .lo = 0,
       .hi = 100,
       .byDefault = {100},
       .get = [](const Settings& s) { return SettingValue{s.audio.volume}; },
       .set = [](Settings& s, const SettingValue& v) { s.audio.volume = static_cast<int>(v[0]); }},
      {.name = "mute",
       .type = SettingType::kSwitch,
       .byDefault = {0},
       .get = [](const Settings& s) { return Flag(s.audio.mute); },
       .set = [](Settings& s, const SettingValue& v) { s.audio.mute = v[0] != 0; }},
      {.name = "music",
       .type = SettingType::kSwitch,
       .byDefault = {1},
       .get = [](const Settings& s) { return Flag(!s.audio.noMusic); },
       .set = [](Settings& s, const SettingValue& v) { s.audio.noMusic = v[0] == 0; }},
      {.name = "end-page",
       .type = SettingType::kSwitch,
       .byDefault = {1},
       .get = [](const Settings& s) { return Flag(s.endPage); },
       .set = [](Settings& s, const SettingValue& v) { s.endPage = v[0] != 0; }},
  };
  for (size_t i = 0; i < kGameKeys.size(); ++i) {
    // Key rows have no get or set of their own: ValueOf and SetValue go to the bindings through
    // `key`, the index into kGameKeys.
    SettingRow row{
        .name = std::string("key.") + kGameKeys[i].name, .type = SettingType::kKeys, .byDefault = {}, .key = i};
    for (int16_t k : DefaultKeysOf(i)) row.byDefault.push_back(k);
    // The heading hangs on the first key row only, so FormatSettings prints it once, above the
    // whole group.
    if (i == 0)
      row.heading =
          "# The game's keys, each on one or more keys (Left Right Up Down Esc Enter Space Tab Backspace,\n"
          "# Pause, F1..F11, a letter, a digit).\n";
    rows.push_back(std::move(row));
  }
  return rows;
}

// The words a warning uses for a row's value `v` ("full screen", "yes", "2").
std::string Said(const SettingRow& row, long v) {
  switch (row.type) {
    // A choice may have a friendlier wording for warnings; without one the file's own word serves.
    // Display 0 is said as "full screen", display 1 as "window".
    case SettingType::kChoice: return row.said[v] ? row.said[v] : row.words[v];
    case SettingType::kSwitch: return v ? "yes" : "no";
    default: return std::to_string(v);
  }
}

// What a row's line takes, for its warning: "a number 1..16", "'fit' or 'integer'".
std::string Takes(const SettingRow& row) {
  switch (row.type) {
    case SettingType::kChoice: return std::string("'") + row.words[0] + "' or '" + row.words[1] + "'";
    case SettingType::kSwitch: return "'yes' or 'no'";
    case SettingType::kNumber: return "a number " + std::to_string(row.lo) + ".." + std::to_string(row.hi);
    case SettingType::kPlace: return "two numbers X Y";
    case SettingType::kKeys: break;
  }
  return "key names";
}

// Reads a row's value from the text after '='. On a value it cannot use, false with `why` set to
// the warning's text after "FILE line N: ".
bool ReadValue(const SettingRow& row, const std::string& text, SettingValue& out, std::string& why) {
  long n = 0;
  bool b = false;
  // For all types but keys, an `out` still empty after the switch is the sign that the text was
  // refused. The keys case returns by itself, with its own warnings.
  out.clear();
  switch (row.type) {
    case SettingType::kChoice:
      for (long i = 0; i < 2; ++i)
        if (Lower(text) == row.words[i]) out = {i};
      break;
    case SettingType::kSwitch:
      if (YesNo(text, b)) out = Flag(b);
      break;
    case SettingType::kNumber:
      if (Number(text, row.lo, row.hi, n)) out = {n};
      break;
    case SettingType::kPlace: {
      const std::vector<std::string> w = Words(text);
      long x = 0, y = 0;
      if (w.size() == 2 && Number(w[0], row.lo, row.hi, x) && Number(w[1], row.lo, row.hi, y)) out = {x, y};
      break;
    }
    case SettingType::kKeys: {
      const std::string key = kGameKeys[row.key].name;
      // One unknown name refuses the whole line. `out` may then hold the keys before it, so a
      // caller must not use it after false.
      for (const std::string& w : Words(text)) {
        const int16_t code = KeyCodeOfName(w);
        if (code == 0) {
          why = "'" + w + "' is not a key name; " + key + " keeps its default key";
          return false;
        }
        // A key named twice on one line is kept once, in the place where it first stood.
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
      }
      if (out.empty()) {
        why = row.name + " names no key; " + key + " keeps its default key";
        return false;
      }
      return true;
    }
  }
  if (!out.empty()) return true;
  // For "volume = 120" this gives "volume takes a number 0..100, not '120'; 100 is used". A row
  // without a default, such as position, ends with its `unknown` text instead, since there is no
  // byDefault[0] to read.
  why = row.name + " takes " + Takes(row) + ", not '" + text + "'; " +
        (row.byDefault.empty() ? std::string(row.unknown) : Said(row, row.byDefault[0]) + " is used");
  return false;
}

// The row named `name` (any case), null when none is.
const SettingRow* RowNamed(const std::string& name) {
  const std::string n = Lower(name);
  for (const SettingRow& row : SettingRows())
    if (n == Lower(row.name)) return &row;
  return nullptr;
}

}  // namespace

const std::vector<SettingRow>& SettingRows() {
  // Built on the first call and never changed afterwards, so pointers and references to its rows
  // stay good for the whole run. MakeRows must not build a Settings: its constructor comes back
  // here.
  static const std::vector<SettingRow> rows = MakeRows();
  return rows;
}

SettingValue ValueOf(const SettingRow& row, const Settings& s) {
  if (row.type != SettingType::kKeys) return row.get(s);
  const std::vector<int16_t>& keys = s.keys.KeysOf(row.key);
  return SettingValue(keys.begin(), keys.end());
}

void SetValue(const SettingRow& row, Settings& s, const SettingValue& v) {
  if (row.type == SettingType::kKeys)
    s.keys.Bind(row.key, std::vector<int16_t>(v.begin(), v.end()));
  else
    row.set(s, v);
}

std::string SettingLine(const SettingRow& row, const Settings& s) {
  const SettingValue v = ValueOf(row, s);
  // A setting without a value has no line at all. Callers check for the empty text before they
  // write it.
  if (v.empty()) return "";
  std::string line = row.name + " =";
  switch (row.type) {
    case SettingType::kChoice: return line + " " + row.words[v[0]];
    case SettingType::kSwitch: return line + (v[0] ? " yes" : " no");
    case SettingType::kNumber:
    case SettingType::kPlace:
      for (long n : v) line += " " + std::to_string(n);
      return line;
    case SettingType::kKeys:
      for (long k : v) line += " " + NameOfKeyCode(static_cast<int16_t>(k));
      return line;
  }
  return line;
}

std::string DescribeKeys(const Settings& s) {
  std::string text;
  for (const SettingRow& row : SettingRows()) {
    if (row.type != SettingType::kKeys) continue;
    std::string line = SettingLine(row, s);
    // Pads to 28 columns so that the '#' signs line up; a line of 28 or more still gets one space
    // before its comment.
    line.resize(std::max<size_t>(line.size() + 1, 28), ' ');
    text += line + "# " + kGameKeys[row.key].action + "\n";
  }
  return text;
}

// ---- The settings file ----------------------------------------------------------------------------

Settings::Settings() {
  // The defaults come from the table alone, so a new row needs no second place to set its starting
  // value.
  for (const SettingRow& row : SettingRows()) SetValue(row, *this, row.byDefault);
}

bool operator==(const Settings& a, const Settings& b) {
  // Compares what the file would hold. Fields that do not show in a row's value, such as x and y
  // without a known position, make no difference.
  for (const SettingRow& row : SettingRows())
    if (ValueOf(row, a) != ValueOf(row, b)) return false;
  return true;
}

std::string SettingsPath(const char* xdgConfigHome, const std::string& home) {
  // Only an absolute XDG_CONFIG_HOME counts; an unset, empty or relative one falls back to
  // HOME/.config.
  const std::string base = xdgConfigHome && *xdgConfigHome == '/' ? std::string(xdgConfigHome) : home + "/.config";
  return base + "/mosswarden/settings";
}

// Fills `out` completely even when it returns false: defaults first, then each line that can be
// used. True means that this call added no warning.
bool ParseSettings(const std::string& text, const std::string& path, Settings& out,
                   std::vector<std::string>& warnings) {
  // The caller's list may hold warnings already, so the result compares counts instead of asking
  // whether the list is empty.
  const size_t before = warnings.size();
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  // The bindings as the file gives them, by game key, with the line each came from.
  std::map<size_t, std::pair<std::vector<int16_t>, int>> bound;
  auto warn = [&](int line, const std::string& what) {
    warnings.push_back(Printable(path + " line " + std::to_string(line) + ": " + what));
  };
  // Every setting the file does not give keeps its default.
  for (const SettingRow& row : SettingRows()) SetValue(row, out, row.byDefault);
  while (std::getline(lines, raw)) {
    ++number;
    // Cuts at the first '#'. Without one, find gives npos and substr keeps the whole line.
    std::string line = raw.substr(0, raw.find('#'));
    line = Trim(line);
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      warn(number, "'" + line + "' is not 'name = value'; the line is skipped");
      continue;
    }
    const std::string name = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    const SettingRow* row = RowNamed(name);
    if (!row) {
      const bool key = Lower(name).rfind("key.", 0) == 0;
      warn(number,
           "'" + name + (key ? "' is none of the game's keys" : "' is not a setting") + "; the line is skipped");
      continue;
    }
    SettingValue v;
    std::string why;
    if (!ReadValue(*row, value, v, why)) {
      warn(number, why);
      continue;
    }
    // Keys wait in `bound` until the whole file is read, because a clash can depend on a later
    // line. For a name given twice the last usable line wins, here and for the other settings, and
    // Merge edits the last line to match.
    if (row->type == SettingType::kKeys)
      bound[row->key] = {std::vector<int16_t>(v.begin(), v.end()), number};
    else
      SetValue(*row, out, v);
  }
  // Two game keys on one keyboard key: the later binding in the file (then the earlier one, if
  // still in the way of the other's default) goes back to its default, until no key has two.
  KeyBindings keys;
  // Bound on top of the defaults, so a key from the file can also clash with the default of a game
  // key that the file does not mention.
  for (const auto& [index, b] : bound) keys.Bind(index, b.first);
  for (;;) {
    size_t loser = kGameKeys.size();
    int loserLine = -1;
    int16_t shared = 0;
    size_t other = 0;
    for (size_t i = 0; i < kGameKeys.size(); ++i)
      for (size_t j = 0; j < kGameKeys.size(); ++j) {
        // Only a binding from the file can lose. One that has gone back to its default is out of
        // `bound` and is not picked again.
        if (i == j || bound.count(i) == 0) continue;
        for (int16_t k : keys.KeysOf(i)) {
          const auto& theirs = keys.KeysOf(j);
          if (std::find(theirs.begin(), theirs.end(), k) == theirs.end()) continue;
          // Among all clashes the one with the highest line number is kept; loserLine starts at
          // -1, so the first one found always counts.
          if (bound[i].second > loserLine) loser = i, loserLine = bound[i].second, shared = k, other = j;
        }
      }
    if (loser == kGameKeys.size()) break;
    warn(loserLine, NameOfKeyCode(shared) + " is bound to both " + kGameKeys[loser].name + " and " +
                        kGameKeys[other].name + "; " + kGameKeys[loser].name + " keeps its default key");
    keys.Bind(loser, DefaultKeysOf(loser));
    bound.erase(loser);
  }
  out.keys = keys;
  return warnings.size() == before;
}

std::string FormatSettings(const Settings& s) {
  std::string t =
      "# Moss Warden's settings, written by the game when one changes. One 'name = value' a line;\n"
      "# '#' starts a comment. Options given on the command line win for that run and are not saved.\n";
  for (const SettingRow& row : SettingRows()) {
    if (row.heading) t += row.heading;
    const std::string line = SettingLine(row, s);
    if (!line.empty()) t += line + "\n";
  }
  return t;
}

namespace {

// The file a settings path names: through symbolic links (a relative one from its own folder), to
// the first name that is not one; false with `error` set for a loop.
bool ThroughLinks(const std::string& path, std::string& target, std::string& error) {
  namespace fs = std::filesystem;
  fs::path p = PathOf(path);
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    // A name where nothing exists is not a link either, so a link to a missing file gives the name
    // at which Save will create it.
    if (!fs::is_symlink(fs::symlink_status(p, ec))) {
      target = Utf8Of(p);
      return true;
    }
    const fs::path next = fs::read_symlink(p, ec);
    if (ec) {
      error = path + " cannot be followed: " + ec.message();
      return false;
    }
    // A relative link starts from the folder it lies in: /a/settings pointing to b/conf gives
    // /a/b/conf.
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
  error = path + " cannot be followed: " + std::strerror(ELOOP);
  return false;
}

// Renames `from` to `to` unless something is at `to` (then false, `taken` set).
bool RenameNoReplace(const std::string& from, const std::string& to, bool& taken, std::string& why) {
  taken = false;
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  // The kernel checks and renames in one step. Only EINVAL and ENOSYS go on to the fallback; any
  // other error is the answer.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) {  // else a file system without it
    taken = errno == EEXIST;
    why = std::strerror(errno);
    return false;
  }
#endif
  std::error_code ec;
  // symlink_status looks at the name itself, so a link whose target is gone still counts as taken.
  if (std::filesystem::exists(std::filesystem::symlink_status(PathOf(to), ec))) {
    taken = true;
    return false;
  }
  return MoveReplacing(from, to, why);
}

// Holds the folder's lock while two games write into it; waits at most about a second for it (a
// folder that cannot be locked is written unlocked; on Windows, where a folder is not opened as a
// file, it always is).
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
#ifndef _WIN32
    // The lock is on the folder because the settings file itself is replaced by each write: a lock
    // on it would stay with the old file.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return;
    for (int tries = 0; tries < 50; ++tries) {
      // Asks without blocking, 50 times with 20 ms between, so a game that hangs with the lock
      // cannot hang this one.
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd_);
    // Marks the folder as not locked, and keeps the destructor from closing the descriptor a
    // second time.
    fd_ = -1;
#else
    (void)folder;
#endif
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // the lock goes with the descriptor
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// The name before '=' of a line of the file, in lower case; empty for a comment or a blank line.
std::string NameOfLine(const std::string& raw) {
  // Cuts the comment before looking for '=', as ParseSettings does; otherwise a commented-out
  // setting would be taken for the real line.
  const std::string line = raw.substr(0, raw.find('#'));
  const size_t eq = line.find('=');
  return eq == std::string::npos ? "" : Lower(Trim(line.substr(0, eq)));
}

// `text` with the settings `rows` of `s` in place: each on the last line that names it (its
// comment kept), or added at the end.
std::string Merge(const std::string& text, const Settings& s, const std::vector<size_t>& rows) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string raw; std::getline(in, raw);) lines.push_back(raw);
  for (size_t index : rows) {
    const SettingRow& row = SettingRows()[index];
    const std::string line = SettingLine(row, s);
    // An index past the end stands for "not found". The search does not stop at the first hit,
    // since the last line with the name is the one that counts when the file is read.
    size_t at = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
      if (NameOfLine(lines[i]) == Lower(row.name)) at = i;
    if (at == lines.size()) {
      if (!line.empty()) lines.push_back(line);
      continue;
    }
    // The setting has lost its value, so its line goes, comment and all. An earlier line of the
    // same name would then take effect; Save notices that when it reads the merged text back.
    if (line.empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
      continue;
    }
    const std::string& old = lines[at];
    const bool cr = !old.empty() && old.back() == '\r';
    // The kept tail starts at the blanks before the '#', so the spacing survives: "scale = 2  #
    // big" becomes "scale = 3  # big". Without a comment the tail is just the '\r', if there is
    // one.
    size_t tail = old.find('#');
    if (tail == std::string::npos) {
      tail = old.size() - (cr ? 1 : 0);
    } else {
      while (tail > 0 && (old[tail - 1] == ' ' || old[tail - 1] == '\t')) --tail;
    }
    lines[at] = line + old.substr(tail);
    if (cr && lines[at].back() != '\r') lines[at] += '\r';
  }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Writes `text` to a new file beside `target`, made for it (O_EXCL: nothing already at its name,
// a FIFO or a link, is opened), synced, then renamed onto `target`; with the permissions `mode`
// when not negative. False with `error` set when it cannot.
bool WriteBeside(const std::string& target, const std::string& text, int mode, std::string& error) {
  static std::atomic<unsigned> count{0};
  static const unsigned seed = std::random_device{}();
  std::string temp;
  int fd = -1;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    char suffix[16];
    // The counter gives each try another name, and the random seed makes two processes unlikely to
    // go through the same names.
    std::snprintf(suffix, sizeof suffix, ".new-%06x", (seed + 0x9e3779b9u * ++count) & 0xffffffu);
    temp = target + suffix;
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    // Only a name already in use is worth another try; any other error would come back each time.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = target + " cannot be written: " + std::strerror(errno);
    return false;
  }
  int err = 0;
#ifndef _WIN32
  // The mode given to open is cut down by the umask, so the old file's permissions have to be set
  // separately.
  if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = errno;
#else
  (void)mode;
#endif
  size_t done = 0;
  // A write may take only part of the text, so the loop goes on from `done`. EINTR is tried again,
  // and a write of 0 bytes counts as EIO, or the loop would never end.
  while (err == 0 && done < text.size()) {
    const auto n = ::write(fd, text.data() + done, static_cast<unsigned>(text.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) err = n < 0 ? errno : EIO;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename. Otherwise a power cut could leave the settings'
  // name on a file whose contents never arrived.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0 && errno != EINTR) err = errno;
  std::string why = err != 0 ? std::strerror(err) : "";
  // One step that replaces the old file (MoveFileExW on Windows, where rename does not replace).
  if (err != 0 || !MoveReplacing(temp, target, why)) {
    ::unlink(temp.c_str());
    error = target + " cannot be written: " + why;
    return false;
  }
  return true;
}

}  // namespace

// One flag a row, set once that row has been written in this run; Save needs them if the file
// disappears.
SettingsFile::SettingsFile(std::string path) : path_(std::move(path)), ever_(SettingRows().size(), false) {}

// Besides the settings, this leaves what Save decides by: whether the file was absent, unreadable
// or text, the exact text, and whether it had faults. It always returns usable settings, with the
// defaults where the file gives nothing.
Settings SettingsFile::Load(std::vector<std::string>& warnings) {
  Settings s;
  broken_ = false;
  seen_ = Seen::kAbsent;
  std::error_code ec;
  if (!Representable(path_)) {
    warnings.push_back(Printable(path_ + ": cannot be read (the name is not UTF-8); the default settings are used"));
    return s;
  }
  // No file is the normal first start: defaults, no warning, and not broken.
  if (!std::filesystem::exists(std::filesystem::symlink_status(PathOf(path_), ec))) return s;
  InputFile file(path_);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(kMaxSettingsBytes, text)) {
    warnings.push_back(Printable(path_ + ": cannot be read (" + file.Cause() + "); the default settings are used"));
    // An unreadable file counts as broken, so the next Save moves it aside if it is still
    // unreadable, instead of replacing it.
    broken_ = true;
    seen_ = Seen::kUnreadable;
    return s;
  }
  seen_ = Seen::kText;
  seenText_ = text;
  broken_ = !ParseSettings(text, path_, s, warnings);
  return s;
}

Result<void> SettingsFile::Save(const Settings& s) {
  std::vector<size_t> all(SettingRows().size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  return Save(s, all);
}

// Only the settings in `rows` are taken from `s` when there is a file to build on; the rest stays
// as the file has it. The file is read again here because the player or a second game may have
// changed it since Load.
Result<void> SettingsFile::Save(const Settings& s, const std::vector<size_t>& rows) {
  namespace fs = std::filesystem;
  if (!Representable(path_)) {
    return Failure{path_ + " cannot be written: the name is not UTF-8"};
  }
  // Works on the file at the end of the links. Renaming onto path_ itself would replace the link
  // with a plain file.
  std::string target, error;
  if (!ThroughLinks(path_, target, error)) return Failure{std::move(error)};
  const fs::path folder = PathOf(target).parent_path();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    return Failure{"cannot make the folder " + Utf8Of(folder) + ": " + ec.message()};
  }
  // Taken before the file is read and held until the return, so that another game using this lock
  // cannot write between our read and our rename.
  FolderLock lock(folder.empty() ? "." : Utf8Of(folder));

  // What the file holds now.
  Seen now = Seen::kAbsent;
  std::string text, cause;
  int mode = -1;  // a new file's: 0666 less the umask
  if (fs::exists(fs::symlink_status(PathOf(target), ec))) {
    InputFile file(target);
    if (file.IsOpen() && file.ReadAll(kMaxSettingsBytes, text)) {
      now = Seen::kText;
    } else if (file.ErrorNumber() != 53) {
      now = Seen::kUnreadable;
      cause = file.Cause();
    }
    struct stat st {};
    if (now == Seen::kText && ::stat(target.c_str(), &st) == 0) mode = static_cast<int>(st.st_mode & 0777);
  }
  Settings onFile;
  std::vector<std::string> faults;
  const bool clean = now == Seen::kText && ParseSettings(text, path_, onFile, faults);
  // The text is compared only when there is one; for an absent or unreadable file the same state
  // is enough.
  const bool asSeen = now == seen_ && (now != Seen::kText || text == seenText_);

  std::string out;
  std::vector<size_t> wrote = rows;
  std::string aside;
  if (clean) {
    out = Merge(text, s, rows);
    // The merged text must read back as the file with these settings changed.
    Settings back;
    std::vector<std::string> ignored;
    // A clash shows up here too: if a changed key is also on another game key's line, parsing
    // warns and the merge is refused.
    bool same = ParseSettings(out, path_, back, ignored);
    for (size_t i : rows) same = same && ValueOf(SettingRows()[i], back) == ValueOf(SettingRows()[i], s);
    if (!same) {
      return Failure{path_ + ": the changed settings cannot be merged into its lines; it is left as it is"};
    }
  } else if (now == Seen::kAbsent) {
    // Every setting written in this run, the defaults for the rest.
    Settings fresh;
    // If the file was deleted while the game ran, settings saved earlier in this run must be
    // written again, not just those that changed now.
    for (size_t i = 0; i < ever_.size(); ++i)
      if (ever_[i]) SetValue(SettingRows()[i], fresh, ValueOf(SettingRows()[i], s));
    for (size_t i : rows) SetValue(SettingRows()[i], fresh, ValueOf(SettingRows()[i], s));
    out = FormatSettings(fresh);
  } else if (asSeen && broken_) {
    // The broken file as it was read: kept beside the new one, never overwritten.
    bool taken = true;
    std::string why;
    // Tries settings.broken, settings.broken-2 and so on up to kMaxBrokenCopies. An error other
    // than a taken name leaves `taken` false and ends the loop with `aside` still empty.
    for (int n = 1; n <= kMaxBrokenCopies && taken; ++n) {
      const std::string name = target + ".broken" + (n == 1 ? "" : "-" + std::to_string(n));
      if (RenameNoReplace(target, name, taken, why)) aside = name;
    }
    if (aside.empty()) {
      return Failure{path_ + " has faults and cannot be moved aside" + (why.empty() ? "" : ": " + why) +
                     "; it is left as it is"};
    }
    // onFile holds whatever could be used from the faulty text, so the good lines carry over into
    // the new file. For an unreadable file it holds the defaults.
    for (size_t i : rows) SetValue(SettingRows()[i], onFile, ValueOf(SettingRows()[i], s));
    out = FormatSettings(onFile);
  } else {
    // Reached when the file has faults or cannot be read, and that is not how this object last saw
    // it. Someone may be in the middle of editing it, so nothing is touched.
    return Failure{
        path_ + " changed while the game ran and " +
        (now == Seen::kUnreadable ? "cannot be read (" + cause + ")" : std::string("has lines it cannot use")) +
        "; it is left as it is"};
  }
  if (!WriteBeside(target, out, mode, error)) {
    bool taken = false;
    std::string why;
    if (!aside.empty()) RenameNoReplace(aside, target, taken, why);  // the broken file back where it was
    return Failure{std::move(error)};
  }
  if (!aside.empty()) brokenCopy_ = aside;
  broken_ = false;
  seen_ = Seen::kText;
  // The text just written becomes the known state, so the next Save does not take our own write
  // for somebody else's change.
  seenText_ = out;
  for (size_t i : wrote) ever_[i] = true;
  ++writes_;
  return {};
}

// ---- What the window remembers ---------------------------------------------------------------------

Remembered::Remembered(std::string path) : file(std::move(path)), due_(SettingRows().size(), false) {}

Remembered::~Remembered() {
  {
    // The flag is set under the mutex so that the writer cannot miss it between its check and its
    // wait. The join lets it make one last try at what is still due.
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// What the run starts with counts as already saved, so an option from the command line does not
// get into the file by itself. Started with volume 30, nothing is due; a change to 40 then marks
// the volume row alone.
void Remembered::Begin(const WindowOptions& run) {
  saved.windowed = run.windowed;
  saved.scale = run.scale;
  saved.havePosition = run.havePosition;
  saved.x = run.x;
  saved.y = run.y;
  saved.integerScale = run.integerScale;
  saved.audio = run.audio;
  std::lock_guard<std::mutex> lock(mutex_);
  sent_ = saved;
}

void Remembered::Changed() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bool any = false;
    for (size_t i = 0; i < SettingRows().size(); ++i)
      if (ValueOf(SettingRows()[i], saved) != ValueOf(SettingRows()[i], sent_)) due_[i] = any = true;
    // A value changed and then changed back differs from nothing, but its row may still be due.
    // pending_ must then be renewed, or the writer would save the value in between.
    if (!any && std::find(due_.begin(), due_.end(), true) == due_.end()) return;
    pending_ = saved;
    // The thread is made at the first change, so a run that changes nothing has none. It reads
    // pending_, never `saved`, which stays with the caller.
    if (!thread_.joinable()) thread_ = std::thread([this] { Writer(); });
  }
  wake_.notify_all();
}

void Remembered::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!thread_.joinable()) {
    if (std::find(due_.begin(), due_.end(), true) != due_.end()) WriteOnce(lock);
    return;
  }
  // The writer clears this after one try, failed or not, so the wait ends even when the file
  // cannot be written.
  flushNow_ = true;
  wake_.notify_all();
  idle_.wait(lock, [&] { return !flushNow_ || stop_; });
}

void Remembered::Writer() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Looked up afresh each time round, since a wait can end for no reason or for a change that
    // adds nothing.
    const bool due = std::find(due_.begin(), due_.end(), true) != due_.end();
    if (flushNow_ || stop_) {
      if (due) WriteOnce(lock);  // one try
      flushNow_ = false;
      idle_.notify_all();
      if (stop_) return;
    } else if (due && std::chrono::steady_clock::now() >= lastWrite_ + interval) {
      WriteOnce(lock);
    } else if (due) {
      wake_.wait_until(lock, lastWrite_ + interval);
    } else {
      wake_.wait(lock);
    }
  }
}

// Writes the pending settings with the lock let go meanwhile; what fails stays pending (tried
// again a second later).
void Remembered::WriteOnce(std::unique_lock<std::mutex>& lock) {
  const std::vector<SettingRow>& table = SettingRows();
  std::vector<size_t> rows;
  for (size_t i = 0; i < due_.size(); ++i)
    if (due_[i]) rows.push_back(i);
  const Settings s = pending_;
  // Cleared before the lock is let go, so a mark found afterwards was set by a Changed call during
  // the write.
  std::fill(due_.begin(), due_.end(), false);
  // The disk may be slow, and Changed, called by the window, must not wait for it. Only the local
  // copies `s` and `rows` are used until the lock is back.
  lock.unlock();
  const Result<void> saved = file.Save(s, rows);
  lock.lock();
  // Set after a failure too, so the next try keeps the same distance and a full disk does not make
  // the writer spin.
  lastWrite_ = std::chrono::steady_clock::now();
  if (!saved) {
    for (size_t i : rows)
      if (ValueOf(table[i], pending_) != ValueOf(table[i], sent_)) due_[i] = true;
    // One report for a row of failures; a write that succeeds arms it again.
    if (!toldError_) Report("the settings are not saved: " + saved.Why());
    toldError_ = true;
    return;
  }
  // Takes the values from `s`, what was really written, and not from pending_, which may have
  // moved on meanwhile.
  for (size_t i : rows) SetValue(table[i], sent_, ValueOf(table[i], s));
  for (size_t i = 0; i < due_.size(); ++i)  // marked again while written, and now the same
    if (due_[i] && ValueOf(table[i], pending_) == ValueOf(table[i], sent_)) due_[i] = false;
  toldError_ = false;
  if (!file.BrokenCopy().empty() && !toldBroken_) {
    toldBroken_ = true;
    Report("the settings file had faults: it is kept as " + file.BrokenCopy());
  }
}

// WriteOnce calls this with the mutex held, often on the writer's thread, so the report function
// must not call Changed or Flush.
void Remembered::Report(const std::string& line) {
  if (report)
    report(Printable(line));
  else
    std::fprintf(stderr, "mosswarden: %s\n", Printable(line).c_str());
}

WindowOptions RunOptions(const CommandLine& cl, const Settings& s) {
  WindowOptions o = cl.window;
  // --window decides both the mode and the scale from the command line. Without it the scale comes
  // from the settings even under --fullscreen.
  if (!cl.Given("--window")) {
    o.windowed = cl.Given("--fullscreen") ? false : s.windowed;
    o.scale = s.scale;  // the window Alt+Enter gives is the remembered one
  }
  o.havePosition = s.havePosition;
  o.x = s.x;
  o.y = s.y;
  // From here on, each option that was not given takes the remembered value; one that was given
  // stays as the command line set it.
  if (!cl.Given("--integer-scale")) o.integerScale = s.integerScale;
  if (!cl.Given("--mute")) o.audio.mute = s.audio.mute;
  if (!cl.Given("--no-music")) o.audio.noMusic = s.audio.noMusic;
  if (!cl.Given("--volume")) o.audio.volume = s.audio.volume;
  if (!cl.Given("--no-end-page")) o.endPage = s.endPage;
  return o;
}

}  // namespace plat
