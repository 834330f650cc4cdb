// Fuzzes the glyph atlas's reader: any bytes are refused with a reason or give an atlas whose every
// glyph lies inside its coverage, so that laying out any text reads nothing outside it.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "runtime/glyph_atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const plat::Result<plat::GlyphAtlas> read = plat::GlyphAtlas::Parse(data, size);
  if (!read) {
    FUZZ_CHECK(!read.Why().empty());
    return 0;
  }
  const plat::GlyphAtlas& atlas = *read;
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  int width = 0;
  const std::vector<uint8_t> line = atlas.Line(all + "Moss Warden", width);
  FUZZ_CHECK(width >= 0 && line.size() == static_cast<size_t>(width) * atlas.height);
  FUZZ_CHECK(atlas.Width(all) >= 0);
  return 0;
}
