// The game state as JSON for scripted runs (every field by its own name, booleans as -1/0), and a
// cheap checksum of the same fields for the journal's frames.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "core/core.h"
#include "platform/sound.h"

namespace mw {
namespace {

// Returns `s` as a JSON string, quotes included. Bytes of 0x80 and above pass through unchanged,
// so the result keeps the input's encoding.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  // The bytes are read unsigned: with a signed char, those from 0x80 up would be negative and fall
  // into the `c < 0x20` escape below.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string Num(double v) {
  // JSON has no infinity or NaN, so such a value is written as null.
  if (!std::isfinite(v)) return "null";
  std::ostringstream os;
  // Nine significant digits are enough to bring a 32-bit float back exactly.
  os.precision(9);
  os << v;
  return os.str();
}

// Writes "name": value pairs separated by commas.
class Obj {
 public:
  // The constructor writes the opening brace and the destructor the closing one, so `out` must
  // outlive the object and is complete JSON only once the object's scope has ended.
  explicit Obj(std::string& out) : out_(out) { out_ += "{"; }
  ~Obj() { out_ += "}"; }
  // `v` goes in unquoted and unchecked, so it must already be JSON: a number, null, or the result
  // of Quote, Box, Array or a finished Obj.
  Obj& Raw(const char* name, const std::string& v) {
    if (!first_) out_ += ",";
    first_ = false;
    out_ += Quote(name) + ":" + v;
    return *this;
  }
  Obj& N(const char* name, double v) { return Raw(name, Num(v)); }

 private:
  std::string& out_;
  bool first_ = true;
};

std::string Box(const HitBox& b) {
  std::string s;
  {
    // The inner block ends `o` before the return; otherwise the return value could be made before
    // the destructor adds the closing brace.
    Obj o(s);
    o.N("left", b.left).N("top", b.top).N("right", b.right).N("bottom", b.bottom);
  }
  return s;
}

// Both ends are included, and `hi` below `lo` gives "[]": with no people, Array(1, 0, ...) never
// calls `item`. `item` must return finished JSON text.
template <typename F>
std::string Array(int lo, int hi, F item) {
  std::string s = "[";
  for (int i = lo; i <= hi; ++i) {
    if (i > lo) s += ",";
    s += item(i);
  }
  return s + "]";
}

// 64-bit FNV-1a over the bytes of each value added.
class Sum {
 public:
  // Hashes the value's own bytes, so it suits plain numbers and flags, not types with padding or
  // pointers. Changing a field's width changes the sum even when its value stays the same.
  template <typename T>
  Sum& operator<<(const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    return *this;
  }
  // The length goes in first so that the border between strings counts: "ab", "c" and "a", "bc"
  // would otherwise add the same bytes.
  Sum& operator<<(const std::string& s) {
    *this << s.size();
    for (unsigned char c : s) h_ = (h_ ^ c) * 1099511628211ull;
    return *this;
  }
  Sum& operator<<(const HitBox& b) { return *this << b.left << b.top << b.right << b.bottom; }
  uint64_t Value() const { return h_; }

 private:
  uint64_t h_ = 14695981039346656037ull;
};

}  // namespace

// The sum depends on the order of the fields as well as their values, so sums compare only when
// made with the same list in the same order.
uint64_t StateChecksum(const Game& g) {
  // The fields of StateJson but the tick count (the journal holds every read of it) and what the
  // sound device plays (a real device's channels end on their own time), read without side effects.
  Sum s;
  s << g.ScreenTileX << g.ScreenTileY << g.GuyX << g.GuyY << g.StepX << g.StepY << g.WalkStep << g.Facing;
  s << g.FramePhase << g.SwordFrames << g.HurtCooldown << g.Running << g.ColourDepth;
  s << g.UpPressed << g.DownPressed << g.LeftPressed << g.RightPressed << g.APressed << g.SPressed;
  s << g.IPressed << g.EscPressed << g.F1Pressed << g.ZPressed;
  s << g.HP << g.MaxHP << g.Mana << g.MaxMana << g.Gems << g.Keys << g.Bombs << g.GuyHitBox;
  s << g.PeopleCount << g.TwipsPerPixelX << g.TwipsPerPixelY << g.GameMode << g.BugSection;
  s << g.LeadCol << g.LeadRow << g.MapWidth << g.MapHeight;
  if (!g.TileTags.Empty())
    for (int i = g.TileTags.Lo(); i <= g.TileTags.Hi(); ++i) s << g.TileTags(i);
  // People are numbered from 1. Entries beyond PeopleCount are left out, but the count itself was
  // added above.
  for (int i = 1; i <= g.PeopleCount; ++i) {
    const Person& p = g.People[static_cast<size_t>(i)];
    s << p.TileX << p.TileY << p.PixelX << p.PixelY << p.TargetX << p.TargetY << p.MoveX << p.MoveY;
    s << p.Facing << p.WanderRange << p.Health << p.StunFrames << p.Box;
  }
  for (int i = 0; i <= 50; ++i) {
    const Pickup& p = g.Pickups[static_cast<size_t>(i)];
    s << p.TileX << p.TileY << p.PixelX << p.PixelY << p.Kind << p.Life;
  }
  s << g.BoomX << g.BoomY << g.BoomDX << g.BoomDY << g.BoomActive << g.BoomOutbound << g.BoomAge << g.BoomRange;
  // Only whether a slot is filled is added, since a buffer's address can differ from run to run.
  for (int i = 0; i <= 7; ++i) s << (g.SoundBuffers[static_cast<size_t>(i)] != nullptr);
  // The message boxes count by number only; their titles and texts appear just in StateJson.
  s << g.FrameCount << g.plat.MessageBoxes().size();
  return s.Value();
}

std::string StateJson(Game& g) {
  std::string s;
  {
    Obj o(s);
    o.N("ScreenTileX", g.ScreenTileX).N("ScreenTileY", g.ScreenTileY).N("GuyX", g.GuyX).N("GuyY", g.GuyY);
    o.N("StepX", g.StepX).N("StepY", g.StepY).N("WalkStep", g.WalkStep).N("Facing", g.Facing);
    o.N("FramePhase", g.FramePhase).N("SwordFrames", g.SwordFrames).N("HurtCooldown", g.HurtCooldown);
    o.N("Running", g.Running).N("ColourDepth", g.ColourDepth);
    o.N("UpPressed", g.UpPressed).N("DownPressed", g.DownPressed).N("LeftPressed", g.LeftPressed);
    o.N("RightPressed", g.RightPressed).N("APressed", g.APressed).N("SPressed", g.SPressed);
    o.N("IPressed", g.IPressed).N("EscPressed", g.EscPressed).N("F1Pressed", g.F1Pressed);
    o.N("ZPressed", g.ZPressed);
    o.N("HP", g.HP).N("MaxHP", g.MaxHP).N("Mana", g.Mana).N("MaxMana", g.MaxMana);
    o.N("Gems", g.Gems).N("Keys", g.Keys).N("Bombs", g.Bombs).Raw("GuyHitBox", Box(g.GuyHitBox));
    o.N("PeopleCount", g.PeopleCount).N("TwipsPerPixelX", g.TwipsPerPixelX);
    o.N("TwipsPerPixelY", g.TwipsPerPixelY).N("GameMode", g.GameMode).N("BugSection", g.BugSection);
    o.N("LeadCol", g.LeadCol).N("LeadRow", g.LeadRow);
    o.N("MapWidth", g.MapWidth).N("MapHeight", g.MapHeight);
    // An empty tag list is written as null, not as "[]", and its bounds are not read. Otherwise
    // the first JSON element is the tag at Lo().
    o.Raw("TileTags", g.TileTags.Empty() ? "null" : Array(g.TileTags.Lo(), g.TileTags.Hi(), [&](int i) {
            return Quote(g.TileTags(i));
          }));
    // The JSON array counts from 0, so its element 0 is People[1].
    o.Raw("People", Array(1, g.PeopleCount, [&](int i) {
            const Person& p = g.People[static_cast<size_t>(i)];
            std::string r;
            {
              Obj q(r);
              q.N("TileX", p.TileX).N("TileY", p.TileY).N("PixelX", p.PixelX).N("PixelY", p.PixelY);
              q.N("TargetX", p.TargetX).N("TargetY", p.TargetY).N("MoveX", p.MoveX).N("MoveY", p.MoveY);
              q.N("Facing", p.Facing).N("WanderRange", p.WanderRange).N("Health", p.Health);
              q.N("StunFrames", p.StunFrames).Raw("Box", Box(p.Box));
            }
            return r;
          }));
    o.Raw("Pickups", Array(0, 50, [&](int i) {
            const Pickup& p = g.Pickups[static_cast<size_t>(i)];
            std::string r;
            {
              Obj q(r);
              q.N("TileX", p.TileX).N("TileY", p.TileY).N("PixelX", p.PixelX).N("PixelY", p.PixelY);
              q.N("Kind", p.Kind).N("Life", p.Life);
            }
            return r;
          }));
    o.N("BoomX", g.BoomX).N("BoomY", g.BoomY).N("BoomDX", g.BoomDX).N("BoomDY", g.BoomDY);
    o.N("BoomActive", g.BoomActive).N("BoomOutbound", g.BoomOutbound).N("BoomAge", g.BoomAge);
    o.N("BoomRange", g.BoomRange);
    o.Raw("SoundBuffers", Array(0, 7, [&](int i) {
            const auto& b = g.SoundBuffers[static_cast<size_t>(i)];
            std::string r;
            {
              Obj q(r);
              // A slot without a buffer gives null even if SoundFiles has a name for it.
              q.Raw("file", b ? Quote(g.SoundFiles[static_cast<size_t>(i)]) : "null");
              // The test of `b` comes first so that an empty slot is never asked whether it plays.
              q.N("playing", b && b->Playing() ? -1 : 0);
            }
            return r;
          }));
    {
      std::string m;
      {
        plat::MusicControl& music = g.plat.Music();
        Obj q(m);
        q.Raw("FileName", Quote(music.fileName)).N("open", music.IsOpen() ? -1 : 0);
        q.N("playing", music.IsPlaying() ? -1 : 0);
      }
      o.Raw("Music", m);
    }
    o.N("Tick", g.plat.GetTickCount()).N("FrameCount", g.FrameCount);
    // The size becomes an int before 1 is taken off: with no boxes the upper end is -1 and the
    // array is "[]", where an unsigned 0 - 1 would wrap around.
    o.Raw("MessageBoxes", Array(0, static_cast<int>(g.plat.MessageBoxes().size()) - 1, [&](int i) {
            const auto& b = g.plat.MessageBoxes()[static_cast<size_t>(i)];
            std::string r;
            {
              Obj q(r);
              q.Raw("title", Quote(b.title)).Raw("text", Quote(b.text));
            }
            return r;
          }));
  }
  // The block above has closed the outer object by now, so the newline follows its final brace.
  return s + "\n";
}

}  // namespace mw
