// Pieces of the C++ library that emscripten's libc++ 13 lacks, for the browser build only
// (included ahead of every file there): std::from_chars for a double, on strtod.
#pragma once
#ifdef __cplusplus
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {
inline from_chars_result from_chars(const char* first, const char* last, double& value) {
  const std::string text(first, last);
  if (text.empty() || text[0] == ' ' || text[0] == '+' || (text.size() > 1 && (text[1] == 'x' || text[1] == 'X')))
    return {first, errc::invalid_argument};
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}
}  // namespace std
#endif
