// Fuzzes the settings file's reader: ParseSettings on any text, which must give settings within
// their ranges and key bindings with no keyboard key on two game keys, one warning per line it
// could not use (each naming the file and a line of the text), and settings that read back the
// same, without a warning, from the text the game writes for them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  plat::Settings s;
  std::vector<std::string> warnings;
  const bool clean = plat::ParseSettings(text, "F", s, warnings);
  FUZZ_CHECK(clean == warnings.empty());
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  for (const std::string& w : warnings) {
    FUZZ_CHECK(w.rfind("F line ", 0) == 0);
    const size_t line = std::stoul(w.substr(7));
    FUZZ_CHECK(line >= 1 && line <= lines);
  }
  FUZZ_CHECK(s.scale >= 1 && s.scale <= 16);
  FUZZ_CHECK(s.audio.volume >= 0 && s.audio.volume <= 100);
  std::vector<int16_t> used;
  for (size_t i = 0; i < plat::kGameKeys.size(); ++i) {
    FUZZ_CHECK(!s.keys.KeysOf(i).empty());
    for (int16_t k : s.keys.KeysOf(i)) {
      FUZZ_CHECK(plat::NameOfKeyCode(k) != "?");
      FUZZ_CHECK(std::find(used.begin(), used.end(), k) == used.end());
      used.push_back(k);
    }
  }
  plat::Settings back;
  std::vector<std::string> again;
  FUZZ_CHECK(plat::ParseSettings(plat::FormatSettings(s), "F", back, again));
  FUZZ_CHECK(back == s);
  return 0;
}
