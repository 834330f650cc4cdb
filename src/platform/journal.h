// The journal of a run: everything from outside that the game saw (the seed, the version, the data
// files, the events each pump delivered, each tick count read) and a checksum of the game's state at
// the end of every frame, written compactly as the run goes and read back for a replay.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// One of the data files the run read, as it was when the run began.
struct JournalFile {
  std::string name;      // relative to the data folder
  bool present = false;  // false: the file was not there
  uint64_t size = 0;
  uint32_t checksum = 0;  // FNV-1a of the whole file
};

// What the journal says about the run before its first event.
struct JournalHeader {
  std::string version;
  uint32_t seed = 0;
  std::vector<JournalFile> files;
};

// One record of the journal, as the replay meets it.
struct JournalRecord {
  enum Kind : uint8_t {
    Ticks,      // `count` tick reads, each `delta` ms after the one before, each followed by an empty pump when `pumps`
    Pumps,      // `count` pumps that delivered nothing
    KeyDown,    // key, shift
    KeyUp,      // key, shift
    MouseUp,    // button, shift, x, y (twips)
    Focus,      // focus: a FocusKind; pausedMs: how long the game stood still, on a return
    Close,      // a close from outside, with its reason
    MusicDone,  // the tune's completion, with its notify code
    Frame,      // the end of a frame of play, with the state's checksum
    End,        // the run's end, with its exit status
  } kind;
  bool pumps = false;
  uint32_t count = 0;
  uint32_t delta = 0;
  int16_t key = 0, shift = 0, button = 0, reason = 0, code = 0;
  float x = 0, y = 0;
  uint8_t focus = 0;
  uint32_t pausedMs = 0;
  uint32_t checksum = 0;
  int status = 0;
};

enum FocusKind : uint8_t { kFocusLost = 0, kFocusGained = 1, kMinimised = 2, kRestored = 3 };

// The 32-bit FNV-1a checksum of `n` bytes, continued from `h`.
uint32_t Fnv1a(const void* data, size_t n, uint32_t h = 2166136261u);

// The data files' sizes and checksums: each name relative to `folder`; a name ending in '/' stands
// for every regular file directly in that folder, in name order.
std::vector<JournalFile> DescribeDataFiles(const std::string& folder, const std::vector<std::string>& names);

// Writes a journal as the run goes. Everything is buffered and written in blocks; a write that
// fails gives one warning on standard error and the journal stops, the game going on.
class JournalWriter {
 public:
  JournalWriter() = default;
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Opens `path` (made afresh) and writes the header. False, after the one warning, when it
  // cannot be made.
  bool Open(const std::string& path, const JournalHeader& header);
  // Writes into memory only (for tests): Bytes() gives what was written.
  void OpenInMemory(const JournalHeader& header);
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  void Tick(uint32_t tick);  // a tick count the game read
  void Pump();               // a pump ended (whatever it delivered was recorded before)
  void Key(bool down, int16_t key, int16_t shift);
  void MouseUp(int16_t button, int16_t shift, float x, float y);
  void Focus(FocusKind kind, uint32_t pausedMs);
  void Close(int16_t reason);
  void MusicDone(int16_t code);
  void Frame(uint64_t checksum);
  // Writes the end with the exit status and closes the file.
  void Finish(int status);

  const std::string& Bytes() const { return out_; }  // what is not yet written (all of it in memory)

 private:
  void Settle();                         // writes the pending tick, run or pumps
  void Unit(uint32_t delta, bool pump);  // one tick read (then a pump when `pump`); no tick pending
  void Flush();
  void Fault(const char* what);

  std::FILE* file_ = nullptr;
  std::string path_;
  bool open_ = false;
  bool inMemory_ = false;
  std::string out_;
  uint32_t lastTick_ = 0;
  bool haveTick_ = false;  // a tick read not yet known to be followed by a pump
  uint32_t tickDelta_ = 0;
  // The run being gathered: kind 0 none, 1 tick units, 2 empty pumps.
  int runKind_ = 0;
  bool runPumps_ = false;
  uint32_t runDelta_ = 0;
  uint32_t runCount_ = 0;
  uint32_t frames_ = 0;
};

// A journal read whole. ReadJournal refuses a text that is not a journal, is cut (no end), or
// holds a record it cannot read, with `error` saying which and at which byte.
struct Journal {
  JournalHeader header;
  std::vector<JournalRecord> records;  // the last is the End
};
// The largest journal read: hours of play.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;
bool ReadJournal(const std::string& bytes, Journal& out, std::string& error);
// A journal written out again as bytes (runs may be gathered differently; what they hold is the same).
std::string JournalBytes(const Journal& journal);

// Where a replay stands in a journal: tick reads, pumps and frames are taken in the order the run
// made them. Each Take* returns false when the journal's next record is not of that kind (the replay
// has gone another way than the run).
class JournalCursor {
 public:
  explicit JournalCursor(const Journal& j) : j_(j) {}
  // The next tick read.
  bool TakeTick(uint32_t& tick);
  // The next event of a pump, or its end. `end` true: the pump ends here (the record was taken);
  // else `event` is the next event (taken).
  bool TakePumpItem(bool& end, JournalRecord& event);
  // A close from outside that came while a box showed, if that is what comes next.
  bool TakeClose(int16_t& reason);
  // The end of a frame: false when the next record is not a frame's end; `checksum` the recorded.
  bool TakeFrame(uint32_t& checksum);
  bool AtEnd() const;
  int EndStatus() const { return j_.records.empty() ? 0 : j_.records.back().status; }
  uint32_t Frames() const { return frames_; }  // frames taken
  uint32_t LastTick() const { return tick_; }
  // What comes next, for a message ("a key down", "a tick read", ...).
  std::string Next() const;

 private:
  const Journal& j_;
  size_t i_ = 0;
  uint32_t used_ = 0;     // units of records_[i_] taken
  bool midUnit_ = false;  // a tick of a pumping unit was taken, its pump not yet
  uint32_t tick_ = 0;
  uint32_t frames_ = 0;
};

// The folder for the kept journals: $XDG_STATE_HOME/mosswarden, else ~/.local/state/mosswarden;
// empty when neither can be found.
std::string JournalFolder();
// Makes the folder, removes all but the newest `keep - 1` journals in it and returns the name for
// this run's; empty with `error` when the folder cannot be made.
std::string NewJournalPath(const std::string& folder, int keep, std::string& error);

}  // namespace plat
