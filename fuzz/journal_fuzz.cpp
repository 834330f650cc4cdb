// Fuzzes the journal reader: ReadJournal on any bytes must either refuse with "byte N: ..." (or
// say it is not a journal), or give records that a replay's
// cursor can walk to the run's end (or, for a journal without its end, to its cut); written out
// again they read back the same; cut anywhere after its header, a journal replays the same steps up
// to its cut; and the heap it takes stays the input's size and a little, whatever its records hold.
#include <sanitizer/allocator_interface.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/journal.h"

namespace {

// The heap's growth over `base`, the largest seen so far.
struct Peak {
  size_t base = __sanitizer_get_current_allocated_bytes();
  size_t most = 0;
  void Look() {
    const size_t now = __sanitizer_get_current_allocated_bytes();
    if (now > base && now - base > most) most = now - base;
  }
};

// The journal's records as the replay meets them, each tick read by its value, runs undone.
std::string Walk(const plat::Journal& j) {
  std::string steps;
  uint32_t tick = 0;
  for (const plat::JournalRecord& r : plat::JournalRecords(j)) {
    switch (r.kind) {
      case plat::JournalRecord::Ticks:
        for (uint32_t i = 0; i < r.count; ++i) steps += "T" + std::to_string(tick += r.delta) + (r.pumps ? "P" : "");
        break;
      case plat::JournalRecord::Pumps: steps += "P*" + std::to_string(r.count); break;
      case plat::JournalRecord::Frame: steps += "F" + std::to_string(r.checksum); break;
      case plat::JournalRecord::End: steps += "E" + std::to_string(r.status); break;
      default:
        steps += "e" + std::to_string(r.kind) + ":" + std::to_string(r.key) + "," + std::to_string(r.shift) + "," +
                 std::to_string(r.button) + "," + std::to_string(r.reason) + "," + std::to_string(r.code) + "," +
                 std::to_string(r.focus) + "," + std::to_string(r.pausedMs);
    }
  }
  return steps;
}

// Pumps gathered differently are the same pumps.
std::string Pumps(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "P*") == 0) {
      size_t j = i + 2;
      uint64_t n = 0;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') n = n * 10 + static_cast<uint64_t>(s[j++] - '0');
      out.append(n, 'P');
      i = j - 1;
    } else {
      out += s[i];
    }
  }
  return out;
}

// One step of a replay: the first of a tick read, a frame's end or a pump's item the cursor takes.
// 0 when it takes none; else the step's kind, with its value in `v`.
int Step(plat::JournalCursor& c, uint64_t& v) {
  uint32_t x = 0;
  bool end = false;
  plat::JournalRecord r{};
  if (c.TakeTick(x)) return v = x, 1;
  if (c.TakeFrame(x)) return v = x, 2;
  if (c.TakePumpItem(end, r)) return v = end ? 0 : (uint64_t{r.kind} << 32 | static_cast<uint16_t>(r.key)), 3;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Peak peak;
  plat::Result<plat::Journal> read = plat::ReadJournal(std::string(reinterpret_cast<const char*>(data), size));
  peak.Look();
  if (!read) {
    FUZZ_CHECK(read.Why().rfind("byte ", 0) == 0 || read.Why().find("not a") != std::string::npos);
    return 0;
  }
  const plat::Journal& j = *read;
  FUZZ_CHECK(j.recordsAt <= j.recordsEnd && j.recordsEnd <= size);
  FUZZ_CHECK(j.cut || j.recordsEnd == size);  // a whole journal has nothing after its end
  // The cursor walks every record to the end (or the cut), as a replay that follows the run does,
  // in the memory the bytes take.
  uint64_t units = 0, frames = 0;
  {
    plat::JournalRecordReader reader(j);
    for (plat::JournalRecord r; reader.Next(r);) {
      FUZZ_CHECK(r.count >= 1);
      units += r.count;
      frames += r.kind == plat::JournalRecord::Frame;
    }
  }
  FUZZ_CHECK(frames == j.frames);
  // A few bytes can claim billions of tick reads (a run's count); walking them one by one proves
  // nothing more than walking a million, and would outlast the fuzzer's time limit.
  if (units > (uint64_t{1} << 20)) return 0;
  plat::JournalCursor c(j);
  uint64_t v = 0;
  for (uint64_t steps = 0; Step(c, v) != 0; ++steps)
    if (steps % 4096 == 0) peak.Look();
  peak.Look();
  FUZZ_CHECK(j.cut ? c.AtCut() : c.AtEnd());
  FUZZ_CHECK(c.Frames() == j.frames);
  // The input twice (the fuzzer's and the journal's copy) and a little: no memory for each record.
  FUZZ_CHECK(peak.most <= 2 * size + (size_t{1} << 20));

  // Cut after its header at a place the input chooses, it replays the same steps up to the cut.
  if (j.recordsEnd > j.recordsAt) {
    const size_t at = j.recordsAt + (data[size - 1] * 7919u + size) % (j.recordsEnd - j.recordsAt);
    plat::Result<plat::Journal> readCut = plat::ReadJournal(j.bytes.substr(0, at));
    FUZZ_CHECK(readCut);
    const plat::Journal& cut = *readCut;
    FUZZ_CHECK(cut.cut && cut.recordsEnd <= at && cut.frames <= j.frames);
    plat::JournalCursor whole(j), part(cut);
    for (;;) {
      uint64_t a = 0, b = 0;
      const int kind = Step(part, a);
      if (kind == 0) break;
      FUZZ_CHECK(kind == Step(whole, b) && a == b);
    }
    FUZZ_CHECK(part.AtCut() && part.Frames() == cut.frames);
  }

  if (units > 20000) return 0;  // written out again below one unit at a time
  // Written out again, it reads back the same.
  plat::Result<plat::Journal> readAgain = plat::ReadJournal(plat::JournalBytes(j.header, plat::JournalRecords(j)));
  FUZZ_CHECK(readAgain);
  const plat::Journal& again = *readAgain;
  FUZZ_CHECK(again.header.version == j.header.version && again.header.seed == j.header.seed);
  FUZZ_CHECK(again.header.files.size() == j.header.files.size());
  FUZZ_CHECK(again.cut == j.cut && again.frames == j.frames);
  FUZZ_CHECK(Pumps(Walk(again)) == Pumps(Walk(j)));
  return 0;
}
