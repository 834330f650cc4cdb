// The command line's options as a table, read by one parser.
#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace plat {
namespace {

// Reads a whole decimal number within lo..hi. It returns false for a null string, so a row whose
// value is missing gets the same refusal as one with a bad value. On failure `out` keeps what it
// held.
bool ParseNumber(const char* s, long long lo, long long hi, long long& out) {
  if (s == nullptr) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno and never sets it back to 0, so a value left by an
  // earlier call would make a good number look bad.
  errno = 0;
  const long long v = std::strtoll(s, &end, 10);
  // Text without digits leaves `end` at `s`, and trailing characters leave it short of the
  // terminator: "12x" stops at 'x' and is refused rather than read as 12.
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Sets `error` to `message` and returns false: the end of every refusing `apply`.
bool Refuse(std::string& error, const char* message) {
  error = message;
  return false;
}

}  // namespace

const char* const kUsage =
    "usage: mosswarden [--window [SCALE] | --fullscreen] [--integer-scale] [--mute] [--no-music]\n"
    "                  [--volume N] [--data-dir DIR] [--no-pause] [--no-end-page]\n"
    "                  [--record FILE | --no-journal]\n"
    "       mosswarden --headless [--script FILE] [--seed N] [--data-dir DIR] [audio options]\n"
    "       mosswarden --replay FILE [--headless [--script FILE]] [--data-dir DIR]\n"
    "       mosswarden --contact-sheet OUTDIR [--data-dir DIR]\n"
    "       mosswarden --keys | --help | --version\n";

// The form of a row's second field tells ParseCommandLine how to fetch the value: "[...]" is
// optional, other text is required, "" takes none. `apply` gets null when no value was found and
// returns false only with `error` set; the one-line rows return the true they have just assigned.
// OptionsHelp prints the rows in this order, and a help text's second line carries 24 spaces to
// meet its text column.
const std::vector<OptionRow> kOptions = {
    {"--window", "[SCALE]",
     "play in a window SCALE times 640x480 (1..16, default 2) instead of\n"
     "                        full screen",
     [](CommandLine& c, const char* v, std::string& e) {
       c.window.windowed = true;
       // A bare --window is complete: the scale stays as it was.
       if (v == nullptr) return true;
       long long scale = 0;
       if (!ParseNumber(v, 1, 16, scale)) return Refuse(e, "--window takes a scale of 1..16");
       c.window.scale = static_cast<int>(scale);
       return true;
     }},
    {"--fullscreen", "", "play full screen this time, whatever the settings say",
     [](CommandLine& c, const char*, std::string&) {
       c.window.windowed = false;
       return true;
     }},
    {"--integer-scale", "",
     "whole multiples of 640x480 only, full screen or in a window (default:\n"
     "                        a sharp fit that fills the screen's or the window's height)",
     [](CommandLine& c, const char*, std::string&) { return c.window.integerScale = true; }},
    {"--mute", "", "no sound at all",
     [](CommandLine& c, const char*, std::string&) { return c.window.audio.mute = true; }},
    {"--no-music", "", "sound effects but no tune",
     [](CommandLine& c, const char*, std::string&) { return c.window.audio.noMusic = true; }},
    {"--volume", "N", "master volume of the effects and the tune, 0..100 (default 100)",
     [](CommandLine& c, const char* v, std::string& e) {
       long long volume = 0;
       // Null fails in ParseNumber, so a missing value needs no test of its own here.
       if (!ParseNumber(v, 0, 100, volume)) return Refuse(e, "--volume needs a number 0..100");
       c.window.audio.volume = static_cast<int>(volume);
       return true;
     }},
    {"--data-dir", "DIR", "the folder holding the game's files (default: the program's folder)",
     [](CommandLine& c, const char* v, std::string& e) {
       if (v == nullptr) return Refuse(e, "--data-dir needs a folder");
       c.dataDir = v;
       return true;
     }},
    {"--no-pause", "",
     "play on while the window is minimised or has lost the focus (by default\n"
     "                        the game stands still then; holding F1 freezes it too)",
     [](CommandLine& c, const char*, std::string&) {
       c.window.pauseWhenAway = false;
       return true;
     }},
    {"--no-end-page", "",
     "after the death spin, end as Q does, without the page that offers\n"
     "                        another game",
     [](CommandLine& c, const char*, std::string&) {
       c.window.endPage = false;
       return true;
     }},
    {"--record", "FILE",
     "write this run's journal to FILE (the last three are always kept\n"
     "                        under $XDG_STATE_HOME/mosswarden)",
     [](CommandLine& c, const char* v, std::string& e) {
       if (v == nullptr) return Refuse(e, "--record needs a file");
       c.recordPath = v;
       return true;
     }},
    {"--no-journal", "", "write no journal of this run",
     [](CommandLine& c, const char*, std::string&) { return c.noJournal = true; }},
    {"--replay", "FILE",
     "play a journal again: in a window at its pace (Q or Esc stops it),\n"
     "                        or with --headless at once; --script then takes its shots and states",
     [](CommandLine& c, const char* v, std::string& e) {
       if (v == nullptr) return Refuse(e, "--replay needs a journal");
       c.replayPath = v;
       return true;
     }},
    {"--headless", "", "run without a window on a virtual clock (for tests)",
     [](CommandLine& c, const char*, std::string&) { return c.headless = true; }},
    {"--script", "FILE", "with --headless: scripted events, one 'TIME COMMAND [ARGS]' a line",
     [](CommandLine& c, const char* v, std::string& e) {
       if (v == nullptr) return Refuse(e, "--script needs a file");
       c.scriptPath = v;
       return true;
     }},
    {"--seed", "N", "fix the random generator (default: seeded from the clock)",
     [](CommandLine& c, const char* v, std::string& e) {
       long long seed = 0;
       if (!ParseNumber(v, 0, UINT32_MAX, seed)) return Refuse(e, "--seed needs a number 0..4294967295");
       // Needed beside the number because 0 is a valid seed and could not stand for "none given".
       c.haveSeed = true;
       c.seed = static_cast<uint32_t>(seed);
       return true;
     }},
    {"--contact-sheet", "DIR", "write the game's pictures as PNG into DIR and exit",
     [](CommandLine& c, const char* v, std::string& e) {
       if (v == nullptr) return Refuse(e, "--contact-sheet needs a folder");
       c.contactDir = v;
       return true;
     }},
    {"--help", "", "",
     [](CommandLine& c, const char*, std::string&) {
       c.action = CommandLine::Action::Help;
       return true;
     }},
    {"-h", "", "",
     [](CommandLine& c, const char*, std::string&) {
       c.action = CommandLine::Action::Help;
       return true;
     }},
    {"--keys", "", "print the key bindings in force (from the settings file) and exit",
     [](CommandLine& c, const char*, std::string&) {
       // Any action but Play ends the parsing: options before --keys have been applied, while
       // words after it are not even checked.
       c.action = CommandLine::Action::Keys;
       return true;
     }},
    {"--version", "", "",
     [](CommandLine& c, const char*, std::string&) {
       c.action = CommandLine::Action::Version;
       return true;
     }},
};

// Reads the words from left to right and stops at the first failure. A repeated option overwrites
// its earlier value: "--volume 10 --volume 20" gives 20. Rules that concern two options wait until
// the loop is over, so the order in which they were given does not matter.
Result<CommandLine> ParseCommandLine(int argc, const char* const* argv) {
  CommandLine c;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const OptionRow* row = nullptr;
    for (const OptionRow& r : kOptions)
      if (a == r.name) row = &r;
    if (row == nullptr) return Failure{"unknown option '" + std::string(a) + "'"};
    const std::string_view takes = row->value;
    const char* value = nullptr;
    // With "--window 3 --mute" the 3 becomes the value and is skipped; with "--window --mute" the
    // value stays null and --mute is read in the next round.
    if (takes.starts_with('[')) {
      // An optional value is the next word unless that is an option.
      if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
    } else if (!takes.empty()) {
      // A required value may begin with '-': "--volume -5" hands -5 to the row, whose range check
      // then refuses it. At the end of the line the value stays null, and the row words the
      // message.
      if (i + 1 < argc) value = argv[++i];
    }
    if (std::string error; !row->apply(c, value, error)) return Failure{std::move(error)};
    c.given.push_back(row->name);
    // --help and --version answer at once, whatever follows them.
    if (c.action != CommandLine::Action::Play) break;
  }
  // Tested for Play only, so "--script FILE --help" still shows the help.
  if (c.action == CommandLine::Action::Play && !c.scriptPath.empty() && !c.headless)
    return Failure{"--script needs --headless"};
  if (c.action == CommandLine::Action::Play) {
    // A later test overwrites an earlier clash, so with several clashes the last one found is
    // reported.
    const char* clash = nullptr;
    // The `windowed` flag holds only the later of the two options; the list of given names is what
    // shows that both were there.
    if (c.Given("--window") && c.Given("--fullscreen")) clash = "--window and --fullscreen cannot both be given";
    if (!c.recordPath.empty() && c.noJournal) clash = "--record and --no-journal cannot both be given";
    if (!c.replayPath.empty() && !c.recordPath.empty())
      clash = "--replay writes no journal: --record cannot be given with it";
    if (!c.replayPath.empty() && c.haveSeed)
      clash = "--replay takes its seed from the journal: --seed cannot be given with it";
    if (clash != nullptr) return Failure{clash};
  }
  return c;
}

// Builds the argument list for another game from one that ParseCommandLine has accepted; argv[0]
// must exist. The seed, the journal file and the old window mode are dropped, and the present mode
// is added at the end. For example, "mosswarden --window 3 --mute --seed 7" with scale 2, not full
// screen, becomes "mosswarden --mute --window 2".
std::vector<std::string> PlayAgainArguments(int argc, const char* const* argv, bool fullScreen, int scale) {
  std::vector<std::string> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--seed" || a == "--record") {
      ++i;  // and its value
    } else if (a == "--window") {
      // This test must match the parser's: a scale left behind would be copied as a word of its
      // own and refused as an unknown option.
      if (i + 1 < argc && argv[i + 1][0] != '-') ++i;  // as the parser reads its optional scale
    } else if (a != "--fullscreen") {
      args.emplace_back(a);
    }
  }
  // Both mode options were removed above, so adding exactly one cannot meet the parser's clash
  // rule.
  if (fullScreen) {
    args.emplace_back("--fullscreen");
  } else {
    args.emplace_back("--window");
    // The parser takes this back only within 1..16.
    args.push_back(std::to_string(scale));
  }
  return args;
}

// Compares the text, not the pointers, with the table's exact spelling, dashes included.
bool CommandLine::Given(const char* name) const {
  for (const std::string& g : given)
    if (g == name) return true;
  return false;
}

std::string OptionsHelp() {
  std::string text;
  for (const OptionRow& r : kOptions) {
    // Rows without a help text are --help, -h and --version; the closing line names the two long
    // ones.
    if (*r.help == '\0') continue;
    std::string head = std::string("  ") + r.name + (*r.value ? std::string(" ") + r.value : std::string());
    // Pads the option to 24 columns, or by one space if it is longer: "  --mute" grows from 8 to
    // 24 characters, while a head of 30 would become 31.
    head.resize(std::max<size_t>(head.size() + 1, 24), ' ');
    text += head + r.help + "\n";
  }
  return text + "  --help, --version\n";
}

}  // namespace plat
