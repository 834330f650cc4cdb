// The command line's parser, read from its table of options: what each line asks for, what it
// refuses and with which message, and the help written from the same table.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using plat::CommandLine;

// Parses `words` as a command line after the program's name.
bool Parse(std::vector<std::string> words, CommandLine& out, std::string& error) {
  // The parser expects the program's name first, as main receives it. The other pointers lead into
  // `words`, which is this function's own copy and outlives the call.
  std::vector<const char*> argv{"mosswarden"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  plat::Result<CommandLine> parsed = plat::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  // The comma stores the message and then returns false. `out` is not touched on this path, which
  // the refusal test relies on.
  if (!parsed) return error = parsed.Why(), false;
  out = std::move(*parsed);
  return true;
}

// Each line must parse, and its check looks only at the fields that the line is about. The empty
// lines pin the defaults.
TEST(OptionTable, EachOptionSetsWhatItNames) {
  struct Case {
    std::vector<std::string> words;
    // A plain function pointer, so the checks below can't capture anything.
    bool (*check)(const CommandLine&);
  };
  // Options that end the parsing, such as --keys and --version, hide what follows them: the
  // --bogus after them is not refused. An option whose value may be left out takes the next word
  // only if it isn't an option itself, so --window before --mute keeps its scale of 2.
  const Case cases[] = {
      {{},
       [](const CommandLine& c) { return c.action == CommandLine::Action::Play && !c.window.windowed && !c.headless; }},
      {{"--window"}, [](const CommandLine& c) { return c.window.windowed && c.window.scale == 2; }},
      {{"--window", "3"}, [](const CommandLine& c) { return c.window.windowed && c.window.scale == 3; }},
      {{"--window", "--mute"}, [](const CommandLine& c) { return c.window.scale == 2 && c.window.audio.mute; }},
      {{"--no-music", "--volume", "0"},
       [](const CommandLine& c) { return c.window.audio.noMusic && c.window.audio.volume == 0; }},
      {{"--headless", "--script", "s.txt", "--seed", "4294967295"},
       [](const CommandLine& c) {
         // 4294967295 is the largest 32-bit seed; the refusal test holds the next number up.
         return c.headless && c.scriptPath == "s.txt" && c.haveSeed && c.seed == 4294967295u;
       }},
      {{"--data-dir", "d", "--contact-sheet", "out"},
       [](const CommandLine& c) { return c.dataDir == "d" && c.contactDir == "out"; }},
      {{"--integer-scale"}, [](const CommandLine& c) { return c.window.integerScale && !c.window.windowed; }},
      {{"--fullscreen"}, [](const CommandLine& c) { return !c.window.windowed && c.Given("--fullscreen"); }},
      {{"--no-end-page"}, [](const CommandLine& c) { return !c.window.endPage; }},
      {{}, [](const CommandLine& c) { return c.window.endPage; }},
      {{"--keys", "--bogus"}, [](const CommandLine& c) { return c.action == CommandLine::Action::Keys; }},
      {{"--mute", "--window", "2"},
       [](const CommandLine& c) {
         // Names are kept in the order given and without their values: the 2 after --window is not
         // listed.
         return c.given == std::vector<std::string>{"--mute", "--window"};
       }},
      {{"--record", "j.mwj", "--no-pause"},
       [](const CommandLine& c) { return c.recordPath == "j.mwj" && !c.noJournal && !c.window.pauseWhenAway; }},
      {{}, [](const CommandLine& c) { return c.window.pauseWhenAway && !c.noJournal && c.recordPath.empty(); }},
      {{"--no-journal"}, [](const CommandLine& c) { return c.noJournal; }},
      {{"--replay", "j.mwj", "--headless", "--script", "s.txt"},
       [](const CommandLine& c) { return c.replayPath == "j.mwj" && c.headless && c.scriptPath == "s.txt"; }},
      {{"--version", "--bogus"}, [](const CommandLine& c) { return c.action == CommandLine::Action::Version; }},
      {{"--mute", "-h"}, [](const CommandLine& c) { return c.action == CommandLine::Action::Help; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandLine got;
    std::string error;
    // Stops the whole test at a refused line, since the check would then only see defaults.
    ASSERT_TRUE(Parse(c.words, got, error)) << error;
    EXPECT_TRUE(c.check(got));
  }
}

TEST(OptionTable, RefusesWhatItCannotUseAndSaysWhy) {
  struct Case {
    std::vector<std::string> words;
    const char* error;
  };
  // The order of words matters: --bogus before --help is refused, because the line is read from
  // left to right. A number must fill its whole word, so 2x is no scale, and the limits are tried
  // from just outside: 0 and 17, 101, -1 and 4294967296.
  const Case cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--window", "0"}, "--window takes a scale of 1..16"},
      {{"--window", "17"}, "--window takes a scale of 1..16"},
      {{"--window", "2x"}, "--window takes a scale of 1..16"},
      {{"--window", "--fullscreen"}, "--window and --fullscreen cannot both be given"},
      {{"--fullscreen", "--window", "2"}, "--window and --fullscreen cannot both be given"},
      {{"--volume", "101"}, "--volume needs a number 0..100"},
      {{"--volume"}, "--volume needs a number 0..100"},
      {{"--seed", "-1"}, "--seed needs a number 0..4294967295"},
      {{"--seed", "4294967296"}, "--seed needs a number 0..4294967295"},
      {{"--script"}, "--script needs a file"},
      {{"--script", "s.txt"}, "--script needs --headless"},
      {{"--data-dir"}, "--data-dir needs a folder"},
      {{"--contact-sheet"}, "--contact-sheet needs a folder"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--record"}, "--record needs a file"},
      {{"--replay"}, "--replay needs a journal"},
      {{"--record", "j.mwj", "--no-journal"}, "--record and --no-journal cannot both be given"},
      {{"--replay", "j.mwj", "--record", "k.mwj"}, "--replay writes no journal: --record cannot be given with it"},
      {{"--replay", "j.mwj", "--seed", "3"},
       "--replay takes its seed from the journal: --seed cannot be given with it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    CommandLine got;
    // A marker that no case's line sets, so a parser that wrote into the result before refusing
    // would show.
    got.dataDir = "untouched";
    std::string error;
    EXPECT_FALSE(Parse(c.words, got, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(got.dataDir, "untouched") << "a refused line leaves the result as it was";
  }
}

// Walks the parser's own table, so an option added there without help or usage text fails here.
TEST(OptionTable, HelpAndUsageNameEveryOption) {
  const std::string help = plat::OptionsHelp();
  for (const plat::OptionRow& row : plat::kOptions) {
    const std::string name = row.name;
    if (name == "-h") continue;
    // The leading space asks for the name as a word of its own, not as the tail of another.
    EXPECT_NE(help.find(" " + name), std::string::npos) << name << " is missing from --help";
    // These four are not required in the usage line, only in the help.
    if (name != "--help" && name != "--version" && name != "--script" && name != "--seed") {
      EXPECT_NE(std::string(plat::kUsage).find(name), std::string::npos) << name << " is missing from the usage";
    }
  }
  // Each option's help starts in the same column.
  EXPECT_NE(help.find("  --window [SCALE]      play in a window"), std::string::npos) << help;
  // Both texts start after 24 characters: 2 + 16 + 6 for --window [SCALE], 2 + 19 + 3 for
  // --contact-sheet DIR.
  EXPECT_NE(help.find("  --contact-sheet DIR   write"), std::string::npos) << help;
}

// Compared as paths, not as strings, so doubled separators make no difference.
TEST(OptionTable, ProgramFolderIsTheFolderHoldingTheGamesFiles) {
  // The test runs from the build folder, beside the program and its data files.
  EXPECT_EQ(std::filesystem::path(plat::ProgramFolder()), std::filesystem::path(MW_DATA_DIR));
}

}  // namespace

// Play again keeps the run's options but its seed, journal file and display mode, and starts in the
// display mode the window had at its end.
TEST(PlayAgain, KeepsTheOptionsButTheRunsSeedJournalAndDisplay) {
  // `argv` is the finished run's full command line with the program's name; `fullScreen` and
  // `scale` describe the window at its end, and `want` is the line for the next run.
  struct Case {
    std::vector<const char*> argv;
    bool fullScreen;
    int scale;
    std::vector<std::string> want;
  };
  // A dropped option takes its value along: the third line loses --window 3, --seed 38 and
  // --record j.mwj but keeps --volume 40. The display mode goes last and comes from the window
  // alone, so the fourth run, begun with --fullscreen, ends in --window 1. Full screen carries no
  // scale, even where one is passed.
  const Case cases[] = {
      {{"mw"}, true, 1, {"mw", "--fullscreen"}},
      {{"mw", "--window", "--mute"}, false, 2, {"mw", "--mute", "--window", "2"}},
      {{"mw", "--window", "3", "--seed", "38", "--record", "j.mwj", "--volume", "40"},
       true,
       3,
       {"mw", "--volume", "40", "--fullscreen"}},
      {{"mw", "--fullscreen", "--no-end-page", "--data-dir", "d"},
       false,
       1,
       {"mw", "--no-end-page", "--data-dir", "d", "--window", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.argv));
    EXPECT_EQ(plat::PlayAgainArguments(static_cast<int>(c.argv.size()), c.argv.data(), c.fullScreen, c.scale), c.want);
  }
}
