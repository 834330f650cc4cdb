// The Standard MIDI File reader that gives a tune's length: bounds-checked, with no SDL, for every
// backend (the music players and the silent stand-in).
#include "formats/midi_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace plat {
namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds a quarter note

// A bounds-checked cursor over a range of bytes; every read fails cleanly at the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Left() const { return n_ - pos_; }
  bool Byte(uint8_t& b) {
    if (pos_ >= n_) return false;
    b = p_[pos_++];
    return true;
  }
  bool Be(int bytes, uint32_t& v) {
    if (Left() < static_cast<size_t>(bytes)) return false;
    v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p_[pos_++];
    return true;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  bool VarLen(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = 0;
      if (!Byte(b)) return false;
      v = (v << 7) | (b & 0x7Fu);
      if ((b & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(uint32_t bytes) {
    if (Left() < bytes) return false;
    pos_ += bytes;
    return true;
  }
  bool Tag(const char* four) {
    if (Left() < 4 || std::memcmp(p_ + pos_, four, 4) != 0) return false;
    pos_ += 4;
    return true;
  }
  const uint8_t* Here() const { return p_ + pos_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
};

struct TempoChange {
  uint64_t tick;
  uint32_t usPerQuarter;
};

// Reads one track's events: adds its tempo changes and returns in `endTick` the tick of its last
// event. On a fault returns false with `error`.
bool ReadTrack(Reader r, int index, std::vector<TempoChange>& tempos, uint64_t& endTick, std::string& error) {
  const std::string where = "track " + std::to_string(index) + ": ";
  uint64_t tick = 0;
  uint8_t running = 0;
  while (r.Left() > 0) {
    uint32_t delta = 0;
    uint8_t status = 0;
    if (!r.VarLen(delta)) return error = where + "a delta time runs past the track", false;
    tick += delta;
    if (!r.Byte(status)) return error = where + "an event is cut off", false;
    if (status == 0xFF) {  // meta event: type, length, data
      uint8_t type = 0;
      uint32_t len = 0;
      if (!r.Byte(type) || !r.VarLen(len) || r.Left() < len)
        return error = where + "a meta event runs past the track", false;
      if (type == 0x51 && len == 3) {
        const uint8_t* d = r.Here();
        tempos.push_back({tick, (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2]});
      }
      r.Skip(len);
      if (type == 0x2F) {  // end of track: its delta time counts in the length
        endTick = std::max(endTick, tick);
        break;
      }
    } else if (status == 0xF0 || status == 0xF7) {  // sysex: length, data
      uint32_t len = 0;
      if (!r.VarLen(len) || !r.Skip(len)) return error = where + "a sysex event runs past the track", false;
    } else {
      uint8_t first = status;
      if (status < 0x80) {  // running status: this byte is the first data byte
        if (running == 0) return error = where + "a data byte with no status before it", false;
        status = running;
      } else {
        if (status >= 0xF0) return error = where + "a system message inside a track", false;
        running = status;
        if (!r.Byte(first)) return error = where + "an event is cut off", false;
      }
      const uint8_t kind = status & 0xF0;
      if (kind != 0xC0 && kind != 0xD0 && !r.Skip(1)) return error = where + "an event is cut off", false;
    }
    endTick = std::max(endTick, tick);
  }
  return true;
}

}  // namespace

Result<uint32_t> MidiLengthMs(const std::vector<uint8_t>& bytes) {
  Reader r(bytes.data(), bytes.size());
  uint32_t headLen = 0, format = 0, tracks = 0, division = 0;
  if (!r.Tag("MThd") || !r.Be(4, headLen) || headLen < 6 || !r.Be(2, format) || !r.Be(2, tracks) ||
      !r.Be(2, division) || !r.Skip(headLen - 6))
    return Failure{"not a Standard MIDI File (no MThd header)"};
  if (format > 2) return Failure{"MIDI format " + std::to_string(format) + " is unknown"};
  if (tracks == 0) return Failure{"the file has no tracks"};
  if (division == 0) return Failure{"a time division of 0"};

  std::vector<TempoChange> tempos;
  uint64_t endTick = 0;
  uint32_t found = 0;
  while (found < tracks && r.Left() > 0) {
    char id[4];
    uint32_t len = 0;
    for (char& c : id) {
      uint8_t b = 0;
      if (!r.Byte(b)) return Failure{"a chunk header is cut off"};
      c = static_cast<char>(b);
    }
    if (!r.Be(4, len) || r.Left() < len) return Failure{"a chunk runs past the end of the file"};
    if (std::memcmp(id, "MTrk", 4) == 0) {
      if (std::string error; !ReadTrack(Reader(r.Here(), len), static_cast<int>(found), tempos, endTick, error))
        return Failure{error};
      ++found;
    }
    r.Skip(len);
  }
  if (found < tracks)
    return Failure{"the header names " + std::to_string(tracks) + " tracks, the file holds " + std::to_string(found)};

  double total = 0;         // ms
  if (division & 0x8000) {  // SMPTE: frames a second and ticks a frame
    const int fps = -static_cast<int8_t>(division >> 8);
    const int perFrame = static_cast<int>(division & 0xFF);
    if (fps <= 0 || perFrame == 0) return Failure{"a bad SMPTE time division"};
    total = static_cast<double>(endTick) * 1000.0 / ((fps == 29 ? 29.97 : fps) * perFrame);
  } else {
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    uint64_t tick = 0;
    uint32_t tempo = kDefaultTempo;
    for (const TempoChange& t : tempos) {
      if (t.tick >= endTick) break;
      total += static_cast<double>(t.tick - tick) * tempo / division / 1000.0;
      tick = t.tick;
      tempo = t.usPerQuarter;
    }
    total += static_cast<double>(endTick - tick) * tempo / division / 1000.0;
  }
  if (total > 4e9) return Failure{"the tune is too long"};
  return static_cast<uint32_t>(total + 0.999);  // never before the last event
}

}  // namespace plat
