// The journal's format, its writer, its reader and the replay's place in it. A journal is "MWJ1",
// the header (version, seed, data files) and a stream of one-byte-coded records:
//   0x00-0x7F  a run of 1..32 tick reads, each 0 or 1 ms after the one before (bit 5), each
//              followed by a pump that delivered nothing when bit 6 is set (bits 0-4: count - 1)
//   0x80 D     one tick read D ms after the one before     0x81 D  the same, then an empty pump
//   0x82 N     N pumps that delivered nothing
//   0x90/0x91 KEY SHIFT  key down/up    0x92 BUTTON SHIFT X Y  mouse release (X, Y float twips)
//   0x93 KIND MS  focus                 0x94 REASON  close from outside   0x95 CODE  the tune's end
//   0xA0 SUM   the end of a frame (4 bytes)       0xFF STATUS  the run's end
// Numbers are LEB128 varints (signed ones zigzagged), floats and sums 4 bytes little-endian.
// A journal whose run was killed or crashed stops after its last whole record, without the end.
#include "platform/journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/printable.h"
#ifdef _WIN32
#include "platform/win/win_services.h"
#endif

namespace plat {
namespace {

constexpr char kMagic[] = "MWJ1";
constexpr size_t kBufferBytes = 16384;  // the disk's buffer: far more than half a second of play
constexpr uint32_t kMaxRun = 32;

// Each code has its top bit set, because ReadJournal takes a byte below 0x80 as a run before it
// looks at these.
enum Op : uint8_t {
  kOpTick = 0x80,
  kOpTickPump = 0x81,
  kOpPumps = 0x82,
  kOpKeyDown = 0x90,
  kOpKeyUp = 0x91,
  kOpMouseUp = 0x92,
  kOpFocus = 0x93,
  kOpClose = 0x94,
  kOpMusicDone = 0x95,
  kOpFrame = 0xA0,
  kOpEnd = 0xFF,
};

// Low seven bits go first, and the top bit means more follow. 300 is written as 0xAC 0x02: 0x2C
// with the top bit set, then 300 >> 7 = 2. Zero still takes one byte.
void PutVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out += static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  out += static_cast<char>(v);
}

// Zigzag keeps small negative numbers short: 3 becomes 6 and -3 becomes 5, one byte each. The
// shift is done unsigned so that a negative value is well defined.
void PutSigned(std::string& out, int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  PutVarint(out, (u << 1) ^ (v < 0 ? ~uint64_t{0} : 0));
}

void Put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The bits are copied, not converted, so a coordinate comes back from the journal exactly as it
// was.
uint32_t FloatBits(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

void PutString(std::string& out, const std::string& s) {
  PutVarint(out, s.size());
  out += s;
}

// Reads the journal's bytes, remembering where a fault was met.
class Reader {
 public:
  explicit Reader(const std::string& b, size_t pos = 0) : b_(b), pos_(pos) {}
  size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= b_.size(); }
  bool Short() const { return short_; }  // a read failed because the bytes ran out
  bool Byte(uint8_t& v) {
    if (pos_ >= b_.size()) return !(short_ = true);
    v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool Varint(uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      uint8_t c = 0;
      if (!Byte(c)) return false;
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }
  bool U32(uint32_t& v) {
    uint64_t w = 0;
    if (!Varint(w) || w > UINT32_MAX) return false;
    v = static_cast<uint32_t>(w);
    return true;
  }
  bool I16(int16_t& v) {
    uint64_t w = 0;
    if (!Varint(w)) return false;
    const int64_t s = static_cast<int64_t>(w >> 1) ^ -static_cast<int64_t>(w & 1);
    if (s < INT16_MIN || s > INT16_MAX) return false;
    v = static_cast<int16_t>(s);
    return true;
  }
  bool Fixed32(uint32_t& v) {
    if (pos_ > b_.size() || b_.size() - pos_ < 4) return !(short_ = true);
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return true;
  }
  bool Float(float& f) {
    uint32_t u = 0;
    if (!Fixed32(u)) return false;
    std::memcpy(&f, &u, sizeof f);
    return true;
  }
  bool String(std::string& s, size_t max) {
    uint64_t n = 0;
    if (!Varint(n) || n > max) return false;
    if (n > b_.size() - pos_) return !(short_ = true);
    s.assign(b_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& b_;
  size_t pos_ = 0;
  bool short_ = false;
};

std::string At(size_t pos, const std::string& what) { return "byte " + std::to_string(pos) + ": " + what; }

}  // namespace

// Passing one block's result as `h` for the next gives the same sum as hashing both at once, which
// lets DescribeDataFiles read a file in pieces.
uint32_t Fnv1a(const void* data, size_t n, uint32_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

std::vector<JournalFile> DescribeDataFiles(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<JournalFile> files;
  for (const std::string& n : names) {
    JournalFile f;
    f.name = n;
    InputFile in(folder + "/" + n);
    struct stat st {};
    if (in.IsOpen() && ::fstat(in.Descriptor(), &st) == 0) {
      f.present = true;
      f.size = static_cast<uint64_t>(st.st_size);
      if (f.size <= kMaxChecksumBytes) {
        // The size is what was read (a file that grows meanwhile is read only up to the cap).
        f.size = 0;
        f.checksum = 2166136261u;
        char buf[65536];
        for (;;) {
          const size_t room = kMaxChecksumBytes - f.size;
          if (room == 0) break;
          const ssize_t got = ::read(in.Descriptor(), buf, std::min(sizeof buf, room));
          if (got < 0 && errno == EINTR) continue;
          if (got < 0) {
            f.present = false, f.size = 0, f.checksum = 0;  // unreadable: the game's reader fails the same
            break;
          }
          if (got == 0) break;
          f.checksum = Fnv1a(buf, static_cast<size_t>(got), f.checksum);
          f.size += static_cast<uint64_t>(got);
        }
      }
    }
    files.push_back(f);
  }
  return files;
}

// ---- The writer ----------------------------------------------------------------------------------

// The file and the bytes waiting for it. The crash handler reaches them through gCrashDisk: it
// writes buf[0, committed) unless a write is under way (busy), with nothing but write(2).
struct JournalWriter::Disk {
  int fd = -1;
  char buf[kBufferBytes];
  std::atomic<size_t> committed{0};
  std::atomic<bool> busy{false};
};

namespace {

std::atomic<JournalWriter::Disk*> gCrashDisk{nullptr};
#ifdef _WIN32
// Windows has no sigaction or alternate signal stack: the journal is written twice a second and at
// the end, and a crash loses at most the last half second.
void InstallCrashHandlers() {}
#else
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction gEarlier[sizeof kCrashSignals / sizeof kCrashSignals[0]];

extern "C" void OnCrashSignal(int sig, siginfo_t* info, void*) {
  const int saved = errno;
  if (JournalWriter::Disk* d = gCrashDisk.exchange(nullptr); d && !d->busy.exchange(true)) {
    const size_t n = d->committed.load();
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(d->fd, d->buf + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
  }
  // On to the handler there was before (the default: a core, or the sanitizer's report): a fault
  // comes again when this returns; a signal sent from outside is sent again.
  for (size_t i = 0; i < std::size(kCrashSignals); ++i)
    if (kCrashSignals[i] == sig) ::sigaction(sig, &gEarlier[i], nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(sig);
  errno = saved;
}

// Installs the crash handlers once for the process, with a stack of their own for the thread that
// opened the journal when it has none (a stack overflow leaves no room on the thread's own).
void InstallCrashHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
    static char altStack[65536];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    ::sigaltstack(&ss, nullptr);
  }
  struct sigaction sa {};
  sa.sa_sigaction = OnCrashSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (size_t i = 0; i < std::size(kCrashSignals); ++i) ::sigaction(kCrashSignals[i], &sa, &gEarlier[i]);
}
#endif

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return false;
    if (w == 0) return errno = ENOSPC, false;
    p += w, n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

JournalWriter::JournalWriter() = default;

JournalWriter::~JournalWriter() {
  if (!disk_) return;
  Disk* mine = disk_.get();
  gCrashDisk.compare_exchange_strong(mine, nullptr);
  if (disk_->fd >= 0) ::close(disk_->fd);
}

namespace {
// The order of the fields must match the header reads in ReadJournal. Size and checksum are
// written even for an absent file, so each entry has the same shape.
std::string HeaderBytes(const JournalHeader& h) {
  std::string out = kMagic;
  PutString(out, h.version);
  PutVarint(out, h.seed);
  PutVarint(out, h.files.size());
  for (const JournalFile& f : h.files) {
    PutString(out, f.name);
    out += static_cast<char>(f.present ? 1 : 0);
    PutVarint(out, f.size);
    Put32(out, f.checksum);
  }
  return out;
}
}  // namespace

bool JournalWriter::Open(const std::string& path, const JournalHeader& header) {
  path_ = path;
  int fd = -1;
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fault(std::strerror(errno));
    return false;
  }
  ::flock(fd, LOCK_EX | LOCK_NB);  // a lock that cannot be had (some network file systems) is no fault
  struct stat made {};
  const bool known = ::fstat(fd, &made) == 0 && S_ISREG(made.st_mode);
  disk_ = std::make_unique<Disk>();
  disk_->fd = fd;
  open_ = true;
  out_ = HeaderBytes(header);
  Commit();
  Flush();
  if (!open_) {
    // Not even the header could be written (a full disk): no empty journal is left behind.
    struct stat now {};
    if (known && ::stat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
      ::unlink(path.c_str());
    return false;
  }
  InstallCrashHandlers();
  gCrashDisk.store(disk_.get());
  lastWriteMs_ = SteadyMs();
  return true;
}

void JournalWriter::OpenInMemory(const JournalHeader& header) {
  // Flush returns early in this mode, so out_ is never emptied and Bytes() holds the whole
  // journal.
  inMemory_ = true;
  open_ = true;
  out_ = HeaderBytes(header);
}

void JournalWriter::Fault(const char* what) {
  std::fprintf(stderr, "mosswarden: the journal %s cannot be written (%s); the game goes on without it\n",
               Printable(path_).c_str(), what);
  if (disk_) {
    Disk* mine = disk_.get();
    gCrashDisk.compare_exchange_strong(mine, nullptr);
    ::close(disk_->fd);
    disk_.reset();
  }
  open_ = false;
  out_.clear();
}

void JournalWriter::Commit() {
  if (!open_ || inMemory_ || out_.empty()) return;
  Disk& d = *disk_;
  size_t at = d.committed.load();
  if (at + out_.size() > kBufferBytes) {
    Flush();
    if (!open_) return;
    at = 0;
  }
  if (out_.size() > kBufferBytes) {  // a header longer than the buffer: written at once
    if (!WriteAll(d.fd, out_.data(), out_.size())) return Fault(std::strerror(errno));
    out_.clear();
    return;
  }
  std::memcpy(d.buf + at, out_.data(), out_.size());
  d.committed.store(at + out_.size());
  out_.clear();
}

void JournalWriter::Flush() {
  if (!open_ || inMemory_) return;
  Disk& d = *disk_;
  lastWriteMs_ = SteadyMs();
  const size_t n = d.committed.load();
  if (n == 0 || d.busy.exchange(true)) return;  // busy: the crash handler has it
  const bool ok = WriteAll(d.fd, d.buf, n);
  const int err = errno;
  d.committed.store(0);
  d.busy.store(false);
  if (!ok) Fault(std::strerror(err));
}

void JournalWriter::Timed() {
  if (!open_ || inMemory_) return;
  if (SteadyMs() - lastWriteMs_ < static_cast<int64_t>(flushEveryMs)) return;
  Settle();
  Commit();
  Flush();
}

void JournalWriter::Sync() {
  if (!open_) return;
  Settle();
  Commit();
  Flush();
}

void JournalWriter::Settle() {
  if (haveTick_) {
    // Cleared before the call because Unit may call Settle again, and a flag still set would
    // recurse without end.
    haveTick_ = false;
    Unit(tickDelta_, false);
  }
  if (runKind_ == 1) {
    // Five units of 1 ms, each with an empty pump, become 0x40 | 0x20 | 4 = 0x64.
    out_ += static_cast<char>((runPumps_ ? 0x40 : 0) | (runDelta_ ? 0x20 : 0) | (runCount_ - 1));
  } else if (runKind_ == 2) {
    out_ += static_cast<char>(kOpPumps);
    PutVarint(out_, runCount_);
  }
  runKind_ = 0;
  runCount_ = 0;
}

void JournalWriter::Unit(uint32_t delta, bool pump) {
  // Too long a step for a run byte, so it gets a record of its own. The run before it is settled
  // first, or the two would change places in the stream.
  if (delta > 1) {
    Settle();
    out_ += static_cast<char>(pump ? kOpTickPump : kOpTick);
    PutVarint(out_, delta);
    return;
  }
  // A unit joins the run only if it matches in both pump and delta. The 33rd equal unit falls
  // through, settles the full run and starts a new one.
  if (runKind_ == 1 && runPumps_ == pump && runDelta_ == delta && runCount_ < kMaxRun) {
    ++runCount_;
    return;
  }
  Settle();
  runKind_ = 1;
  runPumps_ = pump;
  runDelta_ = delta;
  runCount_ = 1;
}

void JournalWriter::Tick(uint32_t tick) {
  if (!open_) return;
  const uint32_t delta = tick - lastTick_;
  lastTick_ = tick;
  if (haveTick_) {
    haveTick_ = false;
    Unit(tickDelta_, false);
  }
  haveTick_ = true;
  tickDelta_ = delta;
  Commit();
}

void JournalWriter::Pump() {
  if (!open_) return;
  if (haveTick_) {
    haveTick_ = false;
    Unit(tickDelta_, true);
  } else if (runKind_ == 2) {
    ++runCount_;
  } else {
    Settle();
    runKind_ = 2;
    runCount_ = 1;
  }
  Commit();
  Timed();
}

void JournalWriter::Key(bool down, int16_t key, int16_t shift) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(down ? kOpKeyDown : kOpKeyUp);
  PutSigned(out_, key);
  PutSigned(out_, shift);
  Commit();
}

void JournalWriter::MouseUp(int16_t button, int16_t shift, float x, float y) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpMouseUp);
  PutSigned(out_, button);
  PutSigned(out_, shift);
  Put32(out_, FloatBits(x));
  Put32(out_, FloatBits(y));
  Commit();
}

void JournalWriter::Focus(FocusKind kind, uint32_t pausedMs) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpFocus);
  out_ += static_cast<char>(kind);
  PutVarint(out_, pausedMs);
  Commit();
  Flush();  // the player has gone: what there is should be on disk
}

void JournalWriter::Close(int16_t reason) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpClose);
  PutSigned(out_, reason);
  Commit();
}

void JournalWriter::MusicDone(int16_t code) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpMusicDone);
  PutSigned(out_, code);
  Commit();
}

void JournalWriter::Frame(uint64_t checksum) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpFrame);
  Put32(out_, static_cast<uint32_t>(checksum ^ (checksum >> 32)));
  Commit();
  Timed();
}

void JournalWriter::Finish(int status) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpEnd);
  PutSigned(out_, status);
  Commit();
  Flush();
  if (disk_) {
    Disk* mine = disk_.get();
    gCrashDisk.compare_exchange_strong(mine, nullptr);
    const int fd = disk_->fd;
    disk_.reset();
    if (open_ && ::close(fd) != 0) Fault(std::strerror(errno));
  }
  if (!inMemory_) open_ = false;
}

// ---- The reader ----------------------------------------------------------------------------------

namespace {

enum class Decoded { kRecord, kShort, kCorrupt, kUnknown };

// Decodes one record at `r`'s place.
Decoded DecodeRecord(Reader& r, JournalRecord& rec, uint8_t& op) {
  op = 0;
  if (!r.Byte(op)) return Decoded::kShort;
  rec = JournalRecord{};
  bool ok = true;
  if (op < 0x80) {
    rec.kind = JournalRecord::Ticks;
    rec.pumps = (op & 0x40) != 0;
    rec.delta = (op & 0x20) ? 1 : 0;
    rec.count = (op & 0x1F) + 1u;
    return Decoded::kRecord;
  }
  rec.count = 1;
  switch (op) {
    case kOpTick:
    case kOpTickPump:
      rec.kind = JournalRecord::Ticks;
      rec.pumps = op == kOpTickPump;
      ok = r.U32(rec.delta);
      break;
    case kOpPumps:
      rec.kind = JournalRecord::Pumps;
      ok = r.U32(rec.count) && rec.count > 0;
      break;
    case kOpKeyDown:
    case kOpKeyUp:
      rec.kind = op == kOpKeyDown ? JournalRecord::KeyDown : JournalRecord::KeyUp;
      ok = r.I16(rec.key) && r.I16(rec.shift);
      break;
    case kOpMouseUp:
      rec.kind = JournalRecord::MouseUp;
      ok = r.I16(rec.button) && r.I16(rec.shift) && r.Float(rec.x) && r.Float(rec.y);
      break;
    case kOpFocus:
      rec.kind = JournalRecord::Focus;
      ok = r.Byte(rec.focus) && rec.focus <= kRestored && r.U32(rec.pausedMs);
      break;
    case kOpClose:
      rec.kind = JournalRecord::Close;
      ok = r.I16(rec.reason);
      break;
    case kOpMusicDone:
      rec.kind = JournalRecord::MusicDone;
      ok = r.I16(rec.code);
      break;
    case kOpFrame:
      rec.kind = JournalRecord::Frame;
      ok = r.Fixed32(rec.checksum);
      break;
    case kOpEnd: {
      rec.kind = JournalRecord::End;
      int16_t status = 0;
      ok = r.I16(status);
      rec.status = status;
      break;
    }
    default: return Decoded::kUnknown;
  }
  if (ok) return Decoded::kRecord;
  return r.Short() ? Decoded::kShort : Decoded::kCorrupt;
}

}  // namespace

Result<Journal> ReadJournal(std::string bytes) {
  if (bytes.size() > kMaxJournalBytes)
    return Failure{"larger than " + std::to_string(kMaxJournalBytes >> 20) + " MB: not a journal"};
  if (bytes.compare(0, 4, kMagic) != 0)
    return Failure{"not a Moss Warden journal (it does not begin with " + std::string(kMagic) + ")"};
  Journal j;
  Reader h(bytes);
  for (int i = 0; i < 4; ++i) {
    uint8_t c = 0;
    h.Byte(c);  // the magic, checked above
  }
  uint64_t count = 0;
  if (!h.String(j.header.version, 64) || !h.U32(j.header.seed) || !h.Varint(count) || count > 4096)
    return Failure{At(h.Pos(), "the header is cut or corrupt")};
  for (uint64_t i = 0; i < count; ++i) {
    JournalFile f;
    uint8_t present = 0;
    if (!h.String(f.name, 4096) || !h.Byte(present) || present > 1 || !h.Varint(f.size) || !h.Fixed32(f.checksum))
      return Failure{At(h.Pos(), "the header's data file " + std::to_string(i + 1) + " is cut or corrupt")};
    f.present = present == 1;
    j.header.files.push_back(std::move(f));
  }
  // Every record is checked here, none kept: the replay decodes them again as it goes.
  j.recordsAt = h.Pos();
  for (;;) {
    const size_t at = h.Pos();
    JournalRecord rec;
    uint8_t op = 0;
    const Decoded d = DecodeRecord(h, rec, op);
    if (d == Decoded::kShort) {  // the run stopped before its end: what is whole is replayed
      j.recordsEnd = at;
      j.cut = true;
      break;
    }
    if (d == Decoded::kUnknown) return Failure{At(at, "unknown record " + std::to_string(op))};
    if (d == Decoded::kCorrupt) return Failure{At(at, "a record is corrupt")};
    if (rec.kind == JournalRecord::Frame) ++j.frames;
    if (rec.kind == JournalRecord::End) {
      j.recordsEnd = h.Pos();
      j.endStatus = rec.status;
      break;
    }
  }
  if (!j.cut && !h.AtEnd()) return Failure{At(h.Pos(), "there is more after the journal's end")};
  j.bytes = std::move(bytes);
  return j;
}

bool JournalRecordReader::Next(JournalRecord& rec) {
  if (pos_ >= j_.recordsEnd) return false;
  Reader r(j_.bytes, pos_);
  uint8_t op = 0;
  if (DecodeRecord(r, rec, op) != Decoded::kRecord) return pos_ = j_.recordsEnd, false;  // checked: cannot be
  pos_ = r.Pos();
  return true;
}

std::vector<JournalRecord> JournalRecords(const Journal& journal) {
  std::vector<JournalRecord> records;
  JournalRecordReader reader(journal);
  for (JournalRecord r; reader.Next(r);) records.push_back(r);
  return records;
}

std::string JournalBytes(const JournalHeader& header, const std::vector<JournalRecord>& records) {
  JournalWriter w;
  w.OpenInMemory(header);
  uint32_t tick = 0;
  bool ended = false;
  for (const JournalRecord& r : records) {
    switch (r.kind) {
      case JournalRecord::Ticks:
        for (uint32_t i = 0; i < r.count; ++i) {
          tick += r.delta;
          w.Tick(tick);
          if (r.pumps) w.Pump();
        }
        break;
      case JournalRecord::Pumps:
        for (uint32_t i = 0; i < r.count; ++i) w.Pump();
        break;
      case JournalRecord::KeyDown:
      case JournalRecord::KeyUp: w.Key(r.kind == JournalRecord::KeyDown, r.key, r.shift); break;
      case JournalRecord::MouseUp: w.MouseUp(r.button, r.shift, r.x, r.y); break;
      case JournalRecord::Focus: w.Focus(static_cast<FocusKind>(r.focus), r.pausedMs); break;
      case JournalRecord::Close: w.Close(r.reason); break;
      case JournalRecord::MusicDone: w.MusicDone(r.code); break;
      case JournalRecord::Frame: w.Frame(r.checksum); break;
      case JournalRecord::End:
        w.Finish(r.status);
        ended = true;
        break;
    }
    if (ended) break;
  }
  if (!ended) w.Sync();
  return w.Bytes();
}

// ---- The replay's place --------------------------------------------------------------------------

void JournalCursor::Advance() {
  used_ = 0;
  have_ = records_.Next(cur_);
}

bool JournalCursor::TakeTick(uint32_t& tick) {
  if (midUnit_ || !have_ || cur_.kind != JournalRecord::Ticks) return false;
  tick_ += cur_.delta;
  tick = tick_;
  if (cur_.pumps) {
    midUnit_ = true;
  } else if (++used_ >= cur_.count) {
    Advance();
  }
  return true;
}

bool JournalCursor::TakePumpItem(bool& end, JournalRecord& event) {
  if (midUnit_) {
    midUnit_ = false;
    end = true;
    if (++used_ >= cur_.count) Advance();
    return true;
  }
  if (!have_) return false;
  switch (cur_.kind) {
    case JournalRecord::Pumps:
      end = true;
      if (++used_ >= cur_.count) Advance();
      return true;
    case JournalRecord::KeyDown:
    case JournalRecord::KeyUp:
    case JournalRecord::MouseUp:
    case JournalRecord::Focus:
    case JournalRecord::Close:
    case JournalRecord::MusicDone:
      end = false;
      event = cur_;
      Advance();
      return true;
    default: return false;
  }
}

bool JournalCursor::TakeClose(int16_t& reason) {
  if (midUnit_ || !have_ || cur_.kind != JournalRecord::Close) return false;
  reason = cur_.reason;
  Advance();
  return true;
}

bool JournalCursor::TakeFrame(uint32_t& checksum) {
  if (midUnit_ || !have_ || cur_.kind != JournalRecord::Frame) return false;
  checksum = cur_.checksum;
  Advance();
  ++frames_;
  return true;
}

bool JournalCursor::AtEnd() const { return !midUnit_ && have_ && cur_.kind == JournalRecord::End; }

std::string JournalCursor::Next() const {
  if (midUnit_) return "a pump";
  if (!have_) return j_.cut ? "the journal's cut" : "nothing";
  switch (cur_.kind) {
    case JournalRecord::Ticks: return "a tick read";
    case JournalRecord::Pumps: return "a pump";
    case JournalRecord::KeyDown: return "a key down";
    case JournalRecord::KeyUp: return "a key up";
    case JournalRecord::MouseUp: return "a mouse release";
    case JournalRecord::Focus: return "a focus change";
    case JournalRecord::Close: return "a close from outside";
    case JournalRecord::MusicDone: return "the tune's end";
    case JournalRecord::Frame: return "the end of a frame";
    case JournalRecord::End: return "the run's end";
  }
  return "nothing";
}

// ---- Where journals are kept ---------------------------------------------------------------------

std::string JournalFolder() {
#ifdef _WIN32
  // %LOCALAPPDATA%\mosswarden: journals stay on this machine.
  const std::string local = win::KnownFolder(win::Folder::LocalAppData);
  return local.empty() ? "" : local + "\\mosswarden";
#else
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return std::string(x) + "/mosswarden";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.local/state/mosswarden";
  return "";
#endif
}

namespace {

// A kept journal as the pruning sees it.
struct Kept {
  std::string name;
  int64_t mtimeNs = 0;
  bool inUse = false;  // a running game holds its lock
  bool empty = false;  // nothing to replay: no whole header
};

// Looks at the journal `path` without waiting on anything: false when it is not a regular file.
bool LookAt(const std::string& path, Kept& k) {
  int fd = -1;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
#ifdef _WIN32
  k.mtimeNs = static_cast<int64_t>(st.st_mtime) * 1000000000;  // whole seconds on Windows
#else
  k.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#endif
  k.inUse = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  // The header is a few hundred bytes; what does not hold a whole one in its first 64 KiB is empty.
  std::string head(65536, '\0');
  ssize_t n = 0;
  do n = ::read(fd, head.data(), head.size());
  while (n < 0 && errno == EINTR);
  head.resize(n > 0 ? static_cast<size_t>(n) : 0);
  ::close(fd);
  if (head.compare(0, 4, kMagic) != 0) {
    k.empty = head.size() < 4 && std::string(kMagic).compare(0, head.size(), head) == 0;
    return true;
  }
  Reader r(head, 4);
  std::string s;
  uint32_t seed = 0;
  uint64_t count = 0, size = 0;
  bool whole = r.String(s, 64) && r.U32(seed) && r.Varint(count) && count <= 4096;
  for (uint64_t i = 0; whole && i < count; ++i) {
    uint8_t present = 0;
    uint32_t sum = 0;
    whole = r.String(s, 4096) && r.Byte(present) && r.Varint(size) && r.Fixed32(sum);
  }
  k.empty = !whole && r.Short();
  return true;
}

}  // namespace

Result<std::string> NewJournalPath(const std::string& folder, int keep) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty()) return Failure{"no folder for journals (neither XDG_STATE_HOME nor HOME is set)"};
  if (!Representable(folder)) return Failure{"cannot use " + folder + " (the name is not UTF-8)"};
  fs::create_directories(PathOf(folder), ec);
  if (ec) return Failure{"cannot make " + folder + " (" + ec.message() + ")"};
  std::vector<Kept> old;
  size_t inUse = 0;
  for (fs::directory_iterator it(PathOf(folder), ec), end; !ec && it != end; it.increment(ec)) {
    Kept k;
    k.name = Utf8Of(it->path().filename());
    if (k.name.rfind("journal-", 0) != 0 || k.name.size() <= 12 || k.name.compare(k.name.size() - 4, 4, ".mwj") != 0)
      continue;
    if (!LookAt(Utf8Of(PathOf(folder) / k.name), k)) continue;
    if (k.inUse) {
      ++inUse;
    } else if (k.empty) {
      fs::remove(PathOf(folder) / k.name, ec);
    } else {
      old.push_back(k);
    }
  }
  // The newest first; the oldest beyond the room left by the journals in use go.
  std::sort(old.begin(), old.end(), [](const Kept& a, const Kept& b) {
    return a.mtimeNs != b.mtimeNs ? a.mtimeNs > b.mtimeNs : a.name > b.name;
  });
  const size_t room = keep > 1 ? static_cast<size_t>(keep - 1) : 0;
  const size_t left = room > inUse ? room - inUse : 0;
  for (size_t i = left; i < old.size(); ++i) fs::remove(PathOf(folder) / old[i].name, ec);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  return folder + "/journal-" + stamp + "-" + std::to_string(::getpid()) + ".mwj";
}

}  // namespace plat
