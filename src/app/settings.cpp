// The settings file (its lines, the warnings for lines it cannot use, the atomic write and the copy
// of a broken file), the key bindings and the window's geometry.
#include "app/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <system_error>

#include "runtime/files.h"
#include "runtime/paths.h"

namespace plat {

namespace {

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

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

bool Number(const std::string& s, long lo, long hi, long& out) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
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
  if (n.size() >= 2 && n[0] == 'f' && Number(n.substr(1), 1, 11, f)) return static_cast<int16_t>(kVkF1 + f - 1);
  return 0;
}

std::string NameOfKeyCode(int16_t code) {
  for (const NamedKey& k : kNamedKeys)
    if (k.code == code) return k.name;
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
  if (code >= kVkF1 && code < kVkF12) return "F" + std::to_string(code - kVkF1 + 1);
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

SettingValue Flag(bool b) { return {b ? 1L : 0L}; }

std::vector<SettingRow> MakeRows() {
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
             return s.havePosition ? SettingValue{s.x, s.y} : SettingValue{};
           },
       .set =
           [](Settings& s, const SettingValue& v) {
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
  };
  for (size_t i = 0; i < kGameKeys.size(); ++i) {
    SettingRow row{
        .name = std::string("key.") + kGameKeys[i].name, .type = SettingType::kKeys, .byDefault = {}, .key = i};
    for (int16_t k : DefaultKeysOf(i)) row.byDefault.push_back(k);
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
      for (const std::string& w : Words(text)) {
        const int16_t code = KeyCodeOfName(w);
        if (code == 0) {
          why = "'" + w + "' is not a key name; " + key + " keeps its default key";
          return false;
        }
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
    line.resize(std::max<size_t>(line.size() + 1, 28), ' ');
    text += line + "# " + kGameKeys[row.key].action + "\n";
  }
  return text;
}

// ---- The settings file ----------------------------------------------------------------------------

Settings::Settings() {
  for (const SettingRow& row : SettingRows()) SetValue(row, *this, row.byDefault);
}

bool operator==(const Settings& a, const Settings& b) {
  for (const SettingRow& row : SettingRows())
    if (ValueOf(row, a) != ValueOf(row, b)) return false;
  return true;
}

std::string SettingsPath(const char* xdgConfigHome, const std::string& home) {
  const std::string base = xdgConfigHome && *xdgConfigHome == '/' ? std::string(xdgConfigHome) : home + "/.config";
  return base + "/mosswarden/settings";
}

bool ParseSettings(const std::string& text, const std::string& path, Settings& out,
                   std::vector<std::string>& warnings) {
  const size_t before = warnings.size();
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  // The bindings as the file gives them, by game key, with the line each came from.
  std::map<size_t, std::pair<std::vector<int16_t>, int>> bound;
  auto warn = [&](int line, const std::string& what) {
    warnings.push_back(path + " line " + std::to_string(line) + ": " + what);
  };
  // Every setting the file does not give keeps its default.
  for (const SettingRow& row : SettingRows()) SetValue(row, out, row.byDefault);
  while (std::getline(lines, raw)) {
    ++number;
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
    if (row->type == SettingType::kKeys)
      bound[row->key] = {std::vector<int16_t>(v.begin(), v.end()), number};
    else
      SetValue(*row, out, v);
  }
  // Two game keys on one keyboard key: the later binding in the file (then the earlier one, if
  // still in the way of the other's default) goes back to its default, until no key has two.
  KeyBindings keys;
  for (const auto& [index, b] : bound) keys.Bind(index, b.first);
  for (;;) {
    size_t loser = kGameKeys.size();
    int loserLine = -1;
    int16_t shared = 0;
    size_t other = 0;
    for (size_t i = 0; i < kGameKeys.size(); ++i)
      for (size_t j = 0; j < kGameKeys.size(); ++j) {
        if (i == j || bound.count(i) == 0) continue;
        for (int16_t k : keys.KeysOf(i)) {
          const auto& theirs = keys.KeysOf(j);
          if (std::find(theirs.begin(), theirs.end(), k) == theirs.end()) continue;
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

Settings SettingsFile::Load(std::vector<std::string>& warnings) {
  Settings s;
  broken_ = false;
  std::error_code ec;
  if (!Representable(path_)) {
    warnings.push_back(path_ + ": cannot be read (the name is not UTF-8); the default settings are used");
    return s;
  }
  if (!std::filesystem::exists(std::filesystem::symlink_status(PathOf(path_), ec))) return s;
  InputFile file(path_);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(kMaxSettingsBytes, text)) {
    warnings.push_back(path_ + ": cannot be read (" + file.Cause() + "); the default settings are used");
    broken_ = true;
    return s;
  }
  broken_ = !ParseSettings(text, path_, s, warnings);
  return s;
}

bool SettingsFile::Save(const Settings& s, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!Representable(path_)) {
    error = path_ + " cannot be written: the name is not UTF-8";
    return false;
  }
  const fs::path path = PathOf(path_);
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder " + Utf8Of(path.parent_path()) + ": " + ec.message();
    return false;
  }
  const std::string temp = path_ + ".new";
  const std::string text = FormatSettings(s);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = temp + " cannot be written: " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const int writeErr = done == text.size() ? 0 : errno;
  const bool synced = writeErr == 0 && ::fsync(fd) == 0;
  const int syncErr = errno;
  ::close(fd);
  if (!synced) {
    ::unlink(temp.c_str());
    error = temp + " cannot be written: " + std::strerror(writeErr ? writeErr : syncErr);
    return false;
  }
  if (broken_) {
    // The player's broken file is kept beside the new one, never overwritten.
    std::string copy;
    for (int n = 1; n <= kMaxBrokenCopies && copy.empty(); ++n) {
      const std::string name = path_ + ".broken" + (n == 1 ? "" : "-" + std::to_string(n));
      if (!fs::exists(fs::symlink_status(PathOf(name), ec))) copy = name;
    }
    std::string why;
    if (copy.empty() || !MoveReplacing(path_, copy, why)) {
      ::unlink(temp.c_str());
      error =
          path_ + " has faults and cannot be moved aside" + (copy.empty() ? "" : ": " + why) + "; it is left as it is";
      return false;
    }
    brokenCopy_ = copy;
    broken_ = false;
  }
  // One step that replaces the old file (MoveFileExW on Windows, where rename does not replace).
  if (std::string why; !MoveReplacing(temp, path_, why)) {
    error = path_ + " cannot be replaced: " + why;
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

WindowOptions RunOptions(const CommandLine& cl, const Settings& s) {
  WindowOptions o = cl.window;
  if (!cl.Given("--window")) {
    o.windowed = cl.Given("--fullscreen") ? false : s.windowed;
    o.scale = s.scale;  // the window Alt+Enter gives is the remembered one
  }
  o.havePosition = s.havePosition;
  o.x = s.x;
  o.y = s.y;
  if (!cl.Given("--integer-scale")) o.integerScale = s.integerScale;
  if (!cl.Given("--mute")) o.audio.mute = s.audio.mute;
  if (!cl.Given("--no-music")) o.audio.noMusic = s.audio.noMusic;
  if (!cl.Given("--volume")) o.audio.volume = s.audio.volume;
  return o;
}

}  // namespace plat
