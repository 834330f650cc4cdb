// A Windows bitmap reader that needs no SDL, for the backends without SDL_image: what the SDL
// backend's LoadBitmapFile gives, the same pictures and the same failures. A desktop test holds
// the two together.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/surface.h"

namespace plat {

// The limits of every bitmap reader: 16M pixels (4096 x 4096) and 16384 a side, far above the
// 640x480 the game shows, so that a corrupt header cannot make a decoder allocate gigabytes; and the
// largest file read, the largest picture at 32 bits a pixel and a megabyte for headers and a palette.
constexpr int64_t kMaxPictureSide = 1 << 14;
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 24;
constexpr size_t kMaxBitmapFileBytes = static_cast<size_t>(kMaxBitmapPixels) * 4 + (size_t{1} << 20);

// Reads a bitmap file into a 24-bit picture. Fails (Error) as LoadBitmapFile does.
Picture ReadBitmapFile(const std::string& path);

// A bitmap file's bytes, read once through the open that never waits: only a regular file, at most
// kMaxBitmapFileBytes. Fails (Error) with file not found, or "cannot be read" and the cause.
std::string ReadBitmapBytes(const std::string& path);

}  // namespace plat
