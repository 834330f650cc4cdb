// The program's command line: a table of its options, the parser that reads argv by it, the usage
// and help texts written from it, and the one function that finds the program's folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "runtime/errors.h"

namespace plat {

// What the command line asks for. Filled by ParseCommandLine; read once by main.
struct CommandLine {
  enum class Action { Play, Help, Version, Keys } action = Action::Play;
  bool headless = false;
  std::string scriptPath;  // --script FILE (needs --headless)
  std::string dataDir;     // --data-dir DIR; empty: the program's folder
  std::string contactDir;  // --contact-sheet DIR
  bool haveSeed = false;
  uint32_t seed = 0;               // --seed N
  WindowOptions window;            // --window [SCALE], --integer-scale, --mute, --no-music, --volume N, --no-pause
  std::string recordPath;          // --record FILE: the journal goes there instead of the kept ones
  bool noJournal = false;          // --no-journal
  std::string replayPath;          // --replay FILE
  std::vector<std::string> given;  // the options given, by name, in order (they win over the settings)
  bool Given(const char* name) const;
};

// One option: its name, what it takes ("" nothing, "N" a value, "[SCALE]" an optional value), its
// line(s) of --help, and what it does to the command line. `apply` gets the value (null when an
// optional value is absent) and returns false with `error` set when it cannot use it.
struct OptionRow {
  const char* name;
  const char* value;
  const char* help;
  bool (*apply)(CommandLine& c, const char* value, std::string& error);
};
extern const std::vector<OptionRow> kOptions;

// Reads argv[1..argc-1] by kOptions. Gives a Failure (one line, naming the option) for a command
// line the program cannot use; the caller prints it with the usage and exits with 2.
Result<CommandLine> ParseCommandLine(int argc, const char* const* argv);

// The command line of Play again (after the end page): argv[0] and the options of `argv`, less the
// run's own seed, journal file and display mode (--seed N, --record FILE, --window [SCALE],
// --fullscreen), plus the display mode the window had at its end: --fullscreen, or --window SCALE.
std::vector<std::string> PlayAgainArguments(int argc, const char* const* argv, bool fullScreen, int scale);

// The usage lines, and the options' part of --help, both from kOptions.
extern const char* const kUsage;
std::string OptionsHelp();

}  // namespace plat
