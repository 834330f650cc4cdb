// The sound effects (eight slots, each play reading its WAV file again into a new buffer) and the
// tune's start and restart.
#include "sound/sound.h"

#include <cstring>
#include <new>
#include <vector>

#include "game/common.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "sound/sound_internal.h"

namespace mw {

namespace {

constexpr const char* kLoadWavTitle = "LoadWAVIntoDSB ERROR";
constexpr const char* kTuneFile = "\\IncunE.mid";
constexpr size_t kFormatBytes = 18;  // the format block copied from f + 8
constexpr int16_t kSlots = 8;

bool InSlots(int16_t slot) { return slot >= 0 && slot < kSlots; }

// The lowest offset at or after `from` where `tag` begins; the scan running past the last byte
// is the failure `what`.
size_t Scan(const std::vector<uint8_t>& file, size_t from, const char* tag, const char* what) {
  const size_t n = std::strlen(tag);
  for (size_t i = from; i + n <= file.size(); ++i)
    if (std::memcmp(file.data() + i, tag, n) == 0) return i;
  plat::Fail(what);
}

// The extensible format's subformat: after the 18-byte block come the valid bits (2 bytes), the
// channel mask (4) and a 16-byte GUID whose first two bytes are the format code and whose other
// bytes are the fixed tail of every such GUID. 0 when the file does not hold it or it is another.
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
uint16_t SubFormat(const std::vector<uint8_t>& file, size_t f) {
  const size_t guid = f + 8 + kFormatBytes + 6;
  if (file.size() < guid + 16) return 0;
  if (std::memcmp(file.data() + guid + 2, kGuidTail, sizeof kGuidTail) != 0) return 0;
  return static_cast<uint16_t>(file[guid] | (file[guid + 1] << 8));
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

void PlayEffect(Game& g, Effect effect) {
  const EffectSound& e = EffectOf(effect);
  Play_Sound(g, AppFile(g, e.file), 0, -1, e.slot);
}

void Play_Sound(Game& g, const std::string& path, int16_t loop, int16_t play, int16_t slot) {
  if (!InSlots(slot)) plat::Raise(plat::kErrSubscript);
  auto& buffer = g.SoundBuffers[static_cast<size_t>(slot)];
  if (play == 0) {
    if (buffer) buffer->Stop();
    buffer.reset();
    return;
  }
  if (buffer) {
    buffer->Stop();
    buffer.reset();
  }
  g.SoundFiles[static_cast<size_t>(slot)] = path;
  // Nothing is cached: every play reads its file again into a new buffer.
  LoadWAVIntoDSB(g, g.plat.Sound(), path, slot);
  if (buffer) buffer->Play(loop != 0);
}

void LoadWAVIntoDSB(Game& g, plat::SoundDevice& device, const std::string& path, int16_t slot) {
  try {
    if (!InSlots(slot)) plat::Raise(plat::kErrSubscript);
    auto& buffer = g.SoundBuffers[static_cast<size_t>(slot)];
    const std::vector<uint8_t> file = plat::ReadAllBytes(path);
    // Plain byte scans, not a walk over the chunks: "fmt" from the start, "data" from there on.
    const size_t f = Scan(file, 0, "fmt", "no fmt chunk in the file");
    if (file.size() < f + 8 + kFormatBytes) plat::Fail("the format chunk is cut off");
    plat::WaveFormat format = plat::WaveFormat::FromBytes(file.data() + f + 8);
    if (format.formatTag == kTagExtensible) format.subFormat = SubFormat(file, f);
    const size_t d = Scan(file, f, "data", "no data chunk in the file");
    if (file.size() < d + 8) plat::Fail("the data chunk is cut off");
    const uint32_t size = Le32(file.data() + d + 4);
    // A file holding fewer samples than its data size declares is refused, not padded.
    if (size > file.size() - (d + 8))
      plat::Fail("the data chunk declares " + std::to_string(size) + " bytes, the file holds " +
                 std::to_string(file.size() - (d + 8)));
    buffer = device.CreateSoundBuffer(format, size);
    uint8_t* region1 = nullptr;
    uint8_t* region2 = nullptr;
    uint32_t len1 = 0, len2 = 0;
    buffer->Lock(0, size, region1, len1, region2, len2);
    std::memcpy(region1, file.data() + d + 8, len1);
    if (len2 != 0) std::memcpy(region2, file.data() + d + 8 + len1, len2);
    buffer->Unlock();
  } catch (const plat::Error& e) {
    // The game goes on without the sound; a buffer made before the failure is released.
    if (InSlots(slot)) g.SoundBuffers[static_cast<size_t>(slot)].reset();
    ReportLoadFailure(g, path, e.description);
    g.plat.MessageBox(e.description, kLoadWavTitle, plat::BoxIcon::None);
  } catch (const std::bad_alloc&) {
    if (InSlots(slot)) g.SoundBuffers[static_cast<size_t>(slot)].reset();
    g.plat.MessageBox("Out of memory", kLoadWavTitle, plat::BoxIcon::None);
  }
}

void StartMusic(Game& g) {
  plat::MusicControl& music = g.plat.Music();
  music.fileName = AppFile(g, kTuneFile);
  music.Command("Open");
  music.Command("Play");
}

void mmcMusic_Done(Game& g, int16_t notifyCode) {
  plat::MusicControl& music = g.plat.Music();
  music.Command("Close");
  // Only a tune that played to its end starts again; any other code leaves the music off.
  if (notifyCode == plat::kNotifySuccessful) {
    music.Command("Open");
    music.Command("Play");
  }
}

}  // namespace mw
