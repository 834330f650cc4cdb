// Fuzzes the headless window's script parser: ParseScript on any text, which must either give
// events that keep the script's rules (times never going back, known keys and buttons, a file for
// every shot and state) and that read back the same when written out again, or refuse with
// "line N: ...".
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// A key's name as a script writes it.
std::string KeyName(int16_t key) {
  switch (key) {
    case plat::kVkLeft: return "Left";
    case plat::kVkRight: return "Right";
    case plat::kVkUp: return "Up";
    case plat::kVkDown: return "Down";
    case plat::kVkEscape: return "Esc";
    case plat::kVkEnter: return "Enter";
    case plat::kVkSpace: return "Space";
    default: break;
  }
  if (key >= plat::kVkF1 && key <= plat::kVkF12) return "F" + std::to_string(key - plat::kVkF1 + 1);
  return std::string(1, static_cast<char>(key));
}

// The events written out as a script, with absolute times.
std::string Written(const std::vector<plat::ScriptEvent>& events) {
  std::string text;
  for (const plat::ScriptEvent& e : events) {
    text += std::to_string(e.time) + " ";
    switch (e.kind) {
      case plat::ScriptEvent::KeyDown: text += "down " + KeyName(e.key); break;
      case plat::ScriptEvent::KeyUp: text += "up " + KeyName(e.key); break;
      case plat::ScriptEvent::Click:
        text += "click " + std::to_string(e.x) + " " + std::to_string(e.y) +
                (e.button == 1   ? " left"
                 : e.button == 2 ? " right"
                                 : " middle");
        break;
      case plat::ScriptEvent::Shot: text += "shot " + e.file; break;
      case plat::ScriptEvent::State: text += "state " + e.file; break;
      case plat::ScriptEvent::CloseFromOutside: text += "close"; break;
    }
    text += "\n";
  }
  return text;
}

bool Same(const plat::ScriptEvent& a, const plat::ScriptEvent& b) {
  return a.kind == b.kind && a.time == b.time && a.key == b.key && a.x == b.x && a.y == b.y && a.button == b.button &&
         a.file == b.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::Result<std::vector<plat::ScriptEvent>> read = plat::ParseScript(text);
  FUZZ_CHECK(!read == !read.Why().empty());
  if (!read) {
    FUZZ_CHECK(read.Why().rfind("line ", 0) == 0);
    return 0;
  }
  const std::vector<plat::ScriptEvent>& events = *read;
  uint32_t time = 0;
  int line = 0;
  for (const plat::ScriptEvent& e : events) {
    FUZZ_CHECK(e.time >= time && e.line > line);
    time = e.time, line = e.line;
    switch (e.kind) {
      case plat::ScriptEvent::KeyDown:
      case plat::ScriptEvent::KeyUp: FUZZ_CHECK(e.key != 0); break;
      case plat::ScriptEvent::Click: FUZZ_CHECK(e.button == 1 || e.button == 2 || e.button == 4); break;
      case plat::ScriptEvent::Shot:
      case plat::ScriptEvent::State:
        FUZZ_CHECK(!e.file.empty() && e.file.find_first_of(" \t\r\n#") == std::string::npos);
        break;
      case plat::ScriptEvent::CloseFromOutside: break;
    }
  }
  // Written out and read again, the events are the same.
  plat::Result<std::vector<plat::ScriptEvent>> readAgain = plat::ParseScript(Written(events));
  FUZZ_CHECK(readAgain);
  std::vector<plat::ScriptEvent>& again = *readAgain;
  FUZZ_CHECK(again.size() == events.size());
  for (size_t i = 0; i < events.size(); ++i) FUZZ_CHECK(Same(events[i], again[i]));
  // Every relative file name becomes absolute.
  FUZZ_CHECK(plat::ResolveScriptFiles(again));
  for (const plat::ScriptEvent& e : again) FUZZ_CHECK(e.file.empty() || e.file.front() == '/');
  return 0;
}
