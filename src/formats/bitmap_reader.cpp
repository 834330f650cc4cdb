// A Windows bitmap reader without SDL, for the backends without SDL_image: the pictures SDL_LoadBMP
// reads on the desktop (1 to 32 bits a pixel, bit fields, RLE), with its failures in its words.
#include "formats/bitmap_reader.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/errors.h"
#include "runtime/files.h"

namespace plat {

namespace {

// Little-endian at `at`; bytes past the end read as 0, as SDL's reads of a cut header give.
uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  // Works from the highest byte down, so the byte at `at` ends up lowest: 34 12 read as two bytes
  // gives 0x1234.
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i)
    v = (v << 8) | (at + static_cast<size_t>(i) < b.size() ? b[at + static_cast<size_t>(i)] : 0);
  return v;
}

// SDL's expansion of a 6-bit channel (as its converter gives it: not v * 255 / 63).
constexpr uint8_t kSix[64] = {0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
                              64,  68,  72,  76,  80,  84,  88,  92,  97,  101, 105, 109, 113, 117, 121, 125,
                              129, 133, 137, 141, 145, 149, 153, 157, 161, 165, 169, 173, 177, 181, 185, 189,
                              194, 198, 202, 206, 210, 214, 218, 222, 226, 230, 234, 238, 242, 246, 250, 254};

// A channel under `mask` scaled to 8 bits as SDL scales it.
uint32_t Channel(uint32_t v, uint32_t mask) {
  // A zero mask has no set bit for the loop below to stop at, so it must leave here.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  // With mask 0x7C00, shift is 10 and max is 31; a v of 0x4000 gives c = 16, and 16 * 255 / 31 =
  // 131. c never exceeds max, which also keeps it inside kSix when max is 63.
  const uint32_t max = mask >> shift, c = (v & mask) >> shift;
  if (max == 63) return kSix[c];
  // Masks wider than 8 bits scale down into 0..255 like the narrower ones scale up.
  return static_cast<uint32_t>(uint64_t{c} * 255 / max);
}

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
  Fail("LoadImage: " + path + " is not a bitmap that can be read (" + why + ")");
}

// The checks the desktop makes before SDL reads a file (bitmap_files.cpp's, in its words).
void CheckHeader(const std::string& path, const std::vector<uint8_t>& b) {
  // Only the first 34 bytes count as header here. With fewer than 18 the header size field is
  // incomplete, and ReadBitmapFile reports the fault instead.
  const size_t n = std::min<size_t>(b.size(), 34);
  if (n < 18 || b[0] != 'B' || b[1] != 'M') return;
  const uint32_t offBits = Le(b, 10, 4), headerSize = Le(b, 14, 4);
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0;
  // The fields read below end at byte 26 for a 12-byte header and at byte 34 for the longer ones.
  if ((headerSize == 12 && n < 26) || (headerSize >= 40 && n < 34))
    Fail("LoadImage: " + path + " is cut off in its header");
  if (headerSize == 12) {
    w = Le(b, 18, 2), h = Le(b, 20, 2), bits = Le(b, 24, 2);
  } else if (headerSize >= 40) {
    w = static_cast<int32_t>(Le(b, 18, 4)), h = static_cast<int32_t>(Le(b, 22, 4));
    bits = Le(b, 28, 2), compression = Le(b, 30, 4);
  } else {
    // Other header sizes pass here; ReadBitmapFile then keeps a width of 0 and refuses them for
    // their dimensions.
    return;
  }
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0) return;
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxBitmapPixels)
    Fail("LoadImage: " + path + ": a " + std::to_string(w) + "x" + std::to_string(h) +
         " picture is too large (at most " + std::to_string(kMaxPictureSide) + " pixels a side and " +
         std::to_string(kMaxBitmapPixels) + " in all)");
  // The size of run-length data does not follow from the dimensions, so only plain pixels are
  // measured; ReadRle finds a short file by itself.
  const bool plain = compression == 0 || compression == 3;
  const bool depth = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!plain || !depth || offBits == 0) return;
  // Rows are padded to four bytes, but the last may lack its padding. A 3x2 picture at 24 bits
  // needs 12 + 9 = 21 bytes.
  const int64_t need = (w * bits + 31) / 32 * 4 * (h - 1) + (w * bits + 7) / 8;
  const int64_t size = static_cast<int64_t>(b.size());
  const int64_t held = size > offBits ? size - offBits : 0;
  if (held < need)
    Fail("LoadImage: " + path + " is cut off: its pixels need " + std::to_string(need) + " bytes, the file holds " +
         std::to_string(held));
}

// SDL's RLE reader: palette indices into a bottom-up picture of `pitch`-byte rows; false when the
// data ends before its end-of-picture mark.
bool ReadRle(const std::vector<uint8_t>& b, size_t at, bool rle8, int64_t pitch, int64_t h, std::vector<uint8_t>& px) {
  const int64_t end = pitch * h;
  // Data starts with the bottom picture row, which is the last one in px, and each new line steps
  // back by one pitch.
  int64_t row = end - pitch, ofs = 0;
  auto byte = [&](uint8_t& v) {
    if (at >= b.size()) return false;
    v = b[at++];
    return true;
  };
  auto put = [&](uint8_t v) {
    // The offset moves on even when the write is dropped. Only the bounds of the whole picture are
    // checked, so a run longer than its row continues into the next row of px.
    const int64_t spot = row + ofs++;
    if (spot >= 0 && spot < end) px[static_cast<size_t>(spot)] = v;
  };
  for (;;) {
    uint8_t ch = 0, v = 0;
    if (!byte(ch)) return false;
    if (ch != 0) {
      if (!byte(v)) return false;
      // A 4-bit run alternates the two halves of its byte: 05 12 gives the indices 1 2 1 2 1.
      for (int i = 0; i < ch; ++i) put(rle8 ? v : (i % 2 == 0 ? v >> 4 : v & 0x0F));
      continue;
    }
    if (!byte(ch)) return false;
    // After a zero byte, 0 ends the line, 1 ends the picture, 2 moves right and up by the next two
    // bytes, and a larger value is a count of literal pixels.
    if (ch == 0) {
      ofs = 0;
      row -= pitch;
    } else if (ch == 1) {
      return true;
    } else if (ch == 2) {
      if (!byte(v)) return false;
      ofs += v;
      if (!byte(v)) return false;
      row -= static_cast<int64_t>(v) * pitch;
    } else {
      // Literal pixels fill an even number of bytes. At 8 bits a count of 3 has one pad byte; at 4
      // bits a count of 5 takes three bytes and so has one too, while a count of 4 takes two and
      // has none.
      const bool pad = rle8 ? (ch & 1) != 0 : (((ch + 1) >> 1) & 1) != 0;
      for (int i = 0; i < ch;) {
        if (!byte(v)) return false;
        if (rle8) {
          put(v), ++i;
        } else {
          put(v >> 4), ++i;
          // An odd count leaves the low half of the last byte unused.
          if (i < ch) put(v & 0x0F), ++i;
        }
      }
      if (pad && !byte(v)) return false;
    }
  }
}

}  // namespace

std::string ReadBitmapBytes(const std::string& path) {
  InputFile file(path);
  if (!file.IsOpen() && file.ErrorNumber() == kErrFileNotFound)
    throw Error(kErrFileNotFound, "LoadImage: " + path + ": file not found");
  std::string bytes;
  if (!file.IsOpen() || !file.ReadAll(kMaxBitmapFileBytes, bytes))
    Fail("LoadImage: " + path + " cannot be read: " + file.Cause());
  return bytes;
}

Picture ReadBitmapFile(const std::string& path) {
  const std::string bytes = ReadBitmapBytes(path);  // as the desktop reads it
  const std::vector<uint8_t> b(bytes.begin(), bytes.end());
  // Runs before the checks below so that its more exact messages come first, and so that oversized
  // dimensions are refused before anything is allocated from them.
  CheckHeader(path, b);
  if (b.size() < 2) Unreadable(path, "Error reading from datastream");
  if (b[0] != 'B' || b[1] != 'M') Unreadable(path, "File is not a Windows BMP file");
  const uint32_t offBits = Le(b, 10, 4), headerSize = Le(b, 14, 4);
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0, colorsUsed = 0;
  // The 12-byte header has unsigned 16-bit sizes and no compression field, so its pictures are
  // always bottom-up and uncompressed.
  if (headerSize == 12) {
    w = Le(b, 18, 2), h = Le(b, 20, 2), bits = Le(b, 24, 2);
  } else if (headerSize >= 40) {
    w = static_cast<int32_t>(Le(b, 18, 4)), h = static_cast<int32_t>(Le(b, 22, 4));
    bits = Le(b, 28, 2), compression = Le(b, 30, 4), colorsUsed = Le(b, 46, 4);
  }
  if (w <= 0 || h == 0)
    Unreadable(path, "BMP file with bad dimensions (" + std::to_string(w) + "x" + std::to_string(h) + ")");
  const bool topDown = h < 0;
  if (topDown) h = -h;
  const bool rle = compression == 1 || compression == 2;
  if (compression != 0 && compression != 3 && !rle) Unreadable(path, "Compressed BMP files not supported");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Unreadable(path, "Unsupported BMP bit depth " + std::to_string(bits));

  uint32_t rMask = 0, gMask = 0, bMask = 0;
  if (bits == 16) rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  if (bits == 24 || bits == 32) rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
  // With compression 3 the file gives its own masks, read from just after the first 40 header
  // bytes; otherwise the defaults above hold, 5 bits a channel at 16 bits.
  if (compression == 3 && (bits == 16 || bits == 32)) rMask = Le(b, 54, 4), gMask = Le(b, 58, 4), bMask = Le(b, 62, 4);
  // The palette after the whole info header; entries the file does not hold stay white, as the
  // desktop's reader leaves them (a two-colour picture too).
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const size_t entry = headerSize == 12 ? 3 : 4;
    const size_t slots = size_t{1} << bits;
    size_t count = colorsUsed != 0 ? colorsUsed : slots;
    // A count above what the depth can index is cut: 300 colours at 8 bits become 256. A smaller
    // count stays, so an index can lie past the palette.
    if (count > slots) count = slots;
    const size_t at = 14 + static_cast<size_t>(headerSize);
    for (size_t i = 0; i < count; ++i) {
      uint32_t c = 0xFFFFFF;
      // Entries are stored blue, green, red, and red goes into the low byte: FF 00 00 becomes
      // 0xFF0000.
      if (at + (i + 1) * entry <= b.size())
        c = Le(b, at + i * entry + 2, 1) | (Le(b, at + i * entry + 1, 1) << 8) | (Le(b, at + i * entry, 1) << 16);
      palette.push_back(c);
    }
  }
  Picture p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.pixels.resize(static_cast<size_t>(w * h));
  // For run-length pictures an index past the palette becomes 0, whereas the plain path below
  // fails on it.
  auto colourOf = [&](uint32_t index) { return index < palette.size() ? palette[index] : 0u; };
  if (rle) {
    const int64_t pitch = (w + 3) / 4 * 4;
    // One byte a pixel, even for 4-bit data. Pixels the data skips over keep index 0.
    std::vector<uint8_t> px(static_cast<size_t>(pitch * h), 0);
    if (!ReadRle(b, offBits, compression == 1, pitch, h, px)) Unreadable(path, "Error reading from datastream");
    // ReadRle has already put the top row first, so no flip is needed here.
    for (int64_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < w; ++x)
        p.pixels[static_cast<size_t>(y * w + x)] = colourOf(px[static_cast<size_t>(y * pitch + x)]);
    return p;
  }
  const int64_t stride = (w * bits + 31) / 32 * 4;
  // CheckHeader lets a pixel offset of 0 through unmeasured, so the size is tested again; the
  // unchecked reads of b below depend on it.
  if (static_cast<int64_t>(b.size()) < static_cast<int64_t>(offBits) + stride * (h - 1) + (w * bits + 7) / 8)
    Unreadable(path, "Error reading from datastream");
  for (int64_t row = 0; row < h; ++row) {
    const size_t src = offBits + static_cast<size_t>(row * stride);
    // In a bottom-up picture of 3 rows, file row 0 goes to picture row 2.
    uint32_t* to = p.pixels.data() + static_cast<size_t>((topDown ? row : h - 1 - row) * w);
    for (int64_t x = 0; x < w; ++x) {
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12: byte 1,
        // shift 0, its low half.
        const uint32_t index = (b[src + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= palette.size()) Unreadable(path, "A BMP image contains a pixel with a color out of the palette");
        to[x] = palette[index];
      } else if (bits == 24) {
        const size_t at = src + static_cast<size_t>(x) * 3;
        to[x] = b[at + 2] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at]} << 16);
      } else {
        const uint32_t v = Le(b, src + static_cast<size_t>(x) * (bits / 8), static_cast<int>(bits / 8));
        to[x] = Channel(v, rMask) | (Channel(v, gMask) << 8) | (Channel(v, bMask) << 16);
      }
    }
  }
  return p;
}

}  // namespace plat
