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
    {"Enter", kVkEnter}, {"Space", kVkSpace}, {"Tab", 9},    {"Backspace", 8},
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

KeyBindings::KeyBindings() {
  for (size_t i = 0; i < kGameKeys.size(); ++i) keys_[i] = {kGameKeys[i].code};
}

bool KeyBindings::IsDefault(size_t index) const { return keys_[index] == std::vector<int16_t>{kGameKeys[index].code}; }

int16_t KeyBindings::GameCodeOf(int16_t vk) const {
  if (vk == 0) return 0;
  for (size_t i = 0; i < kGameKeys.size(); ++i)
    if (std::find(keys_[i].begin(), keys_[i].end(), vk) != keys_[i].end()) return kGameKeys[i].code;
  for (const GameKey& k : kGameKeys)
    if (k.code == vk) return 0;  // a game key's own key, bound away
  return vk;
}

std::string KeyBindings::Describe() const {
  std::string text;
  for (size_t i = 0; i < kGameKeys.size(); ++i) {
    std::string line = std::string("key.") + kGameKeys[i].name + " =";
    for (int16_t k : keys_[i]) line += " " + NameOfKeyCode(k);
    line.resize(std::max<size_t>(line.size() + 1, 28), ' ');
    text += line + "# " + kGameKeys[i].action + "\n";
  }
  return text;
}

// ---- The settings file ----------------------------------------------------------------------------

bool operator==(const Settings& a, const Settings& b) {
  for (size_t i = 0; i < kGameKeys.size(); ++i)
    if (a.keys.KeysOf(i) != b.keys.KeysOf(i)) return false;
  return a.windowed == b.windowed && a.scale == b.scale && a.havePosition == b.havePosition &&
         (!a.havePosition || (a.x == b.x && a.y == b.y)) && a.integerScale == b.integerScale &&
         a.audio.mute == b.audio.mute && a.audio.noMusic == b.audio.noMusic && a.audio.volume == b.audio.volume;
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
    const std::string name = Lower(Trim(line.substr(0, eq)));
    const std::string value = Trim(line.substr(eq + 1));
    long n = 0;
    bool b = false;
    if (name == "display") {
      const std::string v = Lower(value);
      if (v == "window" || v == "fullscreen")
        out.windowed = v == "window";
      else
        warn(number, "display takes 'fullscreen' or 'window', not '" + value + "'; full screen is used");
    } else if (name == "scale") {
      if (Number(value, 1, 16, n))
        out.scale = static_cast<int>(n);
      else
        warn(number, "scale takes a number 1..16, not '" + value + "'; 2 is used");
    } else if (name == "position") {
      const std::vector<std::string> w = Words(value);
      long x = 0, y = 0;
      if (w.size() == 2 && Number(w[0], -100000, 100000, x) && Number(w[1], -100000, 100000, y)) {
        out.havePosition = true;
        out.x = static_cast<int>(x);
        out.y = static_cast<int>(y);
      } else {
        warn(number, "position takes two numbers X Y, not '" + value + "'; the window is centred");
      }
    } else if (name == "scaling") {
      const std::string v = Lower(value);
      if (v == "fit" || v == "integer")
        out.integerScale = v == "integer";
      else
        warn(number, "scaling takes 'fit' or 'integer', not '" + value + "'; fit is used");
    } else if (name == "volume") {
      if (Number(value, 0, 100, n))
        out.audio.volume = static_cast<int>(n);
      else
        warn(number, "volume takes a number 0..100, not '" + value + "'; 100 is used");
    } else if (name == "mute") {
      if (YesNo(value, b))
        out.audio.mute = b;
      else
        warn(number, "mute takes 'yes' or 'no', not '" + value + "'; no is used");
    } else if (name == "music") {
      if (YesNo(value, b))
        out.audio.noMusic = !b;
      else
        warn(number, "music takes 'yes' or 'no', not '" + value + "'; yes is used");
    } else if (name.rfind("key.", 0) == 0) {
      size_t index = kGameKeys.size();
      for (size_t i = 0; i < kGameKeys.size(); ++i)
        if (name.substr(4) == Lower(kGameKeys[i].name)) index = i;
      if (index == kGameKeys.size()) {
        warn(number, "'" + Trim(line.substr(0, eq)) + "' is none of the game's keys; the line is skipped");
        continue;
      }
      const std::string def = kGameKeys[index].name;
      std::vector<int16_t> keys;
      bool ok = true;
      for (const std::string& w : Words(value)) {
        const int16_t code = KeyCodeOfName(w);
        if (code == 0) {
          warn(number, "'" + w + "' is not a key name; " + def + " keeps its default key");
          ok = false;
          break;
        }
        if (std::find(keys.begin(), keys.end(), code) == keys.end()) keys.push_back(code);
      }
      if (ok && keys.empty()) {
        warn(number, "key." + def + " names no key; " + def + " keeps its default key");
        ok = false;
      }
      if (ok) bound[index] = {keys, number};
    } else {
      warn(number, "'" + Trim(line.substr(0, eq)) + "' is not a setting; the line is skipped");
    }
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
    keys.Bind(loser, {kGameKeys[loser].code});
    bound.erase(loser);
  }
  out.keys = keys;
  return warnings.size() == before;
}

std::string FormatSettings(const Settings& s) {
  std::string t =
      "# Moss Warden's settings, written by the game when one changes. One 'name = value' a line;\n"
      "# '#' starts a comment. Options given on the command line win for that run and are not saved.\n";
  t += std::string("display = ") + (s.windowed ? "window" : "fullscreen") + "\n";
  t += "scale = " + std::to_string(s.scale) + "\n";
  if (s.havePosition) t += "position = " + std::to_string(s.x) + " " + std::to_string(s.y) + "\n";
  t += std::string("scaling = ") + (s.integerScale ? "integer" : "fit") + "\n";
  t += "volume = " + std::to_string(s.audio.volume) + "\n";
  t += std::string("mute = ") + (s.audio.mute ? "yes" : "no") + "\n";
  t += std::string("music = ") + (s.audio.noMusic ? "no" : "yes") + "\n";
  t += "# The game's keys, each on one or more keys (Left Right Up Down Esc Enter Space Tab Backspace,\n"
       "# F1..F11, a letter, a digit).\n";
  for (size_t i = 0; i < kGameKeys.size(); ++i) {
    t += std::string("key.") + kGameKeys[i].name + " =";
    for (int16_t k : s.keys.KeysOf(i)) t += " " + NameOfKeyCode(k);
    t += "\n";
  }
  return t;
}

Settings SettingsFile::Load(std::vector<std::string>& warnings) {
  Settings s;
  broken_ = false;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) return s;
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
  const fs::path path(path_);
  fs::create_directories(path.parent_path(), ec);
  if (ec) {
    error = "cannot make the folder " + path.parent_path().string() + ": " + ec.message();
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
      if (!fs::exists(fs::symlink_status(name, ec))) copy = name;
    }
    if (copy.empty() || std::rename(path_.c_str(), copy.c_str()) != 0) {
      ::unlink(temp.c_str());
      error = path_ + " has faults and cannot be moved aside" +
              (copy.empty() ? "" : std::string(": ") + std::strerror(errno)) + "; it is left as it is";
      return false;
    }
    brokenCopy_ = copy;
    broken_ = false;
  }
  if (std::rename(temp.c_str(), path_.c_str()) != 0) {
    error = path_ + " cannot be replaced: " + std::strerror(errno);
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
