// Windows bitmap files read through SDL (the browser build reads them with bitmap_reader.cpp; the
// PNG files of this backend are platform/png_files.cpp's).
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/bitmap_reader.h"
#include "platform/backend.h"
#include "platform/journal.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/surface.h"

namespace plat {
namespace {

static_assert(kMaxBitmapFileBytes <= kMaxChecksumBytes, "the journal checksums every bitmap the reader takes");

uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// Checks what a bitmap file's header declares before SDL decodes it: a picture larger than the
// limit, or uncompressed pixels that the file is too short to hold, fails here. SDL would allocate
// the declared size first, and it reads pictures of fewer than 8 bits a pixel past the end of the
// file as zeros instead of failing. Headers SDL does not take are left to its own error.
void CheckBitmapHeader(const std::string& path, const std::string& file) {
  unsigned char b[34] = {};
  const size_t n = std::min(file.size(), sizeof b);
  std::memcpy(b, file.data(), n);
  const int64_t fileSize = static_cast<int64_t>(file.size());
  if (n < 18 || b[0] != 'B' || b[1] != 'M') return;
  const uint32_t offBits = Le(b + 10, 4), headerSize = Le(b + 14, 4);
  int64_t w = 0, h = 0;
  uint32_t bits = 0, compression = 0;
  // SDL takes the sizes even from a header that the file cuts off, and allocates them.
  if ((headerSize == 12 && n < 26) || (headerSize >= 40 && n < 34))
    Fail("LoadImage: " + path + " is cut off in its header");
  if (headerSize == 12) {  // OS/2 1.x: 16-bit sizes
    w = Le(b + 18, 2), h = Le(b + 20, 2), bits = Le(b + 24, 2);
  } else if (headerSize >= 40) {
    w = static_cast<int32_t>(Le(b + 18, 4)), h = static_cast<int32_t>(Le(b + 22, 4));
    bits = Le(b + 28, 2), compression = Le(b + 30, 4);
  } else {
    return;
  }
  if (h < 0) h = -h;  // a top-down picture
  if (w <= 0 || h <= 0) return;
  if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxBitmapPixels)
    Fail("LoadImage: " + path + ": a " + std::to_string(w) + "x" + std::to_string(h) +
         " picture is too large (at most " + std::to_string(kMaxPictureSide) + " pixels a side and " +
         std::to_string(kMaxBitmapPixels) + " in all)");
  const bool plain = compression == 0 || compression == 3;  // BI_RGB, BI_BITFIELDS
  const bool depth = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
  if (!plain || !depth || offBits == 0) return;
  // Every row padded to 4 bytes but the last, which needs only its pixels.
  const int64_t need = (w * bits + 31) / 32 * 4 * (h - 1) + (w * bits + 7) / 8;
  const int64_t held = fileSize > offBits ? fileSize - offBits : 0;
  if (held < need)
    Fail("LoadImage: " + path + " is cut off: its pixels need " + std::to_string(need) + " bytes, the file holds " +
         std::to_string(held));
}

// A read-only SDL stream over bytes in memory (SDL's own refuses an empty block, which should read
// as a stream that ends at once).
struct MemoryStream {
  const std::string* bytes;
  size_t at;
};

MemoryStream& StreamOf(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL StreamSize(SDL_RWops* rw) { return static_cast<Sint64>(StreamOf(rw).bytes->size()); }

Sint64 SDLCALL StreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  MemoryStream& m = StreamOf(rw);
  const Sint64 size = static_cast<Sint64>(m.bytes->size());
  Sint64 base = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? static_cast<Sint64>(m.at) : size;
  if (whence != RW_SEEK_SET && whence != RW_SEEK_CUR && whence != RW_SEEK_END)
    return SDL_SetError("Unknown value for 'whence'");
  // As SDL's memory streams: a position outside the bytes is clamped to them.
  Sint64 to = offset > size - base ? size : (offset < -base ? 0 : base + offset);
  m.at = static_cast<size_t>(to);
  return to;
}

size_t SDLCALL StreamRead(SDL_RWops* rw, void* to, size_t size, size_t count) {
  MemoryStream& m = StreamOf(rw);
  if (size == 0 || count == 0 || count > SIZE_MAX / size) return 0;
  const size_t left = m.bytes->size() - m.at;
  const size_t whole = std::min(count, left / size);
  std::memcpy(to, m.bytes->data() + m.at, whole * size);
  m.at += whole * size;
  return whole;
}

size_t SDLCALL StreamWrite(SDL_RWops*, const void*, size_t, size_t) {
  SDL_SetError("the stream is read-only");
  return 0;
}

int SDLCALL StreamClose(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// Opens a stream over `m`, which must outlive it.
SDL_RWops* OpenStream(MemoryStream& m) {
  SDL_RWops* rw = SDL_AllocRW();
  if (rw == nullptr) return nullptr;
  rw->size = StreamSize;
  rw->seek = StreamSeek;
  rw->read = StreamRead;
  rw->write = StreamWrite;
  rw->close = StreamClose;
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->hidden.unknown.data1 = &m;
  return rw;
}

}  // namespace

Picture LoadBitmapFile(const std::string& path) {
  // Read once, through the open that never waits: a FIFO or a device named Title.bmp is refused.
  const std::string bytes = ReadBitmapBytes(path);
  CheckBitmapHeader(path, bytes);
  MemoryStream stream{&bytes, 0};
  SDL_RWops* rw = OpenStream(stream);
  if (rw == nullptr) Fail("LoadImage: " + path + ": " + SDL_GetError());
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (loaded == nullptr) Fail("LoadImage: " + path + " is not a bitmap that can be read (" + SDL_GetError() + ")");
  // ABGR8888 read as a 32-bit value is 0xAABBGGRR: a colour reference once the alpha is masked off.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ABGR8888, 0);
  SDL_FreeSurface(loaded);
  if (s == nullptr) Fail("LoadImage: " + path + " cannot be converted (" + SDL_GetError() + ")");
  Picture p;
  p.width = s->w;
  p.height = s->h;
  p.pixels.resize(static_cast<size_t>(s->w) * s->h);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    const Uint32* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) p.pixels[static_cast<size_t>(y) * s->w + x] = row[x] & 0xFFFFFF;
  }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return p;
}

}  // namespace plat
