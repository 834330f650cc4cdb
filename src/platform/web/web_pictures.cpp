// The browser build's bitmap and PNG files: bitmaps through the SDL-free reader, and a PNG writer
// (stored blocks) of a surface as the desktop's colour expansion shows it. Browser build only.
#include <emscripten.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "formats/bitmap_reader.h"
#include "platform/backend.h"
#include "platform/colours.h"
#include "platform/web/web_window.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/screen.h"
#include "runtime/surface.h"

// The page keeps the canvas's pixels under a screenshot's file name (for tests).
EM_JS(void, mw_js_capture, (const char* name), { MW.capture(UTF8ToString(name)); });

namespace plat {

namespace {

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
    raw.insert(raw.end(), rgb.begin() + static_cast<ptrdiff_t>(y) * w * 3,
               rgb.begin() + static_cast<ptrdiff_t>(y + 1) * w * 3);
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

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, bool fresh) {
  try {
    WriteWholeFile(path, std::string(bytes.begin(), bytes.end()), fresh);
  } catch (const Error& e) {
    Fail("SavePNG: " + e.description);
  }
}

}  // namespace

Picture LoadBitmapFile(const std::string& path) { return ReadBitmapFile(path); }

void SavePNG(const Surface& s, const std::string& path, bool fresh) {
  std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    const uint16_t v = s.pixels[i];
    rgb[i * 3] = kExpand5[v >> 11];
    rgb[i * 3 + 1] = kExpand6[(v >> 5) & 0x3F];
    rgb[i * 3 + 2] = kExpand5[v & 0x1F];
  }
  WriteFile(path, EncodePNG(s.width, s.height, rgb), fresh);
  // A shot of the screen also goes onto the canvas, and the page keeps what the canvas shows.
  if (s.width == kScreenW && s.height == kScreenH) {
    ShowOnCanvas(s);
    const size_t slash = path.find_last_of('/');
    mw_js_capture((slash == std::string::npos ? path : path.substr(slash + 1)).c_str());
  }
}

void SavePNG(const Picture& p, const std::string& path, bool fresh) {
  std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(p.pixels[i]);
    rgb[i * 3 + 1] = static_cast<uint8_t>(p.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(p.pixels[i] >> 16);
  }
  WriteFile(path, EncodePNG(p.width, p.height, rgb), fresh);
}

}  // namespace plat
