// Fuzzes the browser build's bitmap reader (ReadBitmapFile, no SDL): any file gives a picture of the
// size its header declares, with every pixel, or an Error that says what is wrong; never a crash, a
// read past the file or a leak. (tests/bitmap_reader_test.cpp holds it to SDL's pictures and
// failures for the formats and damages the game may meet; for arbitrary headers the two may differ.)
#include <cstdint>

#include "formats/bitmap_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteFile("in.bmp", data, size);
  try {
    const plat::Picture p = plat::ReadBitmapFile(path);
    FUZZ_CHECK(p.width > 0 && p.height > 0 && p.width <= 16384 && p.height <= 16384);
    FUZZ_CHECK(p.pixels.size() == static_cast<size_t>(p.width) * p.height);
    for (uint32_t px : p.pixels) FUZZ_CHECK((px & 0xFF000000u) == 0);
  } catch (const plat::Error& e) {
    FUZZ_CHECK(!e.description.empty());
  }
  return 0;
}
