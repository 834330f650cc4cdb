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
#include "platform/journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace plat {
namespace {

// Records a run as compact bytes, checks and decodes them again, and deals the records out one by
// one to a replay. Tick and Pump gather equal units in memory, and the other recording methods
// settle those first, so the stream keeps the order of the calls. Bytes collect in out_ until
// Flush, and only Finish writes the end record that ReadJournal demands. ReadJournal expands the
// bytes into a vector of records, and JournalCursor walks it with one index, a count of units used
// and a flag for a pump still owed. JournalBytes closes the circle by driving an in-memory writer
// from decoded records.
constexpr char kMagic[] = "MWJ1";
constexpr size_t kFlushBytes = 4096;
// The count is stored less one in five bits, so a longer run would spill into the delta flag at
// bit 5.
constexpr uint32_t kMaxRun = 32;
constexpr uint32_t kFlushFrames = 64;  // about two seconds of play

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
  // Only a reference is kept, so the bytes must outlive the reader.
  explicit Reader(const std::string& b) : b_(b) {}
  size_t Pos() const { return pos_; }
  bool AtEnd() const { return pos_ >= b_.size(); }
  bool Short() const { return short_; }  // a read failed because the bytes ran out
  bool Byte(uint8_t& v) {
    // The assignment sets the flag and its negation returns false. ReadJournal later uses the flag
    // to tell a cut journal from a corrupt one.
    if (pos_ >= b_.size()) return !(short_ = true);
    v = static_cast<uint8_t>(b_[pos_++]);
    return true;
  }
  bool Varint(uint64_t& v) {
    v = 0;
    // Ten bytes at most, with shifts 0 to 63, so the shift stays below the width of the type. A
    // tenth byte that still asks for more fails without setting short_, and so counts as corrupt.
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
    // Undoes PutSigned: 5 gives 2 ^ -1 = -3, and 6 gives 3 ^ 0 = 3. The range is checked before
    // narrowing, so a value too large is refused and not wrapped.
    const int64_t s = static_cast<int64_t>(w >> 1) ^ -static_cast<int64_t>(w & 1);
    if (s < INT16_MIN || s > INT16_MAX) return false;
    v = static_cast<int16_t>(s);
    return true;
  }
  bool Fixed32(uint32_t& v) {
    // The first test keeps the unsigned subtraction from wrapping. Nothing is consumed when fewer
    // than four bytes are left.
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
    // The limit comes first, so an absurd length is reported as corrupt and not as a cut journal,
    // and nothing is allocated for it.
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
  namespace fs = std::filesystem;
  std::vector<std::string> all;
  for (const std::string& n : names) {
    // A plain name is kept even if no such file exists, so that its absence gets recorded too.
    if (n.empty() || n.back() != '/') {
      all.push_back(n);
      continue;
    }
    std::vector<std::string> inside;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder) / n, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file(ec)) inside.push_back(n + it->path().filename().string());
    // Directory order is unspecified, and without the sort the same folder could give a different
    // header on another machine.
    std::sort(inside.begin(), inside.end());
    all.insert(all.end(), inside.begin(), inside.end());
  }
  std::vector<JournalFile> files;
  for (const std::string& n : all) {
    JournalFile f;
    f.name = n;
    std::ifstream in(fs::path(folder) / n, std::ios::binary);
    std::error_code ec;
    // A stream can open on a directory on some systems, hence the second test. A missing file
    // keeps size 0 and checksum 0, while an empty one is present with the FNV starting value.
    if (in && fs::is_regular_file(fs::path(folder) / n, ec)) {
      f.present = true;
      f.checksum = 2166136261u;
      char buf[65536];
      // The last block is usually short, which makes read() fail although bytes arrived. For 70000
      // bytes the second read fails with gcount 4464, and the third gives 0 and ends the loop.
      while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const auto got = static_cast<size_t>(in.gcount());
        f.checksum = Fnv1a(buf, got, f.checksum);
        f.size += got;
      }
    }
    files.push_back(f);
  }
  return files;
}

// ---- The writer ----------------------------------------------------------------------------------

JournalWriter::~JournalWriter() {
  // Pending ticks and unflushed bytes are not written here. A journal dropped without Finish has
  // no end record, and ReadJournal refuses it.
  if (file_) std::fclose(file_);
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
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    Fault(std::strerror(errno));
    return false;
  }
  // This must precede Flush, which does nothing while the writer is closed. The result is read
  // back from open_ because the header's own write may fail and clear it.
  open_ = true;
  out_ = HeaderBytes(header);
  Flush();
  return open_;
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
               path_.c_str(), what);
  if (file_) std::fclose(file_);
  file_ = nullptr;
  // With open_ false the later recording calls return at once, which is what limits the warning to
  // one.
  open_ = false;
  out_.clear();
}

void JournalWriter::Flush() {
  if (!open_ || inMemory_ || out_.empty()) return;
  // Only settled records are in out_. A tick or run still being gathered is not written by this,
  // so callers that need it on disk call Settle first.
  if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size() || std::fflush(file_) != 0) {
    Fault(std::strerror(errno));
    return;
  }
  out_.clear();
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
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFFF to 1 is 2. The
  // first delta is the whole tick count, since lastTick_ starts at 0.
  const uint32_t delta = tick - lastTick_;
  lastTick_ = tick;
  if (haveTick_) {
    haveTick_ = false;
    Unit(tickDelta_, false);
  }
  // The tick is held back because its coding depends on what follows. A Pump makes it a pumping
  // unit; another tick or an event makes it a bare one.
  haveTick_ = true;
  tickDelta_ = delta;
}

void JournalWriter::Pump() {
  if (!open_) return;
  if (haveTick_) {
    haveTick_ = false;
    Unit(tickDelta_, true);
    return;
  }
  if (runKind_ == 2) {
    ++runCount_;
    return;
  }
  // Reached when no tick is waiting, as after an event. Tick, Key, Pump is thus stored as a bare
  // tick, the key, and one pump that ends the delivery.
  Settle();
  runKind_ = 2;
  runCount_ = 1;
}

void JournalWriter::Key(bool down, int16_t key, int16_t shift) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(down ? kOpKeyDown : kOpKeyUp);
  PutSigned(out_, key);
  PutSigned(out_, shift);
}

void JournalWriter::MouseUp(int16_t button, int16_t shift, float x, float y) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpMouseUp);
  PutSigned(out_, button);
  PutSigned(out_, shift);
  Put32(out_, FloatBits(x));
  Put32(out_, FloatBits(y));
}

void JournalWriter::Focus(FocusKind kind, uint32_t pausedMs) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpFocus);
  out_ += static_cast<char>(kind);
  PutVarint(out_, pausedMs);
  Flush();  // the player has gone: what there is should be on disk
}

void JournalWriter::Close(int16_t reason) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpClose);
  PutSigned(out_, reason);
}

void JournalWriter::MusicDone(int16_t code) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpMusicDone);
  PutSigned(out_, code);
}

void JournalWriter::Frame(uint64_t checksum) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpFrame);
  // Folds both halves into 32 bits, so 0x0000000100000002 is stored as 3. TakeFrame returns this
  // folded value, not the 64-bit one.
  Put32(out_, static_cast<uint32_t>(checksum ^ (checksum >> 32)));
  // The size is tested only here, so the buffer may pass kFlushBytes within a frame.
  if (++frames_ % kFlushFrames == 0 || out_.size() >= kFlushBytes) Flush();
}

void JournalWriter::Finish(int status) {
  if (!open_) return;
  Settle();
  out_ += static_cast<char>(kOpEnd);
  PutSigned(out_, status);
  Flush();
  // fclose can report a write error that came late. file_ is cleared before Fault, which would
  // otherwise close the same stream twice.
  if (file_ && std::fclose(file_) != 0) {
    file_ = nullptr;
    Fault(std::strerror(errno));
  }
  file_ = nullptr;
  if (!inMemory_) open_ = false;
}

// ---- The reader ----------------------------------------------------------------------------------

bool ReadJournal(const std::string& bytes, Journal& out, std::string& error) {
  if (bytes.size() > kMaxJournalBytes) {
    error = "larger than " + std::to_string(kMaxJournalBytes >> 20) + " MB: not a journal";
    return false;
  }
  // compare() clips to the text's length, so a text under four bytes simply differs.
  if (bytes.compare(0, 4, kMagic) != 0) {
    error = "not a Moss Warden journal (it does not begin with " + std::string(kMagic) + ")";
    return false;
  }
  // Everything is decoded into a local journal and moved to `out` at the very end, so a failure
  // leaves the caller's journal untouched.
  Journal j;
  Reader h(bytes);
  // Stepping over the magic with the reader keeps Pos() counted from the start of the file, as the
  // error messages need.
  for (int i = 0; i < 4; ++i) {
    uint8_t c = 0;
    h.Byte(c);  // the magic, checked above
  }
  uint64_t count = 0;
  // The file count is bounded before the loop relies on it.
  if (!h.String(j.header.version, 64) || !h.U32(j.header.seed) || !h.Varint(count) || count > 4096) {
    error = At(h.Pos(), "the header is cut or corrupt");
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    JournalFile f;
    uint8_t present = 0;
    if (!h.String(f.name, 4096) || !h.Byte(present) || present > 1 || !h.Varint(f.size) || !h.Fixed32(f.checksum)) {
      error = At(h.Pos(), "the header's data file " + std::to_string(i + 1) + " is cut or corrupt");
      return false;
    }
    f.present = present == 1;
    j.header.files.push_back(std::move(f));
  }
  for (;;) {
    // Kept so that an error names the byte where the record begins, not the one where decoding
    // gave up.
    const size_t at = h.Pos();
    uint8_t op = 0;
    if (!h.Byte(op)) {
      error = At(at, "the journal is cut (it has no end: the run did not finish writing it)");
      return false;
    }
    JournalRecord rec{};
    bool ok = true;
    // 0x64 decodes to pumps true, delta 1 and count 4 + 1 = 5. The added one means a run can't be
    // empty.
    if (op < 0x80) {
      rec.kind = JournalRecord::Ticks;
      rec.pumps = (op & 0x40) != 0;
      rec.delta = (op & 0x20) ? 1 : 0;
      rec.count = (op & 0x1F) + 1u;
    } else {
      switch (op) {
        case kOpTick:
        case kOpTickPump:
          rec.kind = JournalRecord::Ticks;
          rec.pumps = op == kOpTickPump;
          rec.count = 1;
          ok = h.U32(rec.delta);
          break;
        case kOpPumps:
          rec.kind = JournalRecord::Pumps;
          // Zero is refused because TakePumpItem would still hand out one pump for such a record.
          ok = h.U32(rec.count) && rec.count > 0;
          break;
        case kOpKeyDown:
        case kOpKeyUp:
          rec.kind = op == kOpKeyDown ? JournalRecord::KeyDown : JournalRecord::KeyUp;
          ok = h.I16(rec.key) && h.I16(rec.shift);
          break;
        case kOpMouseUp:
          rec.kind = JournalRecord::MouseUp;
          ok = h.I16(rec.button) && h.I16(rec.shift) && h.Float(rec.x) && h.Float(rec.y);
          break;
        case kOpFocus:
          rec.kind = JournalRecord::Focus;
          // The range check is what lets JournalBytes cast this byte back to a FocusKind.
          ok = h.Byte(rec.focus) && rec.focus <= kRestored && h.U32(rec.pausedMs);
          break;
        case kOpClose:
          rec.kind = JournalRecord::Close;
          ok = h.I16(rec.reason);
          break;
        case kOpMusicDone:
          rec.kind = JournalRecord::MusicDone;
          ok = h.I16(rec.code);
          break;
        case kOpFrame:
          rec.kind = JournalRecord::Frame;
          ok = h.Fixed32(rec.checksum);
          break;
        case kOpEnd: {
          rec.kind = JournalRecord::End;
          int16_t status = 0;
          ok = h.I16(status);
          rec.status = status;
          break;
        }
        default: error = At(at, "unknown record " + std::to_string(op)); return false;
      }
    }
    if (!ok) {
      error = At(at, h.Short() ? "the journal is cut inside a record" : "a record is corrupt");
      return false;
    }
    if (rec.kind != JournalRecord::Ticks && rec.kind != JournalRecord::Pumps) rec.count = 1;
    j.records.push_back(rec);
    // Reading stops at the first end record, and the check below refuses trailing bytes. A journal
    // that was accepted therefore has exactly one End, in last place.
    if (rec.kind == JournalRecord::End) break;
  }
  if (!h.AtEnd()) {
    error = At(h.Pos(), "there is more after the journal's end");
    return false;
  }
  out = std::move(j);
  return true;
}

// The writer gathers runs afresh, so two neighbouring runs of 3 equal units come out as one of 6.
// The bytes may differ from those read, though the replay sees the same sequence.
std::string JournalBytes(const Journal& journal) {
  JournalWriter w;
  w.OpenInMemory(journal.header);
  // Starts at 0 like the writer's lastTick_, so each difference the writer takes equals the
  // recorded delta.
  uint32_t tick = 0;
  for (const JournalRecord& r : journal.records) {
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
      // The upper half of the widened sum is zero, so folding it again in Frame leaves it
      // unchanged.
      case JournalRecord::Frame: w.Frame(r.checksum); break;
      case JournalRecord::End: w.Finish(r.status); break;
    }
  }
  return w.Bytes();
}

// ---- The replay's place --------------------------------------------------------------------------

bool JournalCursor::TakeTick(uint32_t& tick) {
  // While a pump is owed, a tick read means the replay has diverged. A refusal changes neither the
  // cursor nor `tick`.
  if (midUnit_ || i_ >= j_.records.size()) return false;
  const JournalRecord& r = j_.records[i_];
  if (r.kind != JournalRecord::Ticks) return false;
  tick_ += r.delta;
  tick = tick_;
  if (r.pumps) {
    // The unit is not counted yet; TakePumpItem does that when it takes the pump. For a pumping
    // run of 2 the calls alternate tick, pump, tick, pump, and the last one moves to the next
    // record.
    midUnit_ = true;
  } else if (++used_ >= r.count) {
    ++i_, used_ = 0;
  }
  return true;
}

// Events come one a call, so the caller repeats until `end` is true. `event` is left alone when
// the pump ends.
bool JournalCursor::TakePumpItem(bool& end, JournalRecord& event) {
  if (midUnit_) {
    midUnit_ = false;
    end = true;
    if (++used_ >= j_.records[i_].count) ++i_, used_ = 0;
    return true;
  }
  if (i_ >= j_.records.size()) return false;
  const JournalRecord& r = j_.records[i_];
  switch (r.kind) {
    case JournalRecord::Pumps:
      end = true;
      if (++used_ >= r.count) ++i_, used_ = 0;
      return true;
    case JournalRecord::KeyDown:
    case JournalRecord::KeyUp:
    case JournalRecord::MouseUp:
    case JournalRecord::Focus:
    case JournalRecord::Close:
    case JournalRecord::MusicDone:
      end = false;
      event = r;
      ++i_, used_ = 0;
      return true;
    // A tick read, a frame's end or the run's end can't come inside a pump, so the record stays
    // where it is.
    default: return false;
  }
}

bool JournalCursor::TakeClose(int16_t& reason) {
  // Takes the record outside any pump, so no pump end is consumed with it.
  if (midUnit_ || i_ >= j_.records.size() || j_.records[i_].kind != JournalRecord::Close) return false;
  reason = j_.records[i_++].reason;
  used_ = 0;
  return true;
}

bool JournalCursor::TakeFrame(uint32_t& checksum) {
  if (midUnit_ || i_ >= j_.records.size() || j_.records[i_].kind != JournalRecord::Frame) return false;
  checksum = j_.records[i_++].checksum;
  used_ = 0;
  ++frames_;
  return true;
}

// The End record is only looked at, never taken, so this stays true once reached.
bool JournalCursor::AtEnd() const {
  return !midUnit_ && i_ < j_.records.size() && j_.records[i_].kind == JournalRecord::End;
}

std::string JournalCursor::Next() const {
  // Tested first because the index still points at the Ticks record whose pump is owed.
  if (midUnit_) return "a pump";
  if (i_ >= j_.records.size()) return "nothing";
  switch (j_.records[i_].kind) {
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
  // A value that is unset, empty or relative is passed over. A relative one would make the place
  // depend on the current directory.
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return std::string(x) + "/mosswarden";
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::string(home) + "/.local/state/mosswarden";
  return "";
}

// Only a name is returned; the file is made when the writer opens it. The old journals are removed
// before that, so room is left for one more.
std::string NewJournalPath(const std::string& folder, int keep, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty()) {
    error = "no folder for journals (neither XDG_STATE_HOME nor HOME is set)";
    return "";
  }
  fs::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + folder + " (" + ec.message() + ")";
    return "";
  }
  std::vector<std::string> old;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Other files in the folder are left alone. The size test keeps size() - 4 from wrapping.
    if (name.rfind("journal-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".mwj") == 0)
      old.push_back(name);
  }
  // The names carry a fixed-width stamp with the year first, so name order is age order, oldest
  // first.
  std::sort(old.begin(), old.end());
  const size_t room = keep > 1 ? static_cast<size_t>(keep - 1) : 0;
  // With keep 10 and 12 old journals, room is 9 and the first 3 go, leaving 9 and the new one.
  // Adding room to i avoids an unsigned underflow when there are fewer than room. A removal that
  // fails is passed over.
  for (size_t i = 0; i + room < old.size(); ++i) fs::remove(fs::path(folder) / old[i], ec);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  // The process id keeps two runs started in the same second from sharing a file.
  return folder + "/journal-" + stamp + "-" + std::to_string(::getpid()) + ".mwj";
}

}  // namespace plat
