// The headless window for tests and scripted runs: a virtual clock that moves only while the game
// waits, events from a script or queued by tests, message boxes recorded and answered at once.
#include "platform/headless/headless.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/backend.h"
#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/printable.h"
#include "runtime/screen.h"

namespace plat {

namespace {

// One script command: its name, the event it makes, how many arguments it takes, its usage.
struct CommandRow {
  std::string_view name;
  ScriptEvent::Kind kind;
  int minArgs, maxArgs;
  std::string_view usage;
};
constexpr std::array<CommandRow, 6> kCommands{{
    {"down", ScriptEvent::KeyDown, 1, 1, "TIME down KEY"},
    {"up", ScriptEvent::KeyUp, 1, 1, "TIME up KEY"},
    {"click", ScriptEvent::Click, 2, 3, "TIME click X Y [left|right|middle]"},
    {"shot", ScriptEvent::Shot, 1, 1, "TIME shot FILE"},
    {"state", ScriptEvent::State, 1, 1, "TIME state FILE"},
    {"close", ScriptEvent::CloseFromOutside, 0, 0, "TIME close"},
}};

// Named keys and their virtual-key codes (letters and digits are their own characters' codes).
struct KeyRow {
  std::string_view name;
  int16_t code;
};
constexpr std::array<KeyRow, 7> kKeyNames{{
    {"left", kVkLeft},
    {"right", kVkRight},
    {"up", kVkUp},
    {"down", kVkDown},
    {"esc", kVkEscape},
    {"enter", kVkEnter},
    {"space", kVkSpace},
}};

// Mouse buttons in the window's button mask.
struct ButtonRow {
  std::string_view name;
  int16_t mask;
};
constexpr std::array<ButtonRow, 3> kButtons{{{"left", 1}, {"right", 2}, {"middle", 4}}};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

template <typename T>
bool ParseNumber(std::string_view s, T& value) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// The virtual-key code for a key name, 0 when the name is none the window knows.
int16_t KeyCode(std::string_view name) {
  std::string n = Lower(name);
  for (const KeyRow& row : kKeyNames)
    if (n == row.name) return row.code;
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return static_cast<int16_t>(n[0] - 'a' + 'A');
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return static_cast<int16_t>(n[0]);
  int f = 0;
  if (n.size() >= 2 && n[0] == 'f' && ParseNumber(std::string_view(n).substr(1), f) && f >= 1 && f <= 12)
    return static_cast<int16_t>(kVkF1 + f - 1);
  return 0;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// One line of a script that is not blank: fills `e`, or returns what is wrong with it.
std::string ParseLine(const std::vector<std::string_view>& w, uint32_t previous, ScriptEvent& e) {
  std::string_view t = w[0];
  bool relative = t[0] == '+';
  uint64_t ms = 0;
  if (!ParseNumber(relative ? t.substr(1) : t, ms))
    return "'" + std::string(t) + "' is not a time (milliseconds, or +N after the previous line)";
  if (relative) ms += previous;
  if (ms > UINT32_MAX) return "time " + std::to_string(ms) + " is too large";
  if (ms < previous) return "time " + std::to_string(ms) + " is before the previous line's " + std::to_string(previous);
  e.time = static_cast<uint32_t>(ms);
  if (w.size() < 2) return "a time but no command";

  std::string name = Lower(w[1]);
  const CommandRow* cmd = nullptr;
  for (const CommandRow& row : kCommands)
    if (name == row.name) cmd = &row;
  if (!cmd) return "unknown command '" + std::string(w[1]) + "'";
  int args = static_cast<int>(w.size()) - 2;
  if (args < cmd->minArgs || args > cmd->maxArgs)
    return "wrong arguments for " + name + " (usage: " + std::string(cmd->usage) + ")";
  e.kind = cmd->kind;

  switch (cmd->kind) {
    case ScriptEvent::KeyDown:
    case ScriptEvent::KeyUp:
      e.key = KeyCode(w[2]);
      if (e.key == 0) return "unknown key '" + std::string(w[2]) + "'";
      break;
    case ScriptEvent::Click:
      if (!ParseNumber(w[2], e.x) || !ParseNumber(w[3], e.y))
        return "click position '" + std::string(w[2]) + " " + std::string(w[3]) + "' is not two whole pixel numbers";
      e.button = 1;
      if (args == 3) {
        std::string b = Lower(w[4]);
        e.button = 0;
        for (const ButtonRow& row : kButtons)
          if (b == row.name) e.button = row.mask;
        if (e.button == 0) return "unknown button '" + std::string(w[4]) + "' (left, right or middle)";
      }
      break;
    case ScriptEvent::Shot:
    case ScriptEvent::State: e.file = std::string(w[2]); break;
    case ScriptEvent::CloseFromOutside: break;
  }
  return "";
}

ScriptEvent Event(ScriptEvent::Kind kind) {
  ScriptEvent e{};
  e.kind = kind;
  return e;
}

}  // namespace

Result<std::vector<ScriptEvent>> ParseScript(const std::string& text) {
  std::vector<ScriptEvent> events;
  std::istringstream in(text);
  std::string line;
  uint32_t previous = 0;
  for (int number = 1; std::getline(in, line); ++number) {
    std::string_view body(line);
    body = body.substr(0, body.find('#'));
    std::vector<std::string_view> words = Words(body);
    if (words.empty()) continue;
    ScriptEvent e{};
    e.line = number;
    std::string fault = ParseLine(words, previous, e);
    if (!fault.empty()) return Failure{"line " + std::to_string(number) + ": " + fault};
    previous = e.time;
    events.push_back(std::move(e));
  }
  return events;
}

HeadlessPlatform::HeadlessPlatform(uint32_t startTick) : start_(startTick), now_(startTick) {}

HeadlessPlatform::~HeadlessPlatform() = default;

Result<void> ResolveScriptFiles(std::vector<ScriptEvent>& events) {
  for (ScriptEvent& e : events) {
    if (e.file.empty() || e.file.front() == '/') continue;
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec)
      return Failure{"line " + std::to_string(e.line) + ": " + e.file +
                     " names no file: it is relative, and the working folder cannot be found (" + ec.message() + ")"};
    if (!Representable(e.file))
      return Failure{"line " + std::to_string(e.line) + ": " + e.file + " names no file: the name is not UTF-8"};
    e.file = Utf8Of(here / PathOf(e.file));
  }
  return {};
}

void HeadlessPlatform::SetScript(std::vector<ScriptEvent> events) {
  (void)ResolveScriptFiles(events);  // a name it cannot resolve stays as it is
  script_ = std::move(events);
  next_ = 0;
}

void HeadlessPlatform::QueueKeyDown(int16_t key) {
  ScriptEvent e = Event(ScriptEvent::KeyDown);
  e.key = key;
  queued_.push_back(e);
}

void HeadlessPlatform::QueueKeyUp(int16_t key) {
  ScriptEvent e = Event(ScriptEvent::KeyUp);
  e.key = key;
  queued_.push_back(e);
}

void HeadlessPlatform::QueueClick(int x, int y, int16_t button) {
  ScriptEvent e = Event(ScriptEvent::Click);
  e.x = x;
  e.y = y;
  e.button = button;
  queued_.push_back(e);
}

void HeadlessPlatform::QueueCloseFromOutside() { queued_.push_back(Event(ScriptEvent::CloseFromOutside)); }

std::unique_ptr<Surface> HeadlessPlatform::CreatePrimary() {
  auto s = std::make_unique<Surface>(kScreenW, kScreenH);
  primary = s.get();
  return s;
}

void HeadlessPlatform::PumpMessages() {
  uint64_t runOutAt = static_cast<uint64_t>(script_.empty() ? 0 : script_.back().time) + runOutMs;
  if (Elapsed() > runOutAt) RunOut();
  bool delivered = PollOutside();
  // Each event leaves its queue before it runs: a handler may pump, or end the program.
  while (!queued_.empty()) {
    ScriptEvent e = std::move(queued_.front());
    queued_.erase(queued_.begin());
    Deliver(e);
    delivered = true;
  }
  while (next_ < script_.size() && script_[next_].time <= Elapsed()) {
    Deliver(script_[next_++]);
    delivered = true;
  }
  if (!delivered && !pumpOnly_) ++now_;  // the yield: idle time passes
}

void HeadlessPlatform::PumpPending() {
  // Through the virtual pump, so that a window built on this one (the replay's) pumps as it does.
  pumpOnly_ = true;
  try {
    PumpMessages();
  } catch (...) {
    pumpOnly_ = false;
    throw;
  }
  pumpOnly_ = false;
}

void HeadlessPlatform::RunOut() {
  std::fprintf(stderr, "mosswarden: the script ran out at %u ms; closing the window\n", Elapsed());
  NoteEnd("Stopped: the script ran out");
  try {
    CloseFromOutside(0);
  } catch (const ProgramEnded&) {
    // the game's own end; the run-out carries its own status
  }
  End(3);
}

void HeadlessPlatform::Deliver(const ScriptEvent& e) {
  switch (e.kind) {
    case ScriptEvent::KeyDown:
      if (events.keyDown) events.keyDown(e.key, 0);
      break;
    case ScriptEvent::KeyUp:
      if (events.keyUp) events.keyUp(e.key, 0);
      break;
    case ScriptEvent::Click:
      if (events.mouseUp)
        events.mouseUp(e.button, 0, static_cast<float>(e.x) * ScreenTwipsPerPixelX(),
                       static_cast<float>(e.y) * ScreenTwipsPerPixelY());
      break;
    case ScriptEvent::Shot:
      // A shot that cannot be taken is the script's problem, not the game's: report and go on.
      if (!primary) {
        std::fprintf(stderr, "mosswarden: line %d: shot %s: there is no screen\n", e.line, Printable(e.file).c_str());
        break;
      }
      try {
        SavePNG(*primary, e.file);
      } catch (const Error& err) {
        std::fprintf(stderr, "mosswarden: line %d: shot %s: %s\n", e.line, Printable(e.file).c_str(),
                     Printable(err.description).c_str());
      }
      break;
    case ScriptEvent::State:
      // Every write and the close checked, a partial file removed: reported, and the run goes on.
      try {
        WriteWholeFile(e.file, (stateDump ? stateDump() : std::string("{}")) + '\n');
      } catch (const Error& err) {
        std::fprintf(stderr, "mosswarden: line %d: state %s: %s\n", e.line, Printable(e.file).c_str(),
                     Printable(err.description).c_str());
      }
      break;
    case ScriptEvent::CloseFromOutside: CloseFromOutside(0); break;
  }
}

void HeadlessPlatform::ShowBox(const MessageBoxRecord& box, BoxIcon) {
  if (!printBoxes) return;
  std::printf("MessageBox [%s]: %s\n", Printable(box.title).c_str(), Printable(BoxTextOnOneLine(box.text)).c_str());
  std::fflush(stdout);
}

bool HeadlessPlatform::SilentAudio() const { return std::getenv("SDL_AUDIODRIVER") == nullptr; }

}  // namespace plat
