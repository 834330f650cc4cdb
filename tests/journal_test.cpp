// The journal: what the writer records reads back in the same order at the replay's cursor, its
// size stays small, the reader refuses what is not a whole journal and says where, the kept
// journals are three, and the pause while the player is away.
#include "platform/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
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

// plat::ReadJournal in the tests' form: the journal into `j`, or false with its reason in `error`.
bool ReadJournal(std::string bytes, plat::Journal& j, std::string& error) {
  plat::Result<plat::Journal> read = plat::ReadJournal(std::move(bytes));
  if (!read) return error = read.Why(), false;
  j = std::move(*read);
  return true;
}

// One thing the run did, as a test writes it and expects it back: 'T' a tick read (value), 'P' the
// end of a pump, 'D'/'U' key down/up (key), 'M' a mouse release (x), 'C' a close (reason), 'N' the
// tune's end (code), 'F' a frame's end (checksum), 'O' a focus change (value: kind).
struct Step {
  char what;
  // One number serves for each kind of step. Write narrows it to int16_t for keys, close reasons
  // and tune codes, and ExpectSteps narrows it the same way before comparing, so both sides agree.
  // A 'P' leaves it at 0.
  uint32_t value = 0;
};

// One file is present and one absent, so that the reader is tried on both kinds of entry. The
// present one's checksum uses the top bit, which a signed or shortened field would lose.
plat::JournalHeader Header() {
  return {"1.2.3", 42, {{"DemoMap.map", true, 1234, 0xDEADBEEF}, {"Gone.bmp", false, 0, 0}}};
}

// Records the steps through a JournalWriter held in memory and gives back the finished journal's
// bytes. The constants passed here (shift 1 for key down and 0 for key up, button 1 with shift 2,
// 77 ms of pause) are the ones ExpectSteps looks for, so change both together.
std::string Write(const std::vector<Step>& steps, int status = 0) {
  JournalWriter w;
  w.OpenInMemory(Header());
  for (const Step& s : steps) {
    switch (s.what) {
      case 'T': w.Tick(s.value); break;
      case 'P': w.Pump(); break;
      case 'D': w.Key(true, static_cast<int16_t>(s.value), 1); break;
      case 'U': w.Key(false, static_cast<int16_t>(s.value), 0); break;
      // The quarter and the half are exact in a float, so the reader's value can be compared for
      // equality: 410 is written as x = 410.25 and must come back as just that.
      case 'M': w.MouseUp(1, 2, static_cast<float>(s.value) + 0.25f, -3.5f); break;
      case 'C': w.Close(static_cast<int16_t>(s.value)); break;
      case 'N': w.MusicDone(static_cast<int16_t>(s.value)); break;
      case 'F': w.Frame(s.value); break;
      case 'O': w.Focus(static_cast<plat::FocusKind>(s.value), 77); break;
    }
  }
  // The end record goes in before the bytes are taken; without it the reader would refuse the
  // journal as cut.
  w.Finish(status);
  return w.Bytes();
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, so
// callers find out from their own checks on the contents.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Result {
  // Stays -1 when the program could not be started or did not exit by itself, which no real exit
  // status (0 to 255) can be mistaken for.
  int status = -1;
  std::string out;
};

// Runs the program with `args` in `cwd`, stdout and stderr together.
Result Exec(const std::string& args, const fs::path& cwd) {
  // `args` goes to the shell as it stands, so callers put quotes round the paths in it. The
  // program runs only if the cd worked, and relative names in `args`, such as cut.mwj, are then
  // found in `cwd`.
  const std::string cmd =
      "cd '" + cwd.string() + "' && '" + std::string(MW_DATA_DIR) + "/mosswarden' " + args + " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The pipe has been read to its end by now, so the program was not left blocked on a full pipe;
  // pclose then waits for it and gives the wait status, not the exit status.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

const fs::path kJournals = fs::path(MW_SOURCE_DIR) / "tests" / "journals";

// Walks the cursor as the replayed game would and checks each step comes back as written.
void ExpectSteps(const Journal& j, const std::vector<Step>& steps) {
  // The ASSERTs below leave only this function: after a failed step the calling test still goes on
  // with its next check.
  JournalCursor c(j);
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i) + " '" + steps[i].what + "'");
    const Step& s = steps[i];
    // Ticks and frames have a Take call of their own. The other kinds come through TakePumpItem,
    // which gives either the pump's end ('P') or one event that the pump delivered.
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
      // Has to hold before `r` is looked at, as the fields of `r` are checked only for an event
      // and not for a pump's end.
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
  // A journal with extra records after the expected ones would pass each step above; this catches
  // it.
  EXPECT_TRUE(c.AtEnd()) << "left: " << c.Next();
}

// A frame's 30 ms wait as the window makes it: a read and a pump each millisecond, some reads twice
// in one millisecond.
void AddWait(std::vector<Step>& steps, uint32_t& t) {
  // The tick stands still at ms 3, 10, 17 and 24, so one wait adds 60 steps and moves `t` on by
  // 26. `t` is the caller's, so the next frame goes on from where this wait left it.
  for (int ms = 0; ms < 30; ++ms) {
    steps.push_back({'T', t += (ms % 7 == 3 ? 0 : 1)});
    steps.push_back({'P'});
  }
}

// `n` tick reads `delta` ms apart, each followed by an empty pump when `pumps`: runs of more than
// one record.
std::vector<Step> Ticks(int n, uint32_t delta, bool pumps) {
  std::vector<Step> steps;
  uint32_t t = 1000;
  for (int i = 0; i < n; ++i) {
    steps.push_back({'T', t += delta});
    if (pumps) steps.push_back({'P'});
  }
  return steps;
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
      {"more than 32 equal tick steps, each with its pump", Ticks(100, 1, true)},
      {"more than 32 equal tick steps without pumps", Ticks(70, 0, false)},
      {"more than 32 reads 1 ms apart without pumps", Ticks(33, 1, false)},
      {"negative numbers",
       {{'D', static_cast<uint32_t>(-1)},
        {'P'},
        {'U', static_cast<uint32_t>(-32768)},
        {'D', 32767},
        {'C', static_cast<uint32_t>(-2)},
        {'N', static_cast<uint32_t>(-300)},
        {'P'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Journal j;
    std::string error;
    ASSERT_TRUE(ReadJournal(Write(c.steps, 3), j, error)) << error;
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
    ASSERT_TRUE(ReadJournal(plat::JournalBytes(j.header, plat::JournalRecords(j)), again, error)) << error;
    ExpectSteps(again, c.steps);
    EXPECT_EQ(JournalCursor(again).EndStatus(), 3);
  }
}

// The run's exit status through the signed encoding, at both ends of its range.
TEST(Journal, TheEndStatusKeepsItsSign) {
  for (int status : {0, 1, -1, 4, -32768, 32767}) {
    SCOPED_TRACE(status);
    Journal j;
    std::string error;
    ASSERT_TRUE(ReadJournal(Write({{'T', 1}, {'P'}}, status), j, error)) << error;
    EXPECT_EQ(JournalCursor(j).EndStatus(), status);
    EXPECT_EQ(j.endStatus, status);
  }
}

TEST(Journal, CursorRefusesWhatTheRunDidNotDo) {
  Journal j;
  std::string error;
  ASSERT_TRUE(ReadJournal(Write({{'T', 1}, {'P'}, {'F', 9}}), j, error)) << error;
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
  // 2000 frames of 30 ms make the 60 seconds. They come to 124600 steps, 62 a frame and 3 more in
  // each tenth frame, so even one byte a step would be twice the limit below: the writer has to
  // pack the repeating reads and pumps together.
  for (int f = 0; f < 2000; ++f) {
    steps.push_back({'T', t});
    if (f % 10 == 0) steps.push_back({'D', 39}), steps.push_back({'U', 39}), steps.push_back({'P'});
    AddWait(steps, t);
    // An odd multiplier gives each frame a different checksum, so the size measured here owes
    // nothing to repeated sums.
    steps.push_back({'F', static_cast<uint32_t>(f) * 2654435761u});
  }
  const std::string bytes = Write(steps);
  // The limit is 61440 bytes, half of what 2 KB a second allows for a minute.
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
      {"cut inside its data files", good.substr(0, 20), "the header's data file 1 is cut"},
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
    EXPECT_FALSE(ReadJournal(c.bytes, j, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(j.header.version, "untouched");
  }
  Journal j;
  std::string error;
  EXPECT_TRUE(ReadJournal(good, j, error)) << error;
}

// A journal without its end (a run killed or crashed) reads up to its last whole record, wherever
// it was cut: every prefix past the header walks as the same steps up to the cut.
TEST(Journal, ACutJournalReadsToItsLastWholeRecord) {
  std::vector<Step> steps;
  uint32_t t = 0;
  for (int f = 0; f < 6; ++f) {
    steps.push_back({'T', t += 300});  // a read 300 ms on: a record of its own, with a number
    steps.push_back({'D', static_cast<uint32_t>(-7 - f)}), steps.push_back({'P'});
    steps.push_back({'M', 40}), steps.push_back({'P'});
    AddWait(steps, t);
    steps.push_back({'F', 0x01020304u * static_cast<uint32_t>(f + 1)});
  }
  const std::string whole = Write(steps);
  Journal full;
  std::string error;
  ASSERT_TRUE(ReadJournal(whole, full, error)) << error;
  EXPECT_FALSE(full.cut);
  EXPECT_EQ(full.frames, 6u);
  const std::vector<JournalRecord> records = plat::JournalRecords(full);
  auto same = [](const JournalRecord& x, const JournalRecord& y) {
    return x.kind == y.kind && x.count == y.count && x.delta == y.delta && x.pumps == y.pumps && x.key == y.key &&
           x.shift == y.shift && x.x == y.x && x.checksum == y.checksum;
  };
  size_t before = 0;  // records whole in the prefix one byte shorter
  for (size_t n = full.recordsAt; n < whole.size(); ++n) {
    SCOPED_TRACE("cut after " + std::to_string(n) + " bytes");
    Journal j;
    ASSERT_TRUE(ReadJournal(whole.substr(0, n), j, error)) << error;
    EXPECT_TRUE(j.cut);
    EXPECT_LE(j.recordsEnd, n);
    // The cut journal's records are the whole one's first records, one more at most for each byte.
    const std::vector<JournalRecord> got = plat::JournalRecords(j);
    ASSERT_LT(got.size(), records.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], records[i])) << "record " << i;
    EXPECT_GE(got.size(), before);
    EXPECT_LE(got.size(), before + 1);
    before = got.size();
    uint64_t frames = 0;
    for (const JournalRecord& r : got) frames += r.kind == JournalRecord::Frame;
    EXPECT_EQ(j.frames, frames);
    // A replay's cursor walks it to the cut, not to an end.
    JournalCursor c(j);
    for (;;) {
      uint32_t v = 0;
      bool pumpEnd = false;
      JournalRecord r{};
      if (!c.TakeTick(v) && !c.TakeFrame(v) && !c.TakePumpItem(pumpEnd, r)) break;
    }
    EXPECT_TRUE(c.AtCut()) << c.Next();
    EXPECT_FALSE(c.AtEnd());
    EXPECT_EQ(c.Frames(), frames);
    EXPECT_EQ(c.Next(), "the journal's cut");
  }
  EXPECT_EQ(before, records.size() - 1) << "cut inside its end, every other record is whole";
}

TEST(Journal, AJournalThatCannotBeWrittenWarnsOnceAndTheRunGoesOn) {
  JournalWriter w;
  // Capturing starts before Open and ends after Finish, so the text compared below holds whatever
  // the 300 records and the end printed too.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w.Open("/nonexistent-folder/j.mwj", {}));
  for (int i = 0; i < 100; ++i) w.Tick(static_cast<uint32_t>(i)), w.Pump(), w.Frame(1);
  w.Finish(0);
  const std::string err = testing::internal::GetCapturedStderr();
  // Compared whole and not searched, so a second warning from a later Tick, Pump, Frame or Finish
  // would fail here.
  EXPECT_EQ(err,
            "mosswarden: the journal /nonexistent-folder/j.mwj cannot be written (No such file or directory); "
            "the game goes on without it\n");
  EXPECT_FALSE(w.IsOpen());
}

// A folder of the test's own, removed at its end.
struct TestFolder {
  fs::path path;
  explicit TestFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("mw_journal_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TestFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Runs `body` in a child process (no core files) and gives its wait status.
template <typename F>
int InChild(F&& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Kept journals: the oldest by modification time go (never by name), never one a running game
// writes (its lock held; it counts among the kept), and never one that holds nothing is kept.
TEST(Journal, TheOldestByTimeArePrunedNeverOneInUseNorAnEmptyOneKept) {
  struct File {
    const char* name;
    int ageSeconds;
    char content;  // 'j' a journal, 'e' empty, 'h' its header cut, 'x' not a journal
    bool locked;
  };
  struct Case {
    const char* name;
    std::vector<File> files;
    std::vector<const char*> left;  // every file left, with the new one's name apart
  };
  const Case cases[] = {
      {"names of a clock set far ahead once",
       {{"journal-29990101-000000-1.mwj", 5000, 'j', false},
        {"journal-29990102-000000-1.mwj", 4000, 'j', false},
        {"journal-20250101-000000-2.mwj", 100, 'j', false},
        {"journal-20250101-000000-3.mwj", 200, 'j', false},
        {"journal-20250101-000000-4.mwj", 300, 'j', false},
        {"notes.txt", 9000, 'x', false}},
       {"journal-20250101-000000-2.mwj", "journal-20250101-000000-3.mwj", "notes.txt"}},
      {"empty journals of a full disk",
       {{"journal-20250101-000000-5.mwj", 10, 'e', false},
        {"journal-20250101-000000-6.mwj", 20, 'h', false},
        {"journal-20250101-000000-7.mwj", 300, 'j', false},
        {"journal-20250101-000000-8.mwj", 400, 'j', false},
        {"journal-20250101-000000-9.mwj", 500, 'j', false}},
       {"journal-20250101-000000-7.mwj", "journal-20250101-000000-8.mwj"}},
      {"a game still writing its journal",
       {{"journal-20250101-000000-10.mwj", 9000, 'j', true},
        {"journal-20250101-000000-11.mwj", 100, 'j', false},
        {"journal-20250101-000000-12.mwj", 200, 'j', false}},
       {"journal-20250101-000000-10.mwj", "journal-20250101-000000-11.mwj"}},
      {"a game starting, its journal not yet written",
       {{"journal-20250101-000000-13.mwj", 30, 'e', true},
        {"journal-20250101-000000-14.mwj", 100, 'j', false},
        {"journal-20250101-000000-15.mwj", 200, 'j', false}},
       {"journal-20250101-000000-13.mwj", "journal-20250101-000000-14.mwj"}},
  };
  const std::string journal = Write({{'T', 1}, {'P'}, {'F', 5}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir("keep");
    std::vector<int> locks;
    const auto now = std::chrono::system_clock::now();
    for (const File& f : c.files) {
      const fs::path p = dir.path / f.name;
      std::ofstream out(p, std::ios::binary);
      if (f.content == 'j') out << journal;
      if (f.content == 'h') out << journal.substr(0, 9);
      if (f.content == 'x') out << "notes";
      out.close();
      const auto when = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            (now - std::chrono::seconds(f.ageSeconds)).time_since_epoch())
                            .count();
      const timespec times[2] = {{when / 1000000000, when % 1000000000}, {when / 1000000000, when % 1000000000}};
      ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
      if (f.locked) {
        const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        locks.push_back(fd);
      }
    }
    const plat::Result<std::string> made = plat::NewJournalPath(dir.path.string(), 3);
    for (int fd : locks) ::close(fd);
    ASSERT_TRUE(made) << made.Why();
    const std::string path = *made;
    EXPECT_EQ(fs::path(path).parent_path(), dir.path);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected(c.left.begin(), c.left.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
  }
  // A folder that cannot be made is said so.
  TestFolder dir("keep_file");
  std::ofstream(dir.path / "notes.txt") << "x";
  const plat::Result<std::string> made = plat::NewJournalPath((dir.path / "notes.txt" / "sub").string(), 3);
  EXPECT_FALSE(made);
  EXPECT_NE(made.Why().find("cannot make"), std::string::npos) << made.Why();
}

// The writer holds its journal's lock while it writes, and lets it go at its end.
TEST(JournalWriter, HoldsItsJournalsLockWhileItWrites) {
  TestFolder dir("lock");
  const std::string path = (dir.path / "j.mwj").string();
  auto locked = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
  };
  JournalWriter w;
  ASSERT_TRUE(w.Open(path, Header()));
  EXPECT_TRUE(locked());
  w.Finish(0);
  EXPECT_FALSE(locked());
}

// A disk too full for even the header: one warning, and no empty journal left to be kept.
TEST(JournalWriter, AFullDiskLeavesNoEmptyJournal) {
  TestFolder dir("full");
  const std::string path = (dir.path / "j.mwj").string();
  const int status = InChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit none{0, 0};  // every write past byte 0 fails, as on a full disk
    ::setrlimit(RLIMIT_FSIZE, &none);
    JournalWriter w;
    std::fclose(stderr);
    ::_exit(w.Open(path, Header()) ? 1 : 0);
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(fs::exists(path));
}

// A run killed from outside (SIGKILL: no handler runs) loses only what was gathered since the last
// write, which is at most half a second old.
TEST(JournalWriter, AKilledRunLosesAboutHalfASecondAtMost) {
  TestFolder dir("killed");
  const std::string path = (dir.path / "j.mwj").string();
  void* shared =
      ::mmap(nullptr, sizeof(std::atomic<uint32_t>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* played = new (shared) std::atomic<uint32_t>(0);  // the last tick the child's game read
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    JournalWriter w;
    if (!w.Open(path, Header())) ::_exit(3);
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t frame = 1;; ++frame) {  // the game's frames: a read and a pump each millisecond
      for (int ms = 0; ms < 30; ++ms) {
        const auto t = static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        w.Tick(t);
        w.Pump();
        played->store(t);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      w.Frame(frame);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  const uint32_t last = played->load();
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::munmap(shared, sizeof(std::atomic<uint32_t>));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  Journal j;
  std::string error;
  ASSERT_TRUE(ReadJournal(Slurp(path), j, error)) << error;
  EXPECT_TRUE(j.cut);
  JournalCursor c(j);
  for (;;) {
    uint32_t v = 0;
    bool end = false;
    JournalRecord r{};
    if (!c.TakeTick(v) && !c.TakeFrame(v) && !c.TakePumpItem(end, r)) break;
  }
  EXPECT_TRUE(c.AtCut());
  EXPECT_GT(last, 1000u);
  EXPECT_GE(c.LastTick() + 1000, last) << "the journal holds play up to " << c.LastTick() << " ms of " << last;
}

// A crash writes what was gathered from its signal handler; the signal then goes on (the process
// still dies of it).
TEST(JournalWriter, ACrashWritesWhatWasGathered) {
  struct Case {
    const char* name;
    void (*crash)();
  };
  const Case cases[] = {
      {"abort", [] { std::abort(); }},
      {"a fault",
       [] {  // a write to a page that may not be written (not null: the sanitizer would stop at that first)
         void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       }},
      {"SIGQUIT from outside",
       [] {
         ::kill(::getpid(), SIGQUIT);
         for (;;) ::pause();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder dir("crash");
    const std::string path = (dir.path / "j.mwj").string();
    const int status = InChild([&] {
      JournalWriter w;
      w.flushEveryMs = 3600000;  // nothing is written before the crash but the header
      if (!w.Open(path, Header())) ::_exit(3);
      for (uint32_t f = 1; f <= 3; ++f) {
        w.Tick(f * 30);
        w.Key(true, static_cast<int16_t>(-static_cast<int>(f)), 0);
        w.Pump();
        w.Frame(f);
      }
      c.crash();
    });
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the crash went on to end the process";
    Journal j;
    std::string error;
    ASSERT_TRUE(ReadJournal(Slurp(path), j, error)) << error;
    EXPECT_TRUE(j.cut);
    EXPECT_EQ(j.frames, 3u);
  }
}

// The data files are opened as the game's readers open theirs and read up to a cap: a FIFO or a
// folder is not waited on but described as absent, a huge file by its size alone.
TEST(Journal, DataFilesAreDescribedBySizeAndChecksum) {
  TestFolder dir("data");
  fs::create_directories(dir.path / "Sounds");
  fs::create_directories(dir.path / "folder.bmp");
  std::ofstream(dir.path / "a.map") << "abc";
  std::ofstream(dir.path / "Sounds" / "b.wav") << "";
  ASSERT_EQ(::mkfifo((dir.path / "tune.mid").c_str(), 0600), 0);
  const uint64_t huge = uint64_t{30} << 30;  // 30 GiB, sparse
  std::ofstream(dir.path / "Title.bmp") << "";
  fs::resize_file(dir.path / "Title.bmp", huge);
  const std::vector<std::string> names = {"a.map",    "missing.bmp", "Sounds/b.wav",
                                          "tune.mid", "folder.bmp",  "Title.bmp"};
  // In a child with an alarm, so that an open that waits fails the test instead of hanging it.
  const fs::path result = dir.path / "result.txt";
  const auto start = std::chrono::steady_clock::now();
  const int status = InChild([&] {
    ::alarm(20);
    std::ofstream out(result);
    for (const plat::JournalFile& f : plat::DescribeDataFiles(dir.path.string(), names))
      out << f.name << " " << f.present << " " << f.size << " " << f.checksum << "\n";
  });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the description did not finish: " << status;
  EXPECT_LT(seconds, 5.0) << "a huge file is not read";
  EXPECT_EQ(Slurp(result),
            "a.map 1 3 440920331\n"  // FNV-1a of "abc"
            "missing.bmp 0 0 0\n"
            "Sounds/b.wav 1 0 2166136261\n"
            "tune.mid 0 0 0\n"
            "folder.bmp 0 0 0\n"
            "Title.bmp 1 " +
                std::to_string(huge) + " 0\n");
}

TEST(AwayPause, StandsStillOnlyWhenTheFocusItHadIsGoneOrMinimised) {
  struct Case {
    const char* name;
    bool enabled;
    const char* changes;  // g gained, l lost, m minimised, r restored
    bool away;
  };
  // "l" alone is not away, so a window that starts without the focus still plays. In "glmr"
  // restoring undoes only the minimising: the focus was had and lost and has not come back, so the
  // game still stands still.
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
    // A new one for each case, since it remembers whether the focus was ever had.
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
  // Asking how long it has been does not end the pause; End just after gives the same 60000.
  EXPECT_EQ(p.AwayFor(61000), 60000u);
  EXPECT_EQ(p.End(61000), 60000u);
  EXPECT_EQ(p.Ticks(61000), 1000u) << "play goes on from the tick it stood still at";
  EXPECT_EQ(p.Ticks(61030), 1030u);
  // From 4294967000 there are 296 ms to the wrap and 704 after it, 1000 in all. The time away now
  // adds up to 61000, and 704 - 61000 wraps to 4294907000, the very tick the game stood at when
  // this pause began.
  p.Begin(4294967000u);  // across the clock's wrap
  EXPECT_EQ(p.End(704), 1000u);
  EXPECT_EQ(p.Ticks(704), static_cast<uint32_t>(704u - 61000u));
}

}  // namespace

namespace {

// A journal's header and every record, to be changed and written again.
struct Records {
  plat::JournalHeader header;
  std::vector<JournalRecord> records;
};

struct Replay : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("mw_replay_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // The golden journal `name` changed by `change`, written into the test's folder.
  std::string Changed(const char* name, void (*change)(Records&)) {
    Journal j;
    std::string error;
    EXPECT_TRUE(ReadJournal(Slurp(kJournals / name), j, error)) << error;
    Records r{j.header, plat::JournalRecords(j)};
    change(r);
    const fs::path out = dir / name;
    std::ofstream(out, std::ios::binary) << plat::JournalBytes(r.header, r.records);
    return out.string();
  }
  // A copy of the game's data files in the test's folder.
  fs::path CopyData() {
    const fs::path data = dir / "data";
    fs::create_directories(data);
    for (const char* f : {"DemoMap.map", "MossWarden.tiles", "Title.bmp", "IncunE.mid"})
      fs::copy_file(fs::path(MW_DATA_DIR) / f, data / f);
    fs::copy(fs::path(MW_DATA_DIR) / "Sounds", data / "Sounds");
    return data;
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
    // The whole output, stderr included, must be this one line, so a warning or a replay that ran
    // differently fails here too.
    EXPECT_EQ(r.out, c.endLine);
  }
}

TEST_F(Replay, AScriptTakesShotsAndStatesOfTheReplay) {
  std::ofstream(dir / "s.txt") << "5000 state mid.json\n5000 shot mid.png\n";
  const Result r = Exec("--replay '" + (kJournals / "death-spin.mwj").string() + "' --headless --script s.txt", dir);
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string state = Slurp(dir / "mid.json");
  // Also guards the next check, which looks for something absent and would pass on an empty or
  // missing file.
  EXPECT_NE(state.find("\"GameMode\":"), std::string::npos) << state;
  EXPECT_EQ(state.find("\"FrameCount\":0,"), std::string::npos) << "play is under way at 5 s";
  EXPECT_TRUE(fs::exists(dir / "mid.png"));
}

// A replay that goes another way than its run stops at the first frame that differs, naming it.
TEST_F(Replay, TheFirstDifferenceStopsTheReplayAtItsFrame) {
  struct Case {
    const char* name;
    void (*change)(Records&);
    const char* message;
  };
  const Case cases[] = {
      {"a frame's state",
       [](Records& j) {
         int frames = 0;
         for (JournalRecord& r : j.records)
           if (r.kind == JournalRecord::Frame && ++frames == 10) r.checksum ^= 1;
       },
       "frame 10: the game's state at the frame's end differs from the run's"},
      {"a key the run did not press",
       [](Records& j) {
         for (JournalRecord& r : j.records)
           if (r.kind == JournalRecord::KeyDown && r.key == 39) {
             r.key = 37;  // left, not right
             break;
           }
       },
       "the game's state at the frame's end differs from the run's"},
      {"a seed of another run", [](Records& j) { j.header.seed ^= 0x5555; },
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
  std::ofstream(dir / "cut.mwj", std::ios::binary) << golden.substr(0, 12);
  std::ofstream(dir / "text.mwj") << "hello\n";
  std::string corrupt = golden;
  corrupt[corrupt.size() - 2] = static_cast<char>(0xC7);  // the end's place: no record begins so
  std::ofstream(dir / "corrupt.mwj", std::ios::binary) << corrupt;
  const std::string other = Changed("fight.mwj", [](Records& j) { j.header.version = "0.0.1"; });
  struct Case {
    std::string args;
    const char* message;
  };
  const Case cases[] = {
      {"--replay cut.mwj --headless", "the header's data file 1 is cut or corrupt"},
      {"--replay corrupt.mwj --headless", "unknown record 199"},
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

// Data files changed since the run are named; the replay stops where the change first shows, and
// ends with status 4 even when every frame matched. Only the files the game reads are described,
// each through the readers' own open: a FIFO or a huge file does not stop the start.
TEST_F(Replay, OtherDataIsNamedAndEndsTheReplayWithStatusFour) {
  struct Case {
    const char* name;
    void (*change)(const fs::path& data);
    int status;
    std::vector<const char*> messages;  // none: the replay says nothing of its data
  };
  const Case cases[] = {
      {"a tile the map uses made open",
       [](const fs::path& data) {
         std::string tiles = Slurp(data / "MossWarden.tiles");
         const size_t at = tiles.find("NoGo");
         ASSERT_NE(at, std::string::npos);
         tiles.replace(at, 4, "Open");
         std::ofstream(data / "MossWarden.tiles", std::ios::binary) << tiles;
       },
       4,
       {"made with other data files (MossWarden.tiles has changed)",
        "frame 1: the game's state at the frame's end differs"}},
      {"a sound's sample that no frame sees",
       [](const fs::path& data) {
         std::string wav = Slurp(data / "Sounds" / "Ding2.wav");
         ASSERT_GT(wav.size(), 1000u);
         wav[1000] ^= 1;
         std::ofstream(data / "Sounds" / "Ding2.wav", std::ios::binary) << wav;
       },
       4,
       {"made with other data files (Sounds/Ding2.wav has changed)",
        "every frame matched, but the data files differ from the run's"}},
      {"a file the game does not read",
       [](const fs::path& data) {
         std::ofstream(data / "Sounds" / "Unused.wav") << "RIFF";
         ASSERT_EQ(::mkfifo((data / "Sounds" / "Pipe.wav").c_str(), 0600), 0);
       },
       0,
       {}},
      {"a FIFO as the tune",
       [](const fs::path& data) {
         fs::remove(data / "IncunE.mid");
         ASSERT_EQ(::mkfifo((data / "IncunE.mid").c_str(), 0600), 0);
       },
       4,
       {"made with other data files (IncunE.mid is missing now)"}},
      {"a huge sparse title",
       [](const fs::path& data) { fs::resize_file(data / "Title.bmp", uint64_t{30} << 30); },
       4,
       {"made with other data files (Title.bmp has changed)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = CopyData();
    c.change(data);
    const auto start = std::chrono::steady_clock::now();
    const Result r = Exec(
        "--replay '" + (kJournals / "fight.mwj").string() + "' --headless --data-dir '" + data.string() + "'", dir);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const char* m : c.messages) EXPECT_NE(r.out.find(m), std::string::npos) << m << "\n" << r.out;
    if (c.messages.empty()) {
      EXPECT_EQ(r.out, "Quit: Q was pressed\n");
    }
    fs::remove_all(data);
  }
}

// A journal without its end (its run was killed or crashed) replays as far as it goes and stops
// there with status 5, naming the last frame it holds.
TEST_F(Replay, ACutJournalReplaysToItsCutAndEndsWithStatusFive) {
  const std::string golden = Slurp(kJournals / "death-spin.mwj");
  Journal whole;
  std::string error;
  ASSERT_TRUE(ReadJournal(golden, whole, error)) << error;
  for (size_t cut : {whole.recordsAt, whole.recordsAt + 1, golden.size() / 3, golden.size() / 2 + 1, golden.size() - 2,
                     golden.size() - 1}) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    const std::string bytes = golden.substr(0, cut);
    Journal j;
    ASSERT_TRUE(ReadJournal(bytes, j, error)) << error;
    std::ofstream(dir / "cut.mwj", std::ios::binary) << bytes;
    const Result r = Exec("--replay cut.mwj --headless", dir);
    const std::string where = j.frames == 0 ? "before its first frame" : "after frame " + std::to_string(j.frames);
    if (cut >= golden.size() - 2) {
      // Cut inside its end: the game comes to its end by itself, where the journal stops.
      EXPECT_EQ(r.status, 5) << r.out;
      EXPECT_NE(r.out.find("the journal ends " + where), std::string::npos) << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("it has no end (its run was killed or crashed); replaying its " + std::to_string(j.frames) +
                         " frames"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("the journal ends " + where +
                         ", where its run was killed or crashed; every frame to there "
                         "matched"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Replay ended " + where + ": the journal goes no further\n"), std::string::npos) << r.out;
  }
  // Every frame matched to the cut, but with other data files: status 4, as for a whole journal.
  {
    const fs::path data = CopyData();
    std::string wav = Slurp(data / "Sounds" / "Ding2.wav");
    wav[1000] ^= 1;
    std::ofstream(data / "Sounds" / "Ding2.wav", std::ios::binary) << wav;
    std::ofstream(dir / "cut.mwj", std::ios::binary) << golden.substr(0, golden.size() / 2);
    const Result r = Exec("--replay cut.mwj --headless --data-dir '" + data.string() + "'", dir);
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_NE(r.out.find("every frame matched to the cut, but the data files differ from the run's"), std::string::npos)
        << r.out;
  }
  // A cut journal whose frames differ before the cut stops at the first difference, as a whole one does.
  std::string changed = Changed("death-spin.mwj", [](Records& j) {
    int frames = 0;
    for (JournalRecord& r : j.records)
      if (r.kind == JournalRecord::Frame && ++frames == 5) r.checksum ^= 1;
  });
  const std::string bytes = Slurp(changed);
  std::ofstream(dir / "cut.mwj", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const Result r = Exec("--replay cut.mwj --headless", dir);
  EXPECT_EQ(r.status, 4) << r.out;
  EXPECT_NE(r.out.find("frame 5: the game's state at the frame's end differs"), std::string::npos) << r.out;
}

// A large hostile journal (the largest there is of one-byte records) is replayed from its bytes:
// the replay's memory is the file's size and a little, not a record in memory for each byte.
TEST_F(Replay, AHugeJournalOfTinyRecordsTakesMemoryAsTheFileDoes) {
  auto peakKb = [&](const std::string& journal) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1), ::dup2(null, 2);
      const std::string program = std::string(MW_DATA_DIR) + "/mosswarden";
      ::execl(program.c_str(), program.c_str(), "--replay", journal.c_str(), "--headless", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 4) << journal;  // the game pumps where the run read the clock
    return usage.ru_maxrss;
  };
  const plat::JournalHeader header{MW_VERSION, 1, {}};
  const std::string head = plat::JournalBytes(header, {});
  const size_t size = size_t{24} << 20;
  std::ofstream(dir / "small.mwj", std::ios::binary) << head << std::string(64, '\0');
  {
    std::ofstream big(dir / "big.mwj", std::ios::binary);
    big << head << std::string(size - head.size(), '\0');
  }
  const long small = peakKb("small.mwj"), big = peakKb("big.mwj");
  EXPECT_LT(big - small, static_cast<long>(2 * size / 1024))
      << "the small journal's peak " << small << " KB, the big one's " << big << " KB";
}

}  // namespace

namespace {

// A headless window whose every tick read is counted: the checksum must read none.
struct CountingWindow : plat::HeadlessPlatform {
  using HeadlessPlatform::HeadlessPlatform;
  int reads = 0;
  // Counts the read and passes it on, so the game gets the same ticks as from a plain headless
  // window.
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
    // A new game for each case, so that changes do not pile up. It must first give the same sum as
    // `base`, which shows that the difference after the change comes from that one field.
    BasicTestGame<CountingWindow> other;
    other.g.PeopleCount = 1;
    ASSERT_EQ(mw::StateChecksum(other.g), base);
    c.change(other.g);
    EXPECT_NE(mw::StateChecksum(other.g), base);
  }
  // Taken as a difference, since setting up the game may have read the clock already.
  const int before = t.plat.reads;
  mw::StateChecksum(t.g);
  EXPECT_EQ(t.plat.reads, before);
}

}  // namespace
