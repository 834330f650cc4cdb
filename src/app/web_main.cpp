// The program in the browser: takes its options from the page's address (?script=NAME&seed=N for
// a scripted run from the packed scripts, ?mute, ?nomusic, ?volume=N), makes the page's window and
// runs the game; when the game has ended, the page says how. Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/web/web_window.h"
#include "runtime/errors.h"
#include "runtime/files.h"

// ---- The page's side (web/page.js defines MW) ----

// The value of the address's query parameter `name` ("" when absent; "1" when given bare).
EM_JS(char*, mw_js_param, (const char* name), {
  const v = MW.param(UTF8ToString(name));
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
EM_JS(void, mw_js_ended, (int status, const char* how), { MW.ended(status, UTF8ToString(how)); });

namespace {

// The packed game files and scripts (scripts/web packs them).
constexpr const char* kDataDir = "/data";
constexpr const char* kScriptDir = "/scripts";
// The title picture's Start button, which a pad's Start presses (as on the desktop).
constexpr int kTitleStartX = 324, kTitleStartY = 412;

std::string Param(const char* name) {
  char* p = mw_js_param(name);
  std::string v = p;
  std::free(p);
  return v;
}

// A script's name is one of the packed files: letters, digits, '-', '_' and '.' only.
bool PlainName(const std::string& s) {
  if (s.empty() || s[0] == '.') return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// The game whose state the page's test hook reads; set for the length of the run.
mw::Game* gGame = nullptr;

// How the game ended, for the page.
std::string HowItEnded(mw::Game& g, plat::Platform& p, int status) {
  if (status == 1 && !p.MessageBoxes().empty()) {
    const plat::MessageBoxRecord& box = p.MessageBoxes().back();
    return "The game stopped after an error: " + box.title + ": " + plat::BoxTextOnOneLine(box.text);
  }
  if (g.HP <= 0) return "The warden has fallen: the game is over.";
  if (status == 3) return "The script ran out.";
  return "You left the game.";
}

}  // namespace

// The test hook: the game state as the scripted runs dump it (JSON), or "{}" outside a run. The
// page owns nothing: the text lives until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* mw_state() {
  static std::string text;
  text = gGame != nullptr ? mw::StateJson(*gGame) : "{}";
  return text.c_str();
}

int main() {
  const std::string script = Param("script");
  std::unique_ptr<plat::Platform> platform;
  plat::WebScriptPlatform* scripted = nullptr;
  if (!script.empty()) {
    std::string error, text;
    std::vector<plat::ScriptEvent> events;
    if (!PlainName(script)) {
      error = "the script's name may hold letters, digits, '-', '_' and '.' only";
    } else {
      try {
        const std::vector<uint8_t> bytes = plat::ReadAllBytes(std::string(kScriptDir) + "/" + script);
        text.assign(bytes.begin(), bytes.end());
      } catch (const plat::Error& e) {
        error = "cannot read the script " + script + ": " + e.description;
      }
    }
    if (error.empty()) {
      plat::Result<std::vector<plat::ScriptEvent>> parsed = plat::ParseScript(text);
      if (parsed)
        events = std::move(*parsed);
      else
        error = script + ": " + parsed.Why();
    }
    if (!error.empty()) {
      std::fprintf(stderr, "mosswarden: %s\n", error.c_str());
      mw_js_ended(2, ("The page cannot run this: " + error).c_str());
      return 2;
    }
    auto s = std::make_unique<plat::WebScriptPlatform>();
    s->SetScript(std::move(events));
    scripted = s.get();
    platform = std::move(s);
  } else {
    platform = plat::CreateWebPlatform(kTitleStartX, kTitleStartY);
  }
  platform->audio.mute = !Param("mute").empty();
  platform->audio.noMusic = !Param("nomusic").empty();
  const std::string volume = Param("volume");
  if (!volume.empty()) platform->audio.volume = std::clamp(std::atoi(volume.c_str()), 0, 100);
  const std::string seed = Param("seed");
  if (!seed.empty()) platform->FixSeed(static_cast<uint32_t>(std::strtoul(seed.c_str(), nullptr, 10)));
  platform->SetAppPath(kDataDir);
  // For tests of the failure boxes: ?remove=Sounds/Wiff1.wav takes one packed file away (from the
  // page's own copy; nothing outside the page is touched).
  const std::string remove = Param("remove");
  if (!remove.empty()) {
    const size_t slash = remove.find('/');
    const bool plain = slash == std::string::npos
                           ? PlainName(remove)
                           : PlainName(remove.substr(0, slash)) && PlainName(remove.substr(slash + 1));
    if (plain) std::remove((std::string(kDataDir) + "/" + remove).c_str());
  }

  mw::Game game(*platform);
  mw::ConnectEvents(game);
  if (scripted) scripted->stateDump = [&game] { return mw::StateJson(game); };
  gGame = &game;
  plat::WatchGameMode([&game] { return static_cast<int>(game.GameMode); });
  const int status = platform->Run();
  gGame = nullptr;
  plat::WatchGameMode(nullptr);
  mw_js_ended(status, HowItEnded(game, *platform, status).c_str());
  return status;
}
