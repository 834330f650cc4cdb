// Fuzzes the journal reader: ReadJournal on any bytes must either refuse with "byte N: ..." (or
// say it is not a journal), leaving what it was given untouched, or give records that end with the
// run's end and that a replay's cursor can walk to it; written out again they read back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/journal.h"

namespace {

// The journal's records as the replay meets them, each tick read by its value, runs undone.
std::string Walk(const plat::Journal& j) {
  std::string steps;
  uint32_t tick = 0;
  for (const plat::JournalRecord& r : j.records) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  plat::Journal j;
  j.header.version = "untouched";
  std::string error;
  const bool read = plat::ReadJournal(bytes, j, error);
  FUZZ_CHECK(read == error.empty());
  if (!read) {
    FUZZ_CHECK(error.rfind("byte ", 0) == 0 || error.find("not a") != std::string::npos);
    FUZZ_CHECK(j.header.version == "untouched" && j.records.empty());
    return 0;
  }
  FUZZ_CHECK(!j.records.empty() && j.records.back().kind == plat::JournalRecord::End);
  uint64_t units = 0;
  for (const plat::JournalRecord& r : j.records) {
    FUZZ_CHECK(r.count >= 1);
    units += r.count;
  }
  if (units > 20000) return 0;  // written out again below one unit at a time
  // The cursor walks every record to the end, as a replay that follows the run does.
  plat::JournalCursor c(j);
  for (;;) {
    uint32_t v = 0;
    bool end = false;
    plat::JournalRecord r{};
    if (c.TakeTick(v) || c.TakeFrame(v) || c.TakePumpItem(end, r)) continue;
    break;
  }
  FUZZ_CHECK(c.AtEnd());
  // Written out again, it reads back the same.
  plat::Journal again;
  FUZZ_CHECK(plat::ReadJournal(plat::JournalBytes(j), again, error));
  FUZZ_CHECK(again.header.version == j.header.version && again.header.seed == j.header.seed);
  FUZZ_CHECK(again.header.files.size() == j.header.files.size());
  FUZZ_CHECK(Pumps(Walk(again)) == Pumps(Walk(j)));
  return 0;
}
