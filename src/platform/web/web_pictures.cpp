// The browser build's bitmap and PNG files: a Windows bitmap reader that takes what SDL_LoadBMP
// takes on the desktop (uncompressed and bit-field pictures of 1 to 32 bits), and a PNG writer
// (stored blocks) of a surface as the desktop's colour expansion shows it. Browser build only.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/surface.h"
#include "platform/web/web_colours.h"
#include "platform/web/web_window.h"

#include <emscripten.h>

// The page keeps the canvas's pixels under a screenshot's file name (for tests).
EM_JS(void, mw_js_capture, (const char* name), { MW.capture(UTF8ToString(name)); });

namespace plat {

namespace {

constexpr int64_t kMaxPictureSide = 1 << 14;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 24;  // as the desktop's reader

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

// A channel under `mask` scaled to 8 bits.
uint32_t Channel(uint32_t v, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t max = mask >> shift;
  return ((v & mask) >> shift) * 255 / max;
}

[[noreturn]] void Unreadable(const std::string& path, const std::string& why) {
  Fail("LoadImage: " + path + " is not a bitmap that can be read (" + why + ")");
}

// The 24-bit pixels of a PNG file: 8-bit RGB rows, each with filter 0, in stored deflate blocks.
std::vector<uint8_t> EncodePNG(int w, int h, const std::vector<uint8_t>& rgb) {
  std::array<uint32_t, 256> crcTable{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crcTable[n] = c;
  }
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = start; i < out.size(); ++i) c = crcTable[(c ^ out[i]) & 0xFF] ^ (c >> 8);
    be32(out, c ^ 0xFFFFFFFFu);
  };
  std::vector<uint8_t> ihdr;
  be32(ihdr, static_cast<uint32_t>(w));
  be32(ihdr, static_cast<uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  std::vector<uint8_t> raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * w * 3, rgb.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + n >= raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
    if (last) break;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  be32(z, (b << 16) | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) Fail("SavePNG: " + path + " cannot be written");
}

}  // namespace

Picture LoadBitmapFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Error(kErrFileNotFound, "LoadImage: " + path + ": file not found");
  std::vector<uint8_t> b;
  try {
    b = ReadAllBytes(path);
  } catch (const Error&) {
    Unreadable(path, "Error reading from datastream");
  }
  if (b.size() < 2 || b[0] != 'B' || b[1] != 'M') Unreadable(path, "File is not a Windows BMP file");
  if (b.size() < 18) Unreadable(path, "Error reading from datastream");
  const uint32_t offBits = Le(b, 10, 4), headerSize = Le(b, 14, 4);
  if ((headerSize == 12 && b.size() < 26) || (headerSize >= 40 && b.size() < 34))
    Fail("LoadImage: " + path + " is cut off in its header");
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0, colorsUsed = 0;
  if (headerSize == 12) {
    w = Le(b, 18, 2), h = Le(b, 20, 2), bits = Le(b, 24, 2);
  } else if (headerSize >= 40) {
    if (b.size() < 14 + 40) Unreadable(path, "Error reading from datastream");
    w = static_cast<int32_t>(Le(b, 18, 4)), h = static_cast<int32_t>(Le(b, 22, 4));
    bits = Le(b, 28, 2), compression = Le(b, 30, 4), colorsUsed = Le(b, 46, 4);
  } else {
    Unreadable(path, "Unsupported BMP header size " + std::to_string(headerSize));
  }
  const bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0) Unreadable(path, "Invalid BMP dimensions " + std::to_string(w) + "x" + std::to_string(h));
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxBitmapPixels)
    Fail("LoadImage: " + path + ": a " + std::to_string(w) + "x" + std::to_string(h) +
         " picture is too large (at most " + std::to_string(kMaxPictureSide) + " pixels a side and " +
         std::to_string(kMaxBitmapPixels) + " in all)");
  if (compression != 0 && compression != 3) Unreadable(path, "Compressed BMP files not supported");
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    Unreadable(path, "Unsupported BMP bit depth " + std::to_string(bits));
  const int64_t stride = (w * bits + 31) / 32 * 4;
  const int64_t need = stride * (h - 1) + (w * bits + 7) / 8;
  const int64_t held = static_cast<int64_t>(b.size()) > offBits ? static_cast<int64_t>(b.size()) - offBits : 0;
  if (offBits == 0 || held < need)
    Fail("LoadImage: " + path + " is cut off: its pixels need " + std::to_string(need) + " bytes, the file holds " +
         std::to_string(held));

  // Masks: bit fields after a 40-byte header or inside a larger one; the defaults otherwise.
  uint32_t rMask = 0, gMask = 0, bMask = 0;
  if (bits == 16) rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  if (bits == 32) rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
  if (compression == 3 && (bits == 16 || bits == 32)) {
    if (b.size() < 14 + 40 + 12) Unreadable(path, "Error reading from datastream");
    rMask = Le(b, 54, 4), gMask = Le(b, 58, 4), bMask = Le(b, 62, 4);
  }
  // The palette: after the header, 3 bytes an entry for the old header, 4 for the others.
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    const size_t entry = headerSize == 12 ? 3 : 4;
    size_t count = colorsUsed != 0 && colorsUsed < (1u << bits) ? colorsUsed : (size_t{1} << bits);
    const size_t at = 14 + headerSize;
    for (size_t i = 0; i < count && at + (i + 1) * entry <= b.size(); ++i)
      palette.push_back(b[at + i * entry + 2] | (uint32_t{b[at + i * entry + 1]} << 8) |
                        (uint32_t{b[at + i * entry]} << 16));
  }
  Picture p;
  p.width = static_cast<int>(w);
  p.height = static_cast<int>(h);
  p.pixels.resize(static_cast<size_t>(w * h));
  for (int64_t row = 0; row < h; ++row) {
    const size_t src = offBits + static_cast<size_t>(row * stride);
    uint32_t* to = p.pixels.data() + static_cast<size_t>((topDown ? row : h - 1 - row) * w);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t ref = 0;
      if (bits <= 8) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const uint32_t index = (b[src + bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        ref = index < palette.size() ? palette[index] : 0;
      } else if (bits == 24) {
        const size_t at = src + static_cast<size_t>(x) * 3;
        ref = b[at + 2] | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at]} << 16);
      } else {
        const uint32_t v = Le(b, src + static_cast<size_t>(x) * (bits / 8), static_cast<int>(bits / 8));
        ref = Channel(v, rMask) | (Channel(v, gMask) << 8) | (Channel(v, bMask) << 16);
      }
      to[x] = ref;
    }
  }
  return p;
}

void SavePNG(const Surface& s, const std::string& path) {
  std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    const uint16_t v = s.pixels[i];
    rgb[i * 3] = kExpand5[v >> 11];
    rgb[i * 3 + 1] = kExpand6[(v >> 5) & 0x3F];
    rgb[i * 3 + 2] = kExpand5[v & 0x1F];
  }
  WriteFile(path, EncodePNG(s.width, s.height, rgb));
  // A shot of the screen also goes onto the canvas, and the page keeps what the canvas shows.
  if (s.width == 640 && s.height == 480) {
    ShowOnCanvas(s);
    const size_t slash = path.find_last_of('/');
    mw_js_capture((slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
  }
}

void SavePNG(const Picture& p, const std::string& path) {
  std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(p.pixels[i]);
    rgb[i * 3 + 1] = static_cast<uint8_t>(p.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(p.pixels[i] >> 16);
  }
  WriteFile(path, EncodePNG(p.width, p.height, rgb));
}

}  // namespace plat
