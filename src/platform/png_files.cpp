// PNG files of the desktop's backend and of the one without devices (SavePNG), written through
// libpng with the calls and settings of SDL2_image's IMG_SavePNG (8-bit RGB, libpng's default
// filters and compression), so that a picture gives the very bytes SDL2_image writes; RGB565 as
// SDL expands it (colours.h). The browser has its own (web/web_pictures.cpp).
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/colours.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/surface.h"

namespace plat {

namespace {

// libpng is C: no exception may cross it, so a failed append becomes libpng's error.
void Collect(png_structp png, png_bytep data, png_size_t size) {
  bool full = false;
  try {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    full = true;
  }
  if (full) png_error(png, "out of memory");
}
void NoFlush(png_structp) {}
// libpng's warnings (none for what is written here) are not the player's business.
void NoWarning(png_structp, png_const_charp) {}
void OnError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Encodes `rgb` (8-bit R, G, B rows of `w` pixels) into `out`; false with `why` when libpng fails.
// Nothing here owns memory that a longjmp could skip: the vectors live in the caller.
bool Encode(int w, int h, const uint8_t* rgb, std::vector<png_bytep>& rows, std::string& out, std::string& why) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, OnError, NoWarning);
  if (png == nullptr) return why = "out of memory for the PNG encoder", false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return why = "out of memory for the PNG encoder", false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, Collect, NoFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  for (int y = 0; y < h; ++y)
    rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgb + static_cast<size_t>(y) * w * 3);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

void WritePNG(int w, int h, const std::vector<uint8_t>& rgb, const std::string& path, bool fresh) {
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  std::string png, why;
  if (!Encode(w, h, rgb.data(), rows, png, why)) Fail("SavePNG: " + path + " cannot be written: " + why);
  try {
    WriteWholeFile(path, png, fresh);
  } catch (const Error& e) {
    Fail("SavePNG: " + e.description);
  }
}

}  // namespace

void SavePNG(const Surface& s, const std::string& path, bool fresh) {
  std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * s.height * 3);
  for (size_t i = 0; i < s.pixels.size(); ++i) {
    const uint16_t v = s.pixels[i];
    rgb[i * 3] = kExpand5[v >> 11];
    rgb[i * 3 + 1] = kExpand6[(v >> 5) & 0x3F];
    rgb[i * 3 + 2] = kExpand5[v & 0x1F];
  }
  WritePNG(s.width, s.height, rgb, path, fresh);
}

void SavePNG(const Picture& p, const std::string& path, bool fresh) {
  std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * p.height * 3);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(p.pixels[i]);
    rgb[i * 3 + 1] = static_cast<uint8_t>(p.pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(p.pixels[i] >> 16);
  }
  WritePNG(p.width, p.height, rgb, path, fresh);
}

}  // namespace plat
