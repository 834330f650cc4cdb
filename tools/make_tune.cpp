// make_tune OUT.mid [NOTES.tune]: compiles the game's tune from its text notation (tools/tune/incune.tune)
// into a Standard MIDI File, format 1: a conductor track with tempo, meter and key, then one track per instrument.
// The notation and its checks are described at the top of the .tune file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// 480 divides evenly down to the shortest length allowed: a 1/32 note is 60 ticks and a dotted one
// 90, so no length is ever rounded and bars can be compared exactly.
constexpr int kTicksPerQuarter = 480;
constexpr int kTicksPerWhole = 4 * kTicksPerQuarter;

struct DrumName {
  std::string_view name;
  int key;
};
// General MIDI percussion keys (channel 10).
constexpr DrumName kDrums[] = {
    {"kick", 36},  {"stick", 37}, {"snare", 38}, {"clap", 39},   {"hat", 42},    {"pedal", 44},  {"ohat", 46},
    {"crash", 49}, {"ride", 51},  {"tamb", 54},  {"shaker", 70}, {"lowtom", 45}, {"midtom", 47}, {"hitom", 50},
};

struct KeyName {
  std::string_view name;
  int majorSharps;  // sharps (negative: flats) of the major key on this tonic
};
// Runs past 7 sharps because minor keys subtract 3: G# minor is 8 - 3 = 5, although G# major
// itself is refused.
constexpr KeyName kKeys[] = {
    {"Cb", -7}, {"Gb", -6}, {"Db", -5}, {"Ab", -4}, {"Eb", -3}, {"Bb", -2}, {"F", -1}, {"C", 0},  {"G", 1},
    {"D", 2},   {"A", 3},   {"E", 4},   {"B", 5},   {"F#", 6},  {"C#", 7},  {"G#", 8}, {"D#", 9}, {"A#", 10},
};

// One chord or single note. Rests are not stored; they only advance the parser's position.
struct Note {
  int tick;  // from the start of its section
  int length;
  std::vector<int> keys;
  int velocity;
};

// One line of music within a section. Voices of a section sound together, so Compile requires
// their bar counts to agree.
struct Voice {
  std::vector<Note> notes;
  int bars = 0;
};

struct Track {
  std::string name;
  int channel = 0;  // 0-based
  int program = 0;
  int volume = 100;
  int pan = 64;
  int reverb = 40;
  int chorus = 0;
  // Section name to its voices. A section is stored once per track, however often the form repeats
  // it.
  std::map<std::string, std::vector<Voice>> sections;
};

struct Tune {
  int tempo = 120;
  int beats = 4;
  int beatUnit = 4;
  int sharps = 0;
  bool minor = false;
  std::vector<std::string> form;
  std::vector<Track> tracks;
  // Both 3/4 and 6/8 give 1440 ticks. The division is exact because the parser accepts only units
  // that are powers of two up to 16.
  int BarTicks() const { return beats * (kTicksPerWhole / beatUnit); }
};

[[noreturn]] void Fail(int line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

// The used count rejects trailing characters that stoi would ignore, such as the x in 12x. Both
// bounds are allowed values.
int ParseInt(int line, const std::string& s, int lo, int hi) {
  std::size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(s, &used);
  } catch (const std::exception&) {
    Fail(line, "expected a number, got '" + s + "'");
  }
  if (used != s.size() || v < lo || v > hi) {
    Fail(line, "'" + s + "' is not a number in " + std::to_string(lo) + ".." + std::to_string(hi));
  }
  return v;
}

// One key: a drum name, or a note name with octave (C4 = 60).
int ParseKey(int line, const std::string& s) {
  // Drum names are all lower case and note letters upper case, so trying drums first cannot hide a
  // pitch.
  for (const DrumName& d : kDrums) {
    if (s == d.name) return d.key;
  }
  constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (s.empty() || s[0] < 'A' || s[0] > 'G') Fail(line, "unknown pitch '" + s + "'");
  // Semitones above C. Accidentals then add up, and octave -1 starts at key 0: Bb3 is 11 - 1 + 12
  // * 4 = 58.
  int key = kSteps[s[0] - 'A'];
  std::size_t i = 1;
  for (; i < s.size() && (s[i] == '#' || s[i] == 'b'); ++i) key += s[i] == '#' ? 1 : -1;
  if (i == s.size()) Fail(line, "pitch '" + s + "' has no octave");
  key += 12 * (ParseInt(line, s.substr(i), -1, 9) + 1);
  if (key < 0 || key > 127) Fail(line, "pitch '" + s + "' is outside the MIDI range");
  return key;
}

// A length such as 4 (quarter), 8. (dotted eighth) or 1 (whole), in ticks.
int ParseLength(int line, std::string s) {
  const bool dotted = !s.empty() && s.back() == '.';
  if (dotted) s.pop_back();
  const int d = ParseInt(line, s, 1, 32);
  if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 32) Fail(line, "length must be 1, 2, 4, 8, 16 or 32");
  // For 8. this gives 1920 / 8 = 240 ticks, and the dot adds half to make 360.
  const int ticks = kTicksPerWhole / d;
  return dotted ? ticks + ticks / 2 : ticks;
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Reads the notation, checking every bar's length as it goes.
class Parser {
 public:
  // Good for one tune: the result is moved out of the parser at the end. Each line is stripped of
  // its comment, split into words and handed to Statement, and any error throws with the current
  // line number.
  Tune Parse(std::istream& in) {
    std::string text;
    for (line_ = 1; std::getline(in, text); ++line_) {
      if (const auto hash = text.find('#'); hash != std::string::npos) {
        // '#' opens a comment unless it is a sharp inside a pitch.
        std::size_t cut = hash;
        // Skips each # that directly follows a letter A to G. In "C#4 # soft" the first is kept
        // and the cut falls at the second. A comment therefore needs a space or other character
        // between such a letter and its #.
        while (cut != std::string::npos && cut > 0 && text[cut - 1] >= 'A' && text[cut - 1] <= 'G') {
          cut = text.find('#', cut + 1);
        }
        if (cut != std::string::npos) text.resize(cut);
      }
      const std::vector<std::string> w = Words(text);
      if (!w.empty()) Statement(w);
    }
    CloseVoice();
    return std::move(tune_);
  }

 private:
  // The first word picks the statement, and the word count is part of each test, so a known word
  // with the wrong number of arguments ends in the final error. Music lines must start with a bar
  // line, a v word or %.
  void Statement(const std::vector<std::string>& w) {
    const std::string& head = w[0];
    if (head == "tempo" && w.size() == 2) {
      tune_.tempo = ParseInt(line_, w[1], 20, 300);
    } else if (head == "meter" && w.size() == 3) {
      // Bars are checked against the meter in force when they are read, 4/4 by default, so this
      // line has to come before the music it governs.
      tune_.beats = ParseInt(line_, w[1], 1, 16);
      tune_.beatUnit = ParseInt(line_, w[2], 1, 16);
      if (kTicksPerWhole % tune_.beatUnit != 0 || (tune_.beatUnit & (tune_.beatUnit - 1)) != 0) {
        Fail(line_, "the meter's unit must be 1, 2, 4, 8 or 16");
      }
    } else if (head == "key" && w.size() == 3 && (w[2] == "major" || w[2] == "minor")) {
      tune_.minor = w[2] == "minor";
      const auto it =
          std::find_if(std::begin(kKeys), std::end(kKeys), [&](const KeyName& k) { return k.name == w[1]; });
      if (it == std::end(kKeys)) Fail(line_, "unknown key '" + w[1] + "'");
      // A minor key has three sharps fewer than the major on the same tonic: A goes from 3 to 0, C
      // from 0 to -3. The MIDI field holds only -7 to 7.
      tune_.sharps = it->majorSharps - (tune_.minor ? 3 : 0);
      if (tune_.sharps < -7 || tune_.sharps > 7)
        Fail(line_, "key '" + w[1] + " " + w[2] + "' needs over 7 accidentals");
    } else if (head == "form" && w.size() >= 2) {
      tune_.form.assign(w.begin() + 1, w.end());
    } else if (head == "track" && w.size() >= 2 && w.size() % 2 == 0) {
      CloseVoice();
      Track t;
      t.name = w[1];
      for (std::size_t i = 2; i < w.size(); i += 2) {
        const std::string& key = w[i];
        if (key == "channel") {
          t.channel = ParseInt(line_, w[i + 1], 1, 16) - 1;
        } else if (key == "program") {
          t.program = ParseInt(line_, w[i + 1], 0, 127);
        } else if (key == "volume") {
          t.volume = ParseInt(line_, w[i + 1], 0, 127);
        } else if (key == "pan") {
          t.pan = ParseInt(line_, w[i + 1], 0, 127);
        } else if (key == "reverb") {
          t.reverb = ParseInt(line_, w[i + 1], 0, 127);
        } else if (key == "chorus") {
          t.chorus = ParseInt(line_, w[i + 1], 0, 127);
        } else {
          Fail(line_, "unknown track setting '" + key + "'");
        }
      }
      tune_.tracks.push_back(std::move(t));
      // The pointer refers into an earlier track, which push_back may have moved. Clearing it also
      // makes a voice line fail until this track opens a section.
      section_ = nullptr;
    } else if (head == "section" && w.size() == 2) {
      CloseVoice();
      if (tune_.tracks.empty()) Fail(line_, "section outside a track");
      // try_emplace leaves an existing entry alone and reports it, which exposes the duplicate.
      // Map entries do not move on later inserts, so section_ stays valid while sections are
      // added.
      auto [it, fresh] = tune_.tracks.back().sections.try_emplace(w[1]);
      if (!fresh) Fail(line_, "section '" + w[1] + "' given twice in this track");
      section_ = &it->second;
      // A section starts with its first voice already open, so a voice line is for the second and
      // later ones. One placed straight after section would leave an empty voice of 0 bars, which
      // Compile rejects beside a voice that has bars.
      OpenVoice();
    } else if (head == "voice" && w.size() == 1) {
      if (section_ == nullptr) Fail(line_, "voice outside a section");
      CloseVoice();
      OpenVoice();
    } else if (head == "|" || head[0] == 'v' || head == "%") {
      Music(w);
    } else {
      Fail(line_, "cannot read '" + head + "'");
    }
  }

  // Length and velocity carry over from note to note, so they are reset here; otherwise a voice
  // would depend on how the one before it ended. Positions restart at 0 because voices of a
  // section run in parallel.
  void OpenVoice() {
    section_->emplace_back();
    voiceOpen_ = true;
    length_ = kTicksPerQuarter;
    velocity_ = 90;
    barStart_ = 0;
    pos_ = 0;
    barFirstNote_ = 0;
    lastBarFirst_.reset();
  }

  void CloseVoice() {
    if (voiceOpen_ && pos_ != barStart_) Fail(line_, "the last bar is not closed with |");
    voiceOpen_ = false;
  }

  Voice& Current() { return section_->back(); }

  // Handles the tokens from left to right and insists that the line ends on a bar boundary, so a
  // bar cannot continue on the next line.
  void Music(const std::vector<std::string>& w) {
    if (!voiceOpen_) Fail(line_, "notes outside a section");
    for (const std::string& tok : w) {
      if (tok == "|") {
        EndBar();
      } else if (tok == "%") {
        RepeatBar();
      } else if (tok.size() >= 2 && tok[0] == 'v' && std::isdigit(static_cast<unsigned char>(tok[1]))) {
        velocity_ = ParseInt(line_, tok.substr(1), 1, 127);
      } else {
        NoteToken(tok);
      }
    }
    if (pos_ != barStart_) Fail(line_, "a bar runs past the end of the line; close it with |");
  }

  void EndBar() {
    // Also lets a bar line follow %, which has already closed its own bar.
    if (pos_ == barStart_) return;  // "| |" and a line's opening "|" close nothing
    const int bar = tune_.BarTicks();
    if (pos_ - barStart_ != bar) {
      Fail(line_, "bar " + std::to_string(Current().bars + 1) + " lasts " + std::to_string(pos_ - barStart_) +
                      " ticks, the meter wants " + std::to_string(bar));
    }
    // Remembered as an index and a count, not as pointers, because the note vector may reallocate
    // as it grows.
    lastBarFirst_ = barFirstNote_;
    lastBarNotes_ = Current().notes.size() - barFirstNote_;
    barStart_ = pos_;
    barFirstNote_ = Current().notes.size();
    ++Current().bars;
  }

  void RepeatBar() {
    if (pos_ != barStart_) Fail(line_, "% must stand alone between bar lines");
    if (!lastBarFirst_) Fail(line_, "% with no bar before it");
    Voice& v = Current();
    const int bar = tune_.BarTicks();
    const std::size_t from = *lastBarFirst_;
    const std::size_t count = lastBarNotes_;
    for (std::size_t i = 0; i < count; ++i) {
      // Copied before push_back, which may move the vector's storage. EndBar then makes the copy
      // the latest bar, so repeated % signs chain: a note at tick 0 in 4/4 is repeated at 1920,
      // then at 3840. A bar of rests copies nothing but still takes its time.
      Note n = v.notes[from + i];
      n.tick += bar;
      v.notes.push_back(n);
    }
    pos_ += bar;
    EndBar();
  }

  // Peels the token from the back: first !, then the length, then the pitches. C4+E4+G4:2 yields
  // keys 60, 64 and 67 for 960 ticks. The length stays in force for later notes, while the accent
  // applies to this token alone.
  void NoteToken(std::string tok) {
    int velocity = velocity_;
    if (!tok.empty() && tok.back() == '!') {
      tok.pop_back();
      velocity = std::min(127, velocity + 20);
    }
    if (const auto colon = tok.find(':'); colon != std::string::npos) {
      length_ = ParseLength(line_, tok.substr(colon + 1));
      tok.resize(colon);
    }
    // A rest, r, adds no note but still moves the position below, so it counts toward the bar's
    // length.
    if (tok != "r") {
      Note n{pos_, length_, {}, velocity};
      std::size_t start = 0;
      while (true) {
        const std::size_t plus = tok.find('+', start);
        n.keys.push_back(ParseKey(line_, tok.substr(start, plus - start)));
        if (plus == std::string::npos) break;
        start = plus + 1;
      }
      Current().notes.push_back(std::move(n));
    }
    pos_ += length_;
  }

  Tune tune_;
  int line_ = 0;
  std::vector<Voice>* section_ = nullptr;
  bool voiceOpen_ = false;
  int length_ = kTicksPerQuarter;
  int velocity_ = 90;
  int barStart_ = 0;
  int pos_ = 0;
  std::size_t barFirstNote_ = 0;
  std::optional<std::size_t> lastBarFirst_;
  std::size_t lastBarNotes_ = 0;
};

// A timed MIDI message, with tick counted from the start of the tune. TrackChunk turns these
// absolute times into the gaps the file stores.
struct Event {
  int tick;
  // If a key is struck again on the tick where it ends, the release has to come first, or it would
  // silence the new note at once.
  int order;  // at one tick: releases first, then settings, then new notes
  std::vector<std::uint8_t> bytes;
};

// MIDI's variable-length number: 7 bits per byte, highest group first, with the top bit set on all
// bytes but the last. Groups are gathered lowest first and emitted in reverse: 480 becomes 83 60
// in hex. Five bytes cover any 32-bit value.
void PutVarLen(std::string& out, std::uint32_t v) {
  std::uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while ((v >>= 7) != 0) buf[n++] = static_cast<std::uint8_t>(0x80 | (v & 0x7F));
  while (n > 0) out.push_back(static_cast<char>(buf[--n]));
}

void PutBigEndian(std::string& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length goes into a single byte of that same format, so data has to stay below 128 bytes.
// Order 1 places it before notes on the same tick.
Event Meta(int tick, std::uint8_t type, const std::string& data) {
  Event e{tick, 1, {0xFF, type}};
  e.bytes.push_back(static_cast<std::uint8_t>(data.size()));
  e.bytes.insert(e.bytes.end(), data.begin(), data.end());
  return e;
}

// One MTrk chunk; the end-of-track event sits at `end`.
std::string TrackChunk(std::vector<Event> events, int end) {
  // Stable, so events equal in tick and order keep the sequence they were added in: name, program,
  // then controllers at tick 0.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  std::string body;
  int now = 0;
  for (const Event& e : events) {
    PutVarLen(body, static_cast<std::uint32_t>(e.tick - now));
    now = e.tick;
    body.append(e.bytes.begin(), e.bytes.end());
  }
  // No event may lie after end, since a negative gap would wrap to a huge unsigned number. Passing
  // the same end for every track makes them all equally long, even those that finish on rests.
  PutVarLen(body, static_cast<std::uint32_t>(end - now));
  body += "\xFF\x2F";
  // The zero length byte is added on its own because appending a C string stops at its first zero.
  body.push_back('\0');
  std::string chunk = "MTrk";
  PutBigEndian(chunk, static_cast<std::uint32_t>(body.size()), 4);
  return chunk + body;
}

// Lays the sections out along the form and writes the file's bytes; throws if the tune would not loop cleanly.
std::string Compile(const Tune& tune) {
  if (tune.form.empty()) throw std::runtime_error("the tune has no form");
  if (tune.tracks.empty()) throw std::runtime_error("the tune has no tracks");
  const int bar = tune.BarTicks();
  // Every voice of a section must span the same bars, in every track that plays it.
  std::map<std::string, int> sectionBars;
  for (const Track& t : tune.tracks) {
    for (const auto& [name, voices] : t.sections) {
      if (std::find(tune.form.begin(), tune.form.end(), name) == tune.form.end()) {
        throw std::runtime_error("track " + t.name + ": section " + name + " is not in the form");
      }
      for (const Voice& v : voices) {
        // The first voice met sets the section's bar count, and every later one, in this track or
        // another, is compared with it.
        auto [it, fresh] = sectionBars.try_emplace(name, v.bars);
        if (!fresh && it->second != v.bars) {
          throw std::runtime_error("track " + t.name + ": section " + name + " has " + std::to_string(v.bars) +
                                   " bars where another part has " + std::to_string(it->second));
        }
      }
    }
  }
  // One start tick per form entry, so a repeated section gets several. For form A B A in 4/4 with
  // A of 4 bars and B of 2, the starts are 0, 7680 and 11520, and the end is 19200.
  std::vector<int> sectionStart;
  int end = 0;
  for (const std::string& name : tune.form) {
    const auto it = sectionBars.find(name);
    if (it == sectionBars.end()) throw std::runtime_error("no track plays section " + name);
    sectionStart.push_back(end);
    end += it->second * bar;
  }

  std::vector<std::string> chunks;
  {
    std::vector<Event> conductor;
    conductor.push_back(Meta(0, 0x03, "IncunE"));
    // MIDI stores tempo as microseconds per quarter note in three bytes: 120 gives 500000. The
    // slowest tempo allowed, 20, gives 3000000, which still fits in 24 bits.
    const std::uint32_t usPerQuarter = 60'000'000u / static_cast<std::uint32_t>(tune.tempo);
    conductor.push_back(
        Meta(0, 0x51,
             std::string{static_cast<char>(usPerQuarter >> 16), static_cast<char>((usPerQuarter >> 8) & 0xFF),
                         static_cast<char>(usPerQuarter & 0xFF)}));
    // The time signature stores its unit as a power of two, so 8 is written as 3.
    int unitLog = 0;
    while ((1 << unitLog) < tune.beatUnit) ++unitLog;
    conductor.push_back(Meta(0, 0x58, std::string{static_cast<char>(tune.beats), static_cast<char>(unitLog), 24, 8}));
    // The character list keeps the zero bytes that C major consists of; a C string would end at
    // the first.
    conductor.push_back(
        Meta(0, 0x59, std::string{static_cast<char>(static_cast<std::int8_t>(tune.sharps)), tune.minor ? '\1' : '\0'}));
    chunks.push_back(TrackChunk(std::move(conductor), end));
  }

  // Collected over all tracks, so one instrument sounding to the end is enough. Notes lie inside
  // complete bars and cannot pass end, so a mismatch below means silence at the close.
  int lastRelease = 0;
  for (const Track& t : tune.tracks) {
    const auto ch = static_cast<std::uint8_t>(t.channel);
    std::vector<Event> events;
    events.push_back(Meta(0, 0x03, t.name));
    events.push_back({0, 1, {static_cast<std::uint8_t>(0xC0 | ch), static_cast<std::uint8_t>(t.program)}});
    // Controllers: volume 7, pan 10, reverb send 91, chorus send 93.
    const std::pair<std::uint8_t, int> controls[] = {{7, t.volume}, {10, t.pan}, {91, t.reverb}, {93, t.chorus}};
    for (const auto& [cc, value] : controls) {
      events.push_back({0, 1, {static_cast<std::uint8_t>(0xB0 | ch), cc, static_cast<std::uint8_t>(value)}});
    }
    for (std::size_t s = 0; s < tune.form.size(); ++s) {
      const auto it = t.sections.find(tune.form[s]);
      if (it == t.sections.end()) continue;  // the track rests through this section
      for (const Voice& v : it->second) {
        for (const Note& n : v.notes) {
          // Ticks in a note count from its section, so the same notes are written again at each
          // place the form names the section.
          const int on = sectionStart[s] + n.tick;
          const int off = on + n.length;
          lastRelease = std::max(lastRelease, off);
          for (int key : n.keys) {
            const auto k = static_cast<std::uint8_t>(key);
            events.push_back({on, 2, {static_cast<std::uint8_t>(0x90 | ch), k, static_cast<std::uint8_t>(n.velocity)}});
            events.push_back({off, 0, {static_cast<std::uint8_t>(0x80 | ch), k, 64}});
          }
        }
      }
    }
    chunks.push_back(TrackChunk(std::move(events), end));
  }
  // The game restarts the tune the moment it ends: a silent tail would break the beat at the seam.
  if (lastRelease != end) {
    throw std::runtime_error("the last note is released " + std::to_string(end - lastRelease) +
                             " ticks before the end; the loop needs a note sounding to the last beat");
  }

  std::string file = "MThd";
  // The header's length is 6 bytes: the three 2-byte fields that follow, format, track count and
  // ticks per quarter.
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 1, 2);  // format 1
  PutBigEndian(file, static_cast<std::uint32_t>(chunks.size()), 2);
  PutBigEndian(file, kTicksPerQuarter, 2);
  for (const std::string& c : chunks) file += c;
  return file;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef MW_TUNE_NOTES
  const char* notes = argc == 3 ? argv[2] : MW_TUNE_NOTES;
#else
  const char* notes = argc == 3 ? argv[2] : nullptr;
#endif
  if ((argc != 2 && argc != 3) || notes == nullptr) {
    std::fprintf(stderr, "usage: make_tune OUT.mid [NOTES.tune]\n");
    return 2;
  }
  std::ifstream in(notes);
  if (!in) {
    std::fprintf(stderr, "make_tune: cannot read %s\n", notes);
    return 1;
  }
  std::string bytes;
  try {
    // The whole file is built in memory before the output is opened, so a mistake in the notation
    // leaves an existing output file as it was.
    bytes = Compile(Parser().Parse(in));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_tune: %s: %s\n", notes, e.what());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_tune: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
