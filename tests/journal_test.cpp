// The journal: what the writer records reads back in the same order at the replay's cursor, its
// size stays small, the reader refuses what is not a whole journal and says where, the kept
// journals are three, and the pause while the player is away.
#include "platform/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/pause.h"
#include "platform/headless/headless.h"
#include "test_support.h"

namespace fs = std::filesystem;
using plat::Journal;
using plat::JournalCursor;
using plat::JournalRecord;
using plat::JournalWriter;

namespace {

// One thing the run did, as a test writes it and expects it back: 'T' a tick read (value), 'P' the
// end of a pump, 'D'/'U' key down/up (key), 'M' a mouse release (x), 'C' a close (reason), 'N' the
// tune's end (code), 'F' a frame's end (checksum), 'O' a focus change (value: kind).
struct Step {
  char what;
  uint32_t value = 0;
};

plat::JournalHeader Header() {
  return {"1.2.3", 42, {{"DemoMap.map", true, 1234, 0xDEADBEEF}, {"Gone.bmp", false, 0, 0}}};
}

std::string Write(const std::vector<Step>& steps, int status = 0) {
  JournalWriter w;
  w.OpenInMemory(Header());
  for (const Step& s : steps) {
    switch (s.what) {
      case 'T': w.Tick(s.value); break;
      case 'P': w.Pump(); break;
      case 'D': w.Key(true, static_cast<int16_t>(s.value), 1); break;
      case 'U': w.Key(false, static_cast<int16_t>(s.value), 0); break;
      case 'M': w.MouseUp(1, 2, static_cast<float>(s.value) + 0.25f, -3.5f); break;
      case 'C': w.Close(static_cast<int16_t>(s.value)); break;
      case 'N': w.MusicDone(static_cast<int16_t>(s.value)); break;
      case 'F': w.Frame(s.value); break;
      case 'O': w.Focus(static_cast<plat::FocusKind>(s.value), 77); break;
    }
  }
  w.Finish(status);
  return w.Bytes();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
  int status = -1;
  std::string out;
};

// Runs the program with `args` in `cwd`, stdout and stderr together.
Result Exec(const std::string& args, const fs::path& cwd) {
  const std::string cmd =
      "cd '" + cwd.string() + "' && '" + std::string(MW_DATA_DIR) + "/mosswarden' " + args + " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

const fs::path kJournals = fs::path(MW_SOURCE_DIR) / "tests" / "journals";

// Walks the cursor as the replayed game would and checks each step comes back as written.
void ExpectSteps(const Journal& j, const std::vector<Step>& steps) {
  JournalCursor c(j);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " '" + steps[i].what + "'");
    const Step& s = steps[i];
    if (s.what == 'T') {
      uint32_t t = 0;
      ASSERT_TRUE(c.TakeTick(t)) << c.Next();
      EXPECT_EQ(t, s.value);
    } else if (s.what == 'F') {
      uint32_t sum = 0;
      ASSERT_TRUE(c.TakeFrame(sum)) << c.Next();
      EXPECT_EQ(sum, s.value);
    } else {
      bool end = false;
      JournalRecord r{};
      ASSERT_TRUE(c.TakePumpItem(end, r)) << c.Next();
      ASSERT_EQ(end, s.what == 'P');
      if (s.what == 'D' || s.what == 'U') {
        EXPECT_EQ(r.kind, s.what == 'D' ? JournalRecord::KeyDown : JournalRecord::KeyUp);
        EXPECT_EQ(r.key, static_cast<int16_t>(s.value));
        EXPECT_EQ(r.shift, s.what == 'D' ? 1 : 0);
      } else if (s.what == 'M') {
        EXPECT_EQ(r.kind, JournalRecord::MouseUp);
        EXPECT_EQ(r.x, static_cast<float>(s.value) + 0.25f);
        EXPECT_EQ(r.y, -3.5f);
        EXPECT_EQ(r.button, 1);
        EXPECT_EQ(r.shift, 2);
      } else if (s.what == 'C') {
        EXPECT_EQ(r.kind, JournalRecord::Close);
        EXPECT_EQ(r.reason, static_cast<int16_t>(s.value));
      } else if (s.what == 'N') {
        EXPECT_EQ(r.kind, JournalRecord::MusicDone);
        EXPECT_EQ(r.code, static_cast<int16_t>(s.value));
      } else if (s.what == 'O') {
        EXPECT_EQ(r.kind, JournalRecord::Focus);
        EXPECT_EQ(r.focus, s.value);
        EXPECT_EQ(r.pausedMs, 77u);
      }
    }
  }
  EXPECT_TRUE(c.AtEnd()) << "left: " << c.Next();
}

// A frame's 30 ms wait as the window makes it: a read and a pump each millisecond, some reads twice
// in one millisecond.
void AddWait(std::vector<Step>& steps, uint32_t& t) {
  for (int ms = 0; ms < 30; ++ms) {
    steps.push_back({'T', t += (ms % 7 == 3 ? 0 : 1)});
    steps.push_back({'P'});
  }
}

TEST(Journal, WhatIsWrittenComesBackInOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  std::vector<Step> frames;
  uint32_t t = 5;
  for (int f = 0; f < 40; ++f) {
    frames.push_back({'T', t});
    if (f % 9 == 4) frames.push_back({'D', 37}), frames.push_back({'P'});
    AddWait(frames, t);
    frames.push_back({'F', 0x9E3779B9u * static_cast<uint32_t>(f)});
  }
  std::vector<Step> title;  // the title waits on pumps alone
  for (int i = 0; i < 5000; ++i) title.push_back({'P'});
  title.push_back({'M', 410});
  title.push_back({'P'});
  const Case cases[] = {
      {"frames of play", frames},
      {"pumps without reads", title},
      {"large and wrapping steps", {{'T', 100}, {'T', 100}, {'T', 4000000000u}, {'P'}, {'T', 7}, {'T', 8}, {'P'}}},
      {"reads without pumps (the death spin's idle wait)", {{'T', 1}, {'T', 2}, {'T', 2}, {'T', 3}, {'T', 4}}},
      {"a handler that pumps inside a pump", {{'T', 1}, {'D', 73}, {'T', 1}, {'P'}, {'U', 73}, {'P'}, {'T', 2}, {'P'}}},
      {"everything from outside",
       {{'P'}, {'O', plat::kFocusGained}, {'P'}, {'N', 1}, {'U', 65}, {'P'}, {'O', plat::kFocusLost}, {'C', 3}}},
      {"a run longer than one record", std::vector<Step>(100, Step{'P'})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    std::string error;
    ASSERT_TRUE(plat::ReadJournal(Write(c.steps, 3), j, error)) << error;
    EXPECT_EQ(j.header.version, "1.2.3");
    EXPECT_EQ(j.header.seed, 42u);
    ASSERT_EQ(j.header.files.size(), 2u);
    EXPECT_EQ(j.header.files[0].size, 1234u);
    EXPECT_EQ(j.header.files[0].checksum, 0xDEADBEEFu);
    EXPECT_FALSE(j.header.files[1].present);
    ExpectSteps(j, c.steps);
    JournalCursor end(j);
    EXPECT_EQ(end.EndStatus(), 3);
    // Written out again, it holds the same.
    Journal again;
    ASSERT_TRUE(plat::ReadJournal(plat::JournalBytes(j), again, error)) << error;
    ExpectSteps(again, c.steps);
  }
}

TEST(Journal, CursorRefusesWhatTheRunDidNotDo) {
  Journal j;
  std::string error;
  ASSERT_TRUE(plat::ReadJournal(Write({{'T', 1}, {'P'}, {'F', 9}}), j, error)) << error;
  JournalCursor c(j);
  uint32_t v = 0;
  bool end = false;
  JournalRecord r{};
  EXPECT_FALSE(c.TakeFrame(v));
  EXPECT_EQ(c.Next(), "a tick read");
  EXPECT_FALSE(c.TakePumpItem(end, r)) << "the run read the clock first";
  ASSERT_TRUE(c.TakeTick(v));
  EXPECT_FALSE(c.TakeTick(v)) << "a pump came next in the run";
  EXPECT_EQ(c.Next(), "a pump");
  ASSERT_TRUE(c.TakePumpItem(end, r));
  EXPECT_TRUE(end);
  EXPECT_FALSE(c.TakeTick(v));
  ASSERT_TRUE(c.TakeFrame(v));
  EXPECT_EQ(v, 9u);
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(c.TakeTick(v)) << "nothing after the end";
}

// A minute of play at the game's 30 ms frames stays within 2 KB a second, keys and all.
TEST(Journal, AMinuteOfPlayIsSmall) {
  std::vector<Step> steps;
  uint32_t t = 0;
  for (int f = 0; f < 2000; ++f) {
    steps.push_back({'T', t});
    if (f % 10 == 0) steps.push_back({'D', 39}), steps.push_back({'U', 39}), steps.push_back({'P'});
    AddWait(steps, t);
    steps.push_back({'F', static_cast<uint32_t>(f) * 2654435761u});
  }
  const std::string bytes = Write(steps);
  EXPECT_LT(bytes.size(), 60u * 2048u / 2) << "well under the budget of 2 KB a second";
}

TEST(Journal, ReaderRefusesWhatIsNotAWholeJournalAndSaysWhere) {
  const std::string good = Write({{'T', 1}, {'P'}, {'D', 37}, {'F', 5}});
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  };
  std::string badRecord = good;
  badRecord.insert(badRecord.size() - 2, 1, static_cast<char>(0xC7));
  const Case cases[] = {
      {"empty", "", "not a Moss Warden journal"},
      {"another file", "GIF89a....", "not a Moss Warden journal"},
      {"cut in the header", good.substr(0, 9), "the header"},
      {"cut before its end", good.substr(0, good.size() - 2), "the journal is cut"},
      {"cut inside a record", good.substr(0, good.size() - 1), "the journal is cut inside a record"},
      {"a corrupt record", good.substr(0, good.size() - 2) + "\x93\x09" + good.substr(good.size() - 2),
       "a record is corrupt"},
      {"an unknown record", badRecord, "unknown record 199"},
      {"more after its end", good + "x", "there is more after the journal's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    j.header.version = "untouched";
    std::string error;
    EXPECT_FALSE(plat::ReadJournal(c.bytes, j, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(j.header.version, "untouched");
  }
  Journal j;
  std::string error;
  EXPECT_TRUE(plat::ReadJournal(good, j, error)) << error;
}

TEST(Journal, AJournalThatCannotBeWrittenWarnsOnceAndTheRunGoesOn) {
  JournalWriter w;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.Open("/nonexistent-folder/j.mwj", {}));
  for (int i = 0; i < 100; ++i) w.Tick(static_cast<uint32_t>(i)), w.Pump(), w.Frame(1);
  w.Finish(0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "mosswarden: the journal /nonexistent-folder/j.mwj cannot be written (No such file or directory); "
            "the game goes on without it\n");
  EXPECT_FALSE(w.IsOpen());
}

TEST(Journal, ThreeAreKeptTheOldestRemoved) {
  const fs::path dir = fs::temp_directory_path() / "mw_journal_keep";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* name :
       {"journal-20250101-000000-1.mwj", "journal-20250102-000000-1.mwj", "journal-20250103-000000-1.mwj", "notes.txt"})
    std::ofstream(dir / name) << "x";
  std::string error;
  const std::string path = plat::NewJournalPath(dir.string(), 3, error);
  ASSERT_FALSE(path.empty()) << error;
  EXPECT_EQ(fs::path(path).parent_path(), dir);
  EXPECT_FALSE(fs::exists(dir / "journal-20250101-000000-1.mwj"));
  EXPECT_TRUE(fs::exists(dir / "journal-20250102-000000-1.mwj"));
  EXPECT_TRUE(fs::exists(dir / "journal-20250103-000000-1.mwj"));
  EXPECT_TRUE(fs::exists(dir / "notes.txt")) << "only journals are removed";
  EXPECT_GT(fs::path(path).filename().string(), "journal-20250103") << "the new one sorts last";
  // A folder that cannot be made is said so.
  EXPECT_TRUE(plat::NewJournalPath((dir / "notes.txt" / "sub").string(), 3, error).empty());
  EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
  fs::remove_all(dir);
}

TEST(Journal, DataFilesAreDescribedBySizeAndChecksum) {
  const fs::path dir = fs::temp_directory_path() / "mw_journal_data";
  fs::remove_all(dir);
  fs::create_directories(dir / "Sounds");
  std::ofstream(dir / "a.map") << "abc";
  std::ofstream(dir / "Sounds" / "b.wav") << "";
  std::ofstream(dir / "Sounds" / "a.wav") << "x";
  const auto files = plat::DescribeDataFiles(dir.string(), {"a.map", "missing.bmp", "Sounds/"});
  ASSERT_EQ(files.size(), 4u);
  EXPECT_TRUE(files[0].present);
  EXPECT_EQ(files[0].size, 3u);
  EXPECT_EQ(files[0].checksum, 0x1A47E90Bu);  // FNV-1a of "abc"
  EXPECT_FALSE(files[1].present);
  EXPECT_EQ(files[2].name, "Sounds/a.wav");
  EXPECT_EQ(files[3].name, "Sounds/b.wav");
  EXPECT_EQ(files[3].size, 0u);
  fs::remove_all(dir);
}

TEST(AwayPause, StandsStillOnlyWhenTheFocusItHadIsGoneOrMinimised) {
  struct Case {
    const char* name;
    bool enabled;
    const char* changes;  // g gained, l lost, m minimised, r restored
    bool away;
  };
  const Case cases[] = {
      {"a window that never had the focus", true, "l", false},
      {"the focus it had lost", true, "gl", true},
      {"the focus back", true, "glg", false},
      {"minimised", true, "m", true},
      {"minimised and restored", true, "gmr", false},
      {"restored but the focus still elsewhere", true, "glmr", true},
      {"--no-pause", false, "glm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::AwayPause p(c.enabled);
    for (const char* k = c.changes; *k; ++k) {
      if (*k == 'g') p.FocusGained();
      if (*k == 'l') p.FocusLost();
      if (*k == 'm') p.Minimised();
      if (*k == 'r') p.Restored();
    }
    EXPECT_EQ(p.Away(), c.away);
  }
}

TEST(AwayPause, TheTickCountDoesNotCountTheTimeAway) {
  plat::AwayPause p(true);
  EXPECT_EQ(p.Ticks(1000), 1000u);
  p.Begin(1000);
  EXPECT_EQ(p.AwayFor(61000), 60000u);
  EXPECT_EQ(p.End(61000), 60000u);
  EXPECT_EQ(p.Ticks(61000), 1000u) << "play goes on from the tick it stood still at";
  EXPECT_EQ(p.Ticks(61030), 1030u);
  p.Begin(4294967000u);  // across the clock's wrap
  EXPECT_EQ(p.End(704), 1000u);
  EXPECT_EQ(p.Ticks(704), static_cast<uint32_t>(704u - 61000u));
}

}  // namespace

namespace {

struct Replay : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("mw_replay_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The golden journal `name` changed by `change`, written into the test's folder.
  std::string Changed(const char* name, void (*change)(Journal&)) {
    Journal j;
    std::string error;
    EXPECT_TRUE(plat::ReadJournal(Slurp(kJournals / name), j, error)) << error;
    change(j);
    const fs::path out = dir / name;
    std::ofstream(out, std::ios::binary) << plat::JournalBytes(j);
    return out.string();
  }
};

// Journals of real games played in the window (scripts/journal-check made the first): a walk, a
// fight and its drop collected, the inventory and help, then Q; and a walk, the inventory, help and
// the stats, then the hero standing on an eyeball to the death spin.
TEST_F(Replay, RealGamesReplayToTheirEnds) {
  struct Case {
    const char* journal;
    const char* endLine;
  };
  for (const Case& c :
       {Case{"fight.mwj", "Quit: Q was pressed\n"}, Case{"death-spin.mwj", "Game over: the hero's life ran out\n"}}) {
    SCOPED_TRACE(c.journal);
    const Result r = Exec("--replay '" + (kJournals / c.journal).string() + "' --headless", dir);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, c.endLine);
  }
}

TEST_F(Replay, AScriptTakesShotsAndStatesOfTheReplay) {
  std::ofstream(dir / "s.txt") << "5000 state mid.json\n5000 shot mid.png\n";
  const Result r = Exec("--replay '" + (kJournals / "death-spin.mwj").string() + "' --headless --script s.txt", dir);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string state = Slurp(dir / "mid.json");
  EXPECT_NE(state.find("\"GameMode\":"), std::string::npos) << state;
  EXPECT_EQ(state.find("\"FrameCount\":0,"), std::string::npos) << "play is under way at 5 s";
  EXPECT_TRUE(fs::exists(dir / "mid.png"));
}

// A replay that goes another way than its run stops at the first frame that differs, naming it.
TEST_F(Replay, TheFirstDifferenceStopsTheReplayAtItsFrame) {
  struct Case {
    const char* name;
    void (*change)(Journal&);
    const char* message;
  };
  const Case cases[] = {
      {"a frame's state",
       [](Journal& j) {
         int frames = 0;
         for (JournalRecord& r : j.records)
           if (r.kind == JournalRecord::Frame && ++frames == 10) r.checksum ^= 1;
       },
       "frame 10: the game's state at the frame's end differs from the run's"},
      {"a key the run did not press",
       [](Journal& j) {
         for (JournalRecord& r : j.records)
           if (r.kind == JournalRecord::KeyDown && r.key == 39) {
             r.key = 37;  // left, not right
             break;
           }
       },
       "the game's state at the frame's end differs from the run's"},
      {"a seed of another run", [](Journal& j) { j.header.seed ^= 0x5555; },
       "the game's state at the frame's end differs from the run's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = Exec("--replay '" + Changed("death-spin.mwj", c.change) + "' --headless", dir);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Replay stopped at frame"), std::string::npos) << r.out;
  }
}

TEST_F(Replay, AJournalItCannotUseIsRefusedWithStatusTwo) {
  const std::string golden = Slurp(kJournals / "fight.mwj");
  std::ofstream(dir / "cut.mwj", std::ios::binary) << golden.substr(0, golden.size() / 2);
  std::ofstream(dir / "text.mwj") << "hello\n";
  const std::string other = Changed("fight.mwj", [](Journal& j) { j.header.version = "0.0.1"; });
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"--replay cut.mwj --headless", "the journal is cut"},
      {"--replay text.mwj --headless", "not a Moss Warden journal"},
      {"--replay missing.mwj --headless", "cannot read journal missing.mwj"},
      {"--replay '" + other + "' --headless", "made by Moss Warden 0.0.1, and this is " MW_VERSION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Exec(c.args, dir);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

// Data files changed since the run are named; the replay stops where the change first shows.
TEST_F(Replay, OtherDataIsNamedAndStopsTheReplayWhereItShows) {
  for (const char* f : {"DemoMap.map", "MossWarden.tiles", "Title.bmp", "IncunE.mid"})
    fs::copy_file(fs::path(MW_DATA_DIR) / f, dir / f);
  fs::copy(fs::path(MW_DATA_DIR) / "Sounds", dir / "Sounds");
  std::string tiles = Slurp(dir / "MossWarden.tiles");
  const size_t at = tiles.find("NoGo");
  ASSERT_NE(at, std::string::npos);
  tiles.replace(at, 4, "Open");
  std::ofstream(dir / "MossWarden.tiles", std::ios::binary) << tiles;
  const Result r =
      Exec("--replay '" + (kJournals / "fight.mwj").string() + "' --headless --data-dir '" + dir.string() + "'", dir);
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("made with other data files (MossWarden.tiles has changed)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frame 1: the game's state at the frame's end differs"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A headless window whose every tick read is counted: the checksum must read none.
struct CountingWindow : plat::HeadlessPlatform {
  using HeadlessPlatform::HeadlessPlatform;
  int reads = 0;
  uint32_t GetTickCount() override {
    ++reads;
    return HeadlessPlatform::GetTickCount();
  }
};

// The frame's checksum follows the fields of the state dump, and reads no tick (the journal holds
// every read the game makes; one more would put the replay out of step).
TEST(StateChecksum, FollowsTheStateDumpsFieldsAndReadsNoTick) {
  BasicTestGame<CountingWindow> t;
  t.g.PeopleCount = 1;  // slots 1..PeopleCount are in the dump
  const uint64_t base = mw::StateChecksum(t.g);
  EXPECT_EQ(mw::StateChecksum(t.g), base) << "the same state, the same sum";
  struct Case {
    const char* field;
    void (*change)(mw::Game&);
  };
  const Case cases[] = {
      {"HP", [](mw::Game& g) { g.HP = static_cast<int16_t>(g.HP - 1); }},
      {"GuyX", [](mw::Game& g) { g.GuyX = static_cast<int16_t>(g.GuyX + 8); }},
      {"a key held", [](mw::Game& g) { g.RightPressed = -1; }},
      {"a person's PixelY", [](mw::Game& g) { g.People[1].PixelY += 1; }},
      {"a pickup's Life", [](mw::Game& g) { g.Pickups[50].Life += 1; }},
      {"the boomerang", [](mw::Game& g) { g.BoomDX += 1; }},
      {"FrameCount", [](mw::Game& g) { ++g.FrameCount; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    BasicTestGame<CountingWindow> other;
    other.g.PeopleCount = 1;
    ASSERT_EQ(mw::StateChecksum(other.g), base);
    c.change(other.g);
    EXPECT_NE(mw::StateChecksum(other.g), base);
  }
  const int before = t.plat.reads;
  mw::StateChecksum(t.g);
  EXPECT_EQ(t.plat.reads, before);
}

}  // namespace
