// The journal of a run: everything from outside that the game saw (the seed, the version, the data
// files, the events each pump delivered, each tick count read) and a checksum of the game's state at
// the end of every frame, written compactly as the run goes and read back for a replay.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "runtime/errors.h"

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

// The most of a data file read for its checksum: above every reader's cap (32 MiB for the map, the
// tile set, the sounds and the tune; the desktop's bitmap reader 65 MiB). A larger file is described
// by its size alone: no reader takes it, so nothing in it can reach a frame.
constexpr size_t kMaxChecksumBytes = size_t{80} << 20;

// The data files' sizes and checksums, each name relative to `folder`, each opened as the game's
// readers open theirs (InputFile: an open that never waits, refused unless the opened descriptor is
// a regular file) and read only up to kMaxChecksumBytes. What is not a readable regular file is
// described as absent.
std::vector<JournalFile> DescribeDataFiles(const std::string& folder, const std::vector<std::string>& names);

// Writes a journal as the run goes. Records are gathered in memory and written at least twice a
// second (and when the run ends), so that a run killed from outside loses about half a second of
// play at most; a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT) writes what was gathered
// from its signal handler, with write(2) alone, before the signal goes on to its earlier handler.
// The file is locked (flock) while it is written, so that the pruning of another game leaves it
// alone. A write that fails gives one warning on standard error and the journal stops, the game
// going on.
class JournalWriter {
 public:
  JournalWriter();
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  // Opens `path` (made afresh) and writes the header. False, after the one warning, when it
  // cannot be made or the header cannot be written (a file it made is then removed again).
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
  // Writes what is gathered (a run being gathered ends here; the next one starts afresh).
  void Sync();
  // Writes the end with the exit status and closes the file.
  void Finish(int status);

  const std::string& Bytes() const { return out_; }  // what is not yet written (all of it in memory)
  // The longest time gathered records wait before they are written (tests make it shorter).
  uint32_t flushEveryMs = 500;

  struct Disk;  // the file's descriptor and the bytes the crash handler may write

 private:
  void Settle();                         // writes the pending tick, run or pumps
  void Unit(uint32_t delta, bool pump);  // one tick read (then a pump when `pump`); no tick pending
  void Commit();                         // moves what is gathered in out_ to the disk's buffer
  void Timed();                          // writes to the file when the last write is flushEveryMs old
  void Flush();
  void Fault(const char* what);

  std::unique_ptr<Disk> disk_;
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
  int64_t lastWriteMs_ = 0;  // the steady clock at the last write to the file
};

// A journal read and checked, kept as its bytes: the replay decodes its records as it walks them, so
// memory stays the file's size whatever its records hold. ReadJournal refuses a text that is not a
// journal, whose header is cut, that holds a record it cannot read, or that goes on after its end,
// saying which and at which byte. A journal without its end (the run was killed or
// crashed before it wrote one) is read up to its last whole record, with `cut` set.
struct Journal {
  JournalHeader header;
  std::string bytes;      // the whole file
  size_t recordsAt = 0;   // where the records begin
  size_t recordsEnd = 0;  // where the last whole record ends
  bool cut = false;       // no end: the records stop at recordsEnd
  uint64_t frames = 0;    // the frames' ends it holds
  int endStatus = 0;      // the run's exit status (0 when cut)
};
// The largest journal read: hours of play.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;
Result<Journal> ReadJournal(std::string bytes);
// Every record of a checked journal at once, for tests (memory grows with the records; a replay
// walks a JournalCursor instead).
std::vector<JournalRecord> JournalRecords(const Journal& journal);
// A journal of `records` written out as bytes (runs may be gathered differently; what they hold is
// the same). Without an End last, the bytes are those of a cut journal.
std::string JournalBytes(const JournalHeader& header, const std::vector<JournalRecord>& records);

// Decodes a checked journal's records one at a time, in order.
class JournalRecordReader {
 public:
  explicit JournalRecordReader(const Journal& j) : j_(j), pos_(j.recordsAt) {}
  // The next record; false after the last.
  bool Next(JournalRecord& rec);

 private:
  const Journal& j_;
  size_t pos_;
};

// Where a replay stands in a journal: tick reads, pumps and frames are taken in the order the run
// made them. Each Take* returns false when the journal's next record is not of that kind (the replay
// has gone another way than the run) or when a cut journal has no more (AtCut()).
class JournalCursor {
 public:
  explicit JournalCursor(const Journal& j) : j_(j), records_(j) { Advance(); }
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
  // A cut journal whose every whole record has been taken.
  bool AtCut() const { return !midUnit_ && !have_ && j_.cut; }
  int EndStatus() const { return j_.endStatus; }
  uint32_t Frames() const { return frames_; }  // frames taken
  uint32_t LastTick() const { return tick_; }
  // What comes next, for a message ("a key down", "a tick read", ...).
  std::string Next() const;

 private:
  void Advance();  // on to the next record
  const Journal& j_;
  JournalRecordReader records_;
  JournalRecord cur_{};
  bool have_ = false;     // cur_ holds a record not yet wholly taken
  uint32_t used_ = 0;     // units of cur_ taken
  bool midUnit_ = false;  // a tick of a pumping unit was taken, its pump not yet
  uint32_t tick_ = 0;
  uint32_t frames_ = 0;
};

// The folder for the kept journals: $XDG_STATE_HOME/mosswarden, else ~/.local/state/mosswarden;
// empty when neither can be found.
std::string JournalFolder();
// Makes the folder, prunes it and returns the name for this run's journal; fails when the folder
// cannot be made. The pruning removes every journal that holds nothing to replay (empty,
// or its header cut: a full disk's) and then the oldest by modification time until `keep - 1` are
// left, never one that a running game is writing (its lock is held): those count among the kept.
// Names play no part (a clock set wrong once makes names that sort wrong for ever).
Result<std::string> NewJournalPath(const std::string& folder, int keep);

}  // namespace plat
