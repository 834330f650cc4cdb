// The MIDI control in the browser: Open / Play / Close of one tune and its completion codes, as on
// the desktop. The tune plays as the desktop's FluidSynth renders it, rendered at build time (the
// Ogg file beside the MIDI file, with the released notes' tail after the tune's length), and it is
// played to its length (the .len file beside it) on WebAudio; without audio it ends on the clock.
// Browser build only.
#include <emscripten.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/music_base.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"

// ---- The page's side (web/page.js defines MW) ----

// Starts decoding the rendered tune from the page's files (once); false when it cannot be read.
EM_JS(int, mw_js_tune_load, (const char* path), { return MW.tuneLoad(UTF8ToString(path)) ? 1 : 0; });
EM_JS(void, mw_js_tune_start, (double lengthSeconds, double level), { MW.tuneStart(lengthSeconds, level); });
EM_JS(int, mw_js_tune_ended, (), { return MW.tuneEnded() ? 1 : 0; });
EM_JS(int, mw_js_tune_refused, (), { return MW.tuneRefused() ? 1 : 0; });
EM_JS(void, mw_js_tune_release, (), { MW.tuneRelease(); });
EM_JS(double, mw_js_tune_ms_to_end, (), { return MW.tuneMsToEnd(); });

namespace plat {

namespace {

// The file `midi` with its extension replaced by `ext` (".ogg", ".len").
std::string Beside(const std::string& midi, const char* ext) {
  const size_t dot = midi.rfind('.');
  const size_t slash = midi.find_last_of("/\\");
  return (dot == std::string::npos || (slash != std::string::npos && dot < slash) ? midi : midi.substr(0, dot)) + ext;
}

// On WebAudio: the rendered tune. It ends on the audio clock at its length; a play that follows
// within 30 ms starts exactly where the last one ended, and the ended play's tail rings on under it.
class WebTune final : public MusicBase {
 protected:
  // The tune must be a MIDI file, as on the desktop; its length comes from the build, which
  // measured it with the desktop's reader (the .len file beside it).
  bool Measure(const std::vector<uint8_t>& tune, uint32_t& ms, std::string& why) override {
    if (tune.size() < 14 || std::memcmp(tune.data(), "MThd", 4) != 0)
      return why = "not a Standard MIDI File (no MThd header)", false;
    std::vector<uint8_t> len;
    try {
      len = ReadAllBytes(Beside(fileName, ".len"));
    } catch (const Error& e) {
      return why = e.description, false;
    }
    const std::string text(len.begin(), len.end());
    const unsigned long n = std::strtoul(text.c_str(), nullptr, 10);
    if (n == 0 || n > 4000000000ul) return why = "the tune's length is not known", false;
    ms = static_cast<uint32_t>(n);
    return true;
  }
  const char* LoadRefusal() const override { return "the rendered tune cannot be read"; }
  bool Load(const std::vector<uint8_t>&, uint32_t lengthMs) override {
    lengthMs_ = lengthMs;
    return mw_js_tune_load(Beside(fileName, ".ogg").c_str()) != 0;
  }
  void Start() override { mw_js_tune_start(lengthMs_ / 1000.0, kTuneLevel); }
  bool Ended() const override { return mw_js_tune_ended() != 0; }
  bool Refused() const override { return mw_js_tune_refused() != 0; }
  void Release() override { mw_js_tune_release(); }
  uint32_t MsToEnd() const override { return static_cast<uint32_t>(mw_js_tune_ms_to_end()); }

 private:
  uint32_t lengthMs_ = 0;
};

}  // namespace

std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock, bool playNothing) {
  if (!device.Silent() && !playNothing) return std::make_unique<WebTune>();
  return std::make_unique<ClockMusic>(std::move(clock));
}

}  // namespace plat
