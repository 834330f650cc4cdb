// Escapes for text from files on its way to a terminal.
#include "runtime/printable.h"

#include <cstdio>

namespace plat {

namespace {

// The length of the UTF-8 character at `i` that is no control character; 0 when there is none.
size_t PrintableAt(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c >= 0x20 && c < 0x7f) return 1;
  size_t n = 0;
  unsigned lo = 0x80, hi = 0xbf;  // the second byte's range (overlong forms and surrogates excluded)
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (i + n > s.size() || b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xbf) return 0;
  if (c == 0xc2 && b(i + 1) <= 0x9f) return 0;  // U+0080..U+009F, the C1 controls
  return n;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = PrintableAt(text, i);
    if (n > 0) {
      out.append(text, i, n);
      i += n;
      continue;
    }
    const char c = text[i++];
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

}  // namespace plat
