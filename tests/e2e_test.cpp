// Whole runs of the program through its scripted interface: exit statuses, bad command lines and
// scripts, and the same script and seed giving the same state and screen byte for byte. The
// scripted runs' every screenshot and state dump are compared exactly by the golden runs
// (tests/golden/run); the checks here say what each run is meant to show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_helpers.h"

namespace fs = std::filesystem;

namespace {

using mwtest::Slurp;

using Result = mwtest::ProgramRun;

// Runs the program with `args` in the folder `cwd`, capturing stdout and stderr; `before` is shell
// run just before it, in that folder.
Result Exec(const std::string& args, const fs::path& cwd, const std::string& before = "") {
  return mwtest::RunProgram(args, before, cwd);
}

struct E2E : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = mwtest::MakeTempFolder("mw_e2e_" +
                                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    ASSERT_FALSE(dir.empty()) << "no folder of the test's own in " << fs::temp_directory_path();
  }
  void TearDown() override { mwtest::RemoveTempFolder(dir); }
  std::string Script(const std::string& text) {
    std::ofstream(dir / "s.txt") << text;
    return (dir / "s.txt").string();
  }
};

// Every end gives its status and one line on standard output saying how the game ended.
TEST_F(E2E, ScriptedEndsGiveTheirStatusesAndSayHow) {
  struct Case {
    const char* name;
    const char* script;
    const char* args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"Q released at the title", "480 down Q\n500 up Q\n", "", 0, "Quit: Q was pressed\n"},
      {"close from outside", "500 close\n", "", 0, "Closed from outside\n"},
      {"play, then Q", "300 click 100 410\n+500 down Q\n+100 up Q\n", "", 0, "Quit: Q was pressed\n"},
      {"Q going down alone ends play at the end of its frame", "300 click 100 410\n+500 down Q\n", "", 0,
       "Quit: Q was pressed\n"},
      {"nothing ends it: the run-out closes from outside", "0 down Left\n", "", 3, "Stopped: the script ran out\n"},
      {"an empty data folder: the title's error box", "500 close\n", "--data-dir empty", 1,
       "Ended by an error: ShowTitle Test Error\n"},
  };
  fs::create_directories(dir / "empty");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Exec(std::string("--headless --seed 3 ") + c.args + " --script " + Script(c.script), dir);
    EXPECT_EQ(r.status, c.status) << r.out;
    const std::string says = c.says;
    ASSERT_GE(r.out.size(), says.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - says.size()), says) << "the last line says how it ended:\n" << r.out;
  }
}

// A file that cannot be loaded is named by its full path on standard error; a data folder without
// the game's files also gets the --data-dir hint, once.
TEST_F(E2E, LoadFailuresNameThePathAndTheDataFolder) {
  fs::create_directories(dir / "empty");
  Result r = Exec("--headless --data-dir empty --script " + Script("500 close\n"), dir);
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string folder = (fs::canonical(dir) / "empty").string();
  for (const std::string& want :
       {"cannot load " + folder + "/DemoMap.map: File not found", "cannot load " + folder + "/Title.bmp: ",
        "the game's files are looked for in " + folder + ", which holds no DemoMap.map"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
  const std::string hint = "--data-dir DIR names another folder";
  EXPECT_EQ(r.out.find(hint), r.out.rfind(hint)) << "the hint comes once";
}

TEST_F(E2E, BadCommandLinesAndScriptsAreRefusedWithStatusTwo) {
  struct Case {
    const char* args;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", "unknown option"},
      {"--headless --seed x", "--seed"},
      {"--script s.txt", "--headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Exec(c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("usage:"), std::string::npos) << r.out;
  }
  Result missing = Exec("--headless --script /nonexistent/script.txt", dir);
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("cannot read script"), std::string::npos) << missing.out;
  // A script that is not a regular file is refused at once: a device would be read without end,
  // a folder would run as an empty script.
  struct Refused {
    std::string script, says;
  };
  const Refused refused[] = {
      {"/dev/zero", "cannot read script /dev/zero: it is not a regular file"},
      {dir.string(), "cannot read script " + dir.string() + ": it is a folder"},
  };
  for (const Refused& c : refused) {
    Result got = Exec("--headless --script '" + c.script + "'", dir);
    EXPECT_EQ(got.status, 2) << got.out;
    EXPECT_NE(got.out.find(c.says), std::string::npos) << got.out;
  }
  Result r = Exec("--headless --script " + Script("100 down Left\nbanana\n"), dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("line 2"), std::string::npos) << r.out;
}

// What a file says reaches the terminal with its control characters escaped: a map naming its
// tile set with terminal escapes, a binary settings file, a script's bad line.
TEST_F(E2E, TextFromFilesReachesTheTerminalEscaped) {
  const std::string evil = "\x1b]0;owned\x07\x1b[2J";
  fs::create_directories(dir / "data");
  for (const char* f : {"MossWarden.tiles", "Title.bmp", "IncunE.mid"})
    fs::copy_file(fs::path(MW_DATA_DIR) / f, dir / "data" / f);
  fs::copy(fs::path(MW_DATA_DIR) / "Sounds", dir / "data" / "Sounds", fs::copy_options::recursive);
  std::string map = Slurp(fs::path(MW_DATA_DIR) / "DemoMap.map");
  const std::string name = "\"MossWarden.tiles\"";
  map.replace(map.find(name), name.size(), "\"" + evil + ".tiles\"");
  std::ofstream(dir / "data" / "DemoMap.map", std::ios::binary) << map;
  fs::create_directories(dir / "cfg" / "mosswarden");
  std::ofstream(dir / "cfg" / "mosswarden" / "settings", std::ios::binary)
      << "scale = " << evil << "\nkey.Up = \x01\x02\xff\n\x1b[2J = 1\n";
  std::ofstream(dir / "close.txt") << "500 close\n";
  std::ofstream(dir / "bad.txt") << "100 down Left\n" << evil << "\n";
  struct Case {
    std::string args, says;
  };
  const Case cases[] = {
      {"--headless --data-dir data --script close.txt", "/data/\\x1b]0;owned\\x07\\x1b[2J.tiles"},
      {"--keys", "scale takes a number 1..16, not '\\x1b]0;owned\\x07\\x1b[2J'; 2 is used"},
      {"--keys", "'\\x01\\x02\\xff' is not a key name"},
      {"--headless --script bad.txt", "line 2: '\\x1b]0;owned\\x07\\x1b[2J' is not a time"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Exec(c.args, dir, "XDG_CONFIG_HOME='" + (dir / "cfg").string() + "'");
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    for (unsigned char ch : r.out) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << int(ch) << "\n" << r.out;
  }
}

TEST_F(E2E, SameScriptAndSeedGiveTheSameStateAndScreen) {
  const std::string script = Script(
      "300 click 100 410\n+100 down Right\n+900 up Right\n+10 down A\n+200 up A\n"
      "+300 shot a.png\n+0 state a.json\n+100 down Q\n+50 up Q\n");
  std::string shots[2], states[2];
  for (int i = 0; i < 2; ++i) {
    Result r = Exec("--headless --seed 42 --script " + script, dir);
    ASSERT_EQ(r.status, 0) << r.out;
    shots[i] = Slurp(dir / "a.png");
    states[i] = Slurp(dir / "a.json");
    fs::remove(dir / "a.png");
  }
  EXPECT_FALSE(shots[0].empty());
  EXPECT_EQ(shots[0], shots[1]);
  EXPECT_EQ(states[0], states[1]);
  EXPECT_NE(states[0].find("\"FrameCount\":"), std::string::npos);
  EXPECT_NE(states[0].find("\"People\":[{"), std::string::npos);
}

// The scripted walk crosses the meadow's bottom edge and two east edges, each flip setting the hero
// on the grid of the new screen.
TEST_F(E2E, WalkCrossesScreenEdges) {
  Result r = Exec("--headless --seed 1 --script " MW_SOURCE_DIR "/tests/scripts/walk.txt", dir);
  ASSERT_EQ(r.status, 0) << r.out;
  struct Screen {
    const char* state;
    const char* where;
  };
  const Screen screens[] = {{"walk-lake.json", "\"ScreenTileX\":0,\"ScreenTileY\":15"},
                            {"walk-village.json", "\"ScreenTileX\":20,\"ScreenTileY\":15"},
                            {"walk-ruins.json", "\"ScreenTileX\":40,\"ScreenTileY\":15"}};
  for (const Screen& s : screens) EXPECT_NE(Slurp(dir / s.state).find(s.where), std::string::npos) << s.state;
  EXPECT_NE(Slurp(dir / "walk-ruins.json").find("\"Facing\":4"), std::string::npos);
  EXPECT_NE(Slurp(dir / "walk-ruins.json").find("\"MessageBoxes\":[]"), std::string::npos);
}

// A whole game: title, walk, inventory, help, stat box, then a death that spins and ends the run.
TEST_F(E2E, WholeGameEndsWithTheDeathSpin) {
  Result r = Exec("--headless --seed 38 --script " MW_SOURCE_DIR "/tests/scripts/tour.txt", dir);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string end = Slurp(dir / "tour-spin.json");
  for (const char* want : {"\"HP\":0,", "\"Running\":0,", "\"Facing\":1,", "\"MessageBoxes\":[]"})
    EXPECT_NE(end.find(want), std::string::npos) << want;
}

// The end line names what ended the whole game: the death spin, not a Q that went down at the title
// and never came up; a close from outside or Q's release that comes during the spin (taken by the
// pump after it) ends the game itself and is named.
TEST_F(E2E, TheEndLineAfterTheDeathSpinNamesWhatEndedIt) {
  const std::string tour = Slurp(MW_SOURCE_DIR "/tests/scripts/tour.txt");
  // The spin starts about 7.3 s after the hurt shot and lasts 3.2 s.
  const std::string toHurt = tour.substr(0, tour.find("+10500 shot"));
  struct Case {
    const char* name;
    std::string script;
    const char* says;
  };
  const Case cases[] = {
      {"the tour as it is", tour, "Game over: the hero's life ran out\n"},
      {"a Q held down from the title", "50 down Q\n" + tour, "Game over: the hero's life ran out\n"},
      {"Q's release during the spin", toHurt + "+9000 down Q\n+10 up Q\n", "Quit: Q was pressed\n"},
      {"a close from outside during the spin", toHurt + "+9000 close\n", "Closed from outside\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Exec("--headless --seed 38 --script " + Script(c.script), dir);
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string says = c.says;
    ASSERT_GE(r.out.size(), says.size()) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - says.size()), says) << r.out;
  }
}

// The scripted fight: the sword kills the eyeball below the start, its drop is collected and the
// bar's gem count shows it.
TEST_F(E2E, SwordKillsAnEnemyAndItsDropIsCollected) {
  Result r = Exec("--headless --seed 3 --script " MW_SOURCE_DIR "/tests/scripts/fight.txt", dir);
  ASSERT_EQ(r.status, 0) << r.out;
  std::string killed = Slurp(dir / "fight-killed.json"), collected = Slurp(dir / "fight-collected.json");
  EXPECT_NE(killed.find("\"Health\":0"), std::string::npos);
  EXPECT_NE(killed.find("\"Kind\":3"), std::string::npos);  // a blue gem lies where it died
  EXPECT_NE(killed.find("\"Gems\":0"), std::string::npos);
  EXPECT_NE(collected.find("\"Gems\":1"), std::string::npos);
  EXPECT_EQ(collected.find("\"Kind\":3"), std::string::npos);  // and has been picked up
}

TEST_F(E2E, AScriptedMinuteRunsFast) {
#ifdef MW_SANITIZED
  GTEST_SKIP() << "timing is measured on the normal build";
#endif
  auto start = std::chrono::steady_clock::now();
  Result r = Exec("--headless --seed 5 --script " +
                      Script("300 click 100 410\n+100 down Right\n+30000 up Right\n+30000 down Q\n+50 up Q\n"),
                  dir);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_LT(seconds, 3.0);
}

// A relative --data-dir names the same folder after the game has changed into it.
TEST_F(E2E, ARelativeDataFolderIsMadeAbsoluteAtStart) {
  const fs::path data(MW_DATA_DIR);
  Result r =
      Exec("--headless --seed 1 --data-dir ./" + data.filename().string() + "/ --script " +
               Script("300 click 100 410\n+100 state " + (dir / "rel.json").string() + "\n+10 down Q\n+10 up Q\n"),
           data.parent_path());
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string state = Slurp(dir / "rel.json");
  EXPECT_NE(state.find("\"MessageBoxes\":[]"), std::string::npos) << state.substr(state.size() - 300);
  EXPECT_NE(state.find("\"FileName\":\"" + data.string() + "/IncunE.mid\""), std::string::npos);
}

// Writes that fail (a full device, a file size limit as on a full disk) are reported, leave no
// partial file, and the scripted run goes on to its end.
TEST_F(E2E, ShotsAndStatesThatCannotBeWrittenAreReportedAndRemoved) {
  const std::string script =
      Script("300 shot /dev/full\n+0 state /dev/full\n+0 shot big.png\n+0 state big.json\n+0 state " +
             (dir / "gone" / "x.json").string() + "\n+100 down Q\n+10 up Q\n");
  // ulimit -f counts KiB: the title's PNG and the state are larger than 4 KiB.
  Result r = Exec("--headless --seed 1 --script " + script, dir, "ulimit -f 4 && ");
  EXPECT_EQ(r.status, 0) << r.out;
  for (const char* says :
       {"line 1: shot /dev/full: SavePNG: /dev/full cannot be written: No space left on device",
        "line 2: state /dev/full: /dev/full cannot be written: No space left on device", "line 3: shot ",
        "big.png cannot be written: File too large", "line 4: state ", "big.json cannot be written: File too large",
        "x.json cannot be written: No such file or directory"})
    EXPECT_NE(r.out.find(says), std::string::npos) << says << "\n" << r.out;
  EXPECT_FALSE(fs::exists(dir / "big.png"));
  EXPECT_FALSE(fs::exists(dir / "big.json"));

  Result sheet = Exec("--contact-sheet " + (dir / "sheet").string(), dir, "mkdir sheet && ulimit -f 4 && ");
  EXPECT_EQ(sheet.status, 1) << sheet.out;
  EXPECT_NE(sheet.out.find("contact-sheet.png cannot be written: File too large"), std::string::npos) << sheet.out;
  EXPECT_TRUE(fs::is_empty(dir / "sheet"));
}

// A relative shot name with the working folder removed cannot name a file: the script is refused.
TEST_F(E2E, ARelativeShotWithoutAWorkingFolderIsRefused) {
  const std::string script = Script("300 shot here.png\n+10 down Q\n+10 up Q\n");
  Result r = Exec("--headless --script " + script, dir, "mkdir gone && cd gone && rmdir ../gone && ");
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(
      r.out.find(script + ": line 1: here.png names no file: it is relative, and the working folder cannot be found"),
      std::string::npos)
      << r.out;
  Result data = Exec("--headless --data-dir here", dir, "mkdir gone && cd gone && rmdir ../gone && ");
  EXPECT_EQ(data.status, 2) << data.out;
  EXPECT_NE(data.out.find("--data-dir here: the working folder cannot be found"), std::string::npos) << data.out;
}

// A standard output nobody reads any more (its pipe closed) fails the writes but not the game:
// the boxes it prints there come and the run ends as it would (here with the title's error box).
TEST_F(E2E, AStandardOutputWithoutAReaderDoesNotEndTheGame) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // no reader: every write to the pipe raises SIGPIPE
  const std::string program = std::string(MW_DATA_DIR) + "/mosswarden";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::execl(program.c_str(), program.c_str(), "--headless", "--data-dir", dir.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);  // an empty data folder: the map's box, then the title's, which ends it
}

}  // namespace

namespace {

// SDL_mixer and FluidSynth are loaded only when the game opens an audio output: a run with
// --mute (or the headless backend's silent device) loads neither; one on SDL's dummy driver
// loads both (the tune plays through the synth); SDL_image and SDL_ttf no run loads. The dynamic
// loader's own log says which.
TEST_F(E2E, TheMixerAndTheSynthAreLoadedOnlyForAudio) {
  const std::string script = Script("6 close\n");
  const struct {
    const char* before;
    const char* args;
    bool loaded;
  } cases[] = {
      {"unset SDL_AUDIODRIVER && ", "--mute", false},
      {"export SDL_AUDIODRIVER=dummy && ", "--mute", false},
      {"unset SDL_AUDIODRIVER && ", "", false},
      {"export SDL_AUDIODRIVER=dummy && ", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + c.args);
    const Result r = Exec(std::string("--headless --seed 1 --script ") + script + " " + c.args, dir,
                          std::string(c.before) + "export LD_DEBUG=files && ");
    EXPECT_EQ(r.status, 0) << r.out;
    const bool mixer = r.out.find("file=libSDL2_mixer-2.0.so.0") != std::string::npos;
    const bool synth = r.out.find("file=libfluidsynth.so.3") != std::string::npos;
    EXPECT_EQ(mixer, c.loaded);
    EXPECT_EQ(synth, c.loaded);
    // Its PNG files go through libpng and its text comes from the compiled-in atlas: never loaded.
    EXPECT_EQ(r.out.find("file=libSDL2_image-2.0.so.0"), std::string::npos);
    EXPECT_EQ(r.out.find("file=libSDL2_ttf-2.0.so.0"), std::string::npos);
  }
}

}  // namespace
