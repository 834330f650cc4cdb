// The runtime's file input: sequential reading of items (numbers and strings separated by commas and
// line ends) from a file read whole at open, and whole-file binary input.
#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <fstream>
#include <iterator>

#include "platform/errors.h"

namespace plat {
namespace {

constexpr int kErrBadFileNumber = 52;  // "Bad file name or number": reading a file that is not open
constexpr int kErrOutOfMemory = 7;     // "Out of memory"
// The largest file read whole: far above any file of the game (the tile set is about 160 KB), so
// that a huge file fails at once instead of being read into memory; the readers' tables are at
// most a few times the file's size.
constexpr long long kMaxFileBytes = 32LL << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 53 when nothing is at `path`, 75 when it is there but is not a regular file or cannot be read,
// 7 when it is larger than kMaxFileBytes.
std::string ReadWhole(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) Raise(kErrFileNotFound);
    Raise(kErrPathAccess);
  }
  // Only a regular file: a folder, or a device such as /dev/zero named by a map's tile set path,
  // would fail or never end.
  if (!S_ISREG(st.st_mode)) Raise(kErrPathAccess);
  if (static_cast<long long>(st.st_size) > kMaxFileBytes) Raise(kErrOutOfMemory);
  std::ifstream in(path, std::ios::binary);
  if (!in) Raise(kErrPathAccess);
  // One read of the size stat gave, then whatever the file has grown by since.
  std::string text(static_cast<size_t>(st.st_size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  if (in.bad()) Raise(kErrPathAccess);
  if (in) text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) Raise(kErrPathAccess);
  return text;
}

// The value of a number field: its leading decimal number (sign, digits, fraction, exponent),
// rounded to the nearest integer with ties to even; 0 when it does not start with one.
// A value outside lo..hi raises 6.
long long NumberValue(std::string_view field, long long lo, long long hi) {
  size_t i = 0, n = field.size();
  std::string number;
  if (i < n && (field[i] == '+' || field[i] == '-')) {
    if (field[i] == '-') number += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < n && IsDigit(field[i])) number += field[i++], ++digits;
  if (i < n && field[i] == '.') {
    number += field[i++];
    while (i < n && IsDigit(field[i])) number += field[i++], ++digits;
  }
  if (digits == 0) return 0;  // not a number
  if (i < n && (field[i] == 'e' || field[i] == 'E')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < n && (field[j] == '+' || field[j] == '-')) exponent += field[j++];
    if (j < n && IsDigit(field[j])) {
      while (j < n && IsDigit(field[j])) exponent += field[j++];
      number += exponent;
    }
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large, unless it is a vanishingly small fraction (a negative exponent or no whole part).
    const size_t point = number.find_first_of(".e");
    const bool whole = number.find_first_of("123456789") < point;
    if (number.find("e-") != std::string::npos || !whole) return 0;
    Raise(kErrOverflow);
  }
  const double rounded = std::nearbyint(value);
  if (!(rounded >= static_cast<double>(lo) && rounded <= static_cast<double>(hi))) Raise(kErrOverflow);
  return static_cast<long long>(rounded);
}

}  // namespace

SeqFile::~SeqFile() = default;

void SeqFile::Open(const std::string& path) { OpenText(ReadWhole(path)); }

void SeqFile::OpenText(std::string text) {
  text_ = std::move(text);
  pos_ = 0;
  open_ = true;
}

void SeqFile::Close() {
  text_.clear();
  pos_ = 0;
  open_ = false;
}

bool SeqFile::AtEnd() const {
  size_t p = pos_;
  while (p < text_.size() && IsBlank(text_[p])) ++p;
  return p >= text_.size();
}

std::string_view SeqFile::NextField(bool& quoted) {
  if (!open_) Raise(kErrBadFileNumber);
  // Blanks before an item are skipped. Every separator ends one item, so a comma or a line end
  // right after a separator ends an empty one; only the end of the file (after nothing but blanks)
  // is no item.
  const char* const text = text_.data();
  const size_t n = text_.size();
  size_t p = pos_;
  while (p < n && IsBlank(text[p])) ++p;
  if (p >= n) Raise(kErrPastEnd);
  std::string_view field;
  quoted = text[p] == '"';
  if (quoted) {
    const void* found = std::memchr(text + p + 1, '"', n - p - 1);
    const size_t close = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : n;
    field = std::string_view(text + p + 1, close - p - 1);
    p = close < n ? close + 1 : n;
    // Blanks, then the separator; anything else before the separator is passed over.
    while (p < n && text[p] != ',' && !IsBreak(text[p])) ++p;
  } else {
    const size_t start = p;
    while (p < n && text[p] != ',' && !IsBreak(text[p])) ++p;
    size_t end = p;
    while (end > start && IsBlank(text[end - 1])) --end;
    field = std::string_view(text + start, end - start);
  }
  // The separator: a comma, or one line end (CR LF, LF or CR).
  if (p < n) {
    if (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n') ++p;
    ++p;
  }
  pos_ = p;
  return field;
}

long long SeqFile::ReadNumber(long long lo, long long hi) {
  bool quoted = false;
  return NumberValue(NextField(quoted), lo, hi);
}

void SeqFile::RaiseOverflow() { Raise(kErrOverflow); }

std::string SeqFile::ReadString() {
  bool quoted = false;
  return std::string(NextField(quoted));
}

std::vector<uint8_t> ReadAllBytes(const std::string& path) {
  const std::string text = ReadWhole(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace plat
