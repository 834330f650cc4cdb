// The runtime's file input: sequential reading of items (numbers and strings separated by commas and
// line ends) from a file read whole at open, and whole-file binary input.
#include "runtime/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "runtime/errors.h"

namespace plat {
namespace {

// kMaxFileBytes (files.h) is far above any file of the game (the tile set is about 160 KB), so
// that a huge file fails at once instead of being read into memory; the readers' tables are at
// most a few times the file's size.

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 53 when nothing is at `path`, 75 when it is there but is not a regular file or cannot be read,
// 7 when it is larger than kMaxFileBytes.
std::string ReadWhole(const std::string& path) {
  InputFile file(path);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(kMaxFileBytes, text)) Raise(file.ErrorNumber());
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

// ---- Opening and reading whole files ------------------------------------------------------------

namespace {

// The cause for a descriptor that is open but not a regular file.
const char* NotRegular(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  // A first look by name refuses a folder or a device without opening it (opening some devices
  // does something); the opened descriptor is checked again, since the name may change meanwhile.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      Failed(kErrFileNotFound, "no such file");
      return;
    }
    {
      Failed(kErrPathAccess, std::strerror(errno));
      return;
    }
  }
  if (!S_ISREG(st.st_mode)) {
    Failed(kErrPathAccess, NotRegular(st));
    return;
  }
  int fd = -1;
  do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      Failed(kErrFileNotFound, "no such file");
      return;
    }
    {
      Failed(kErrPathAccess, std::strerror(errno));
      return;
    }
  }
  const bool opened = ::fstat(fd, &st) == 0;
  if (!opened || !S_ISREG(st.st_mode)) {
    const std::string cause = opened ? NotRegular(st) : std::strerror(errno);
    ::close(fd);
    {
      Failed(kErrPathAccess, cause);
      return;
    }
  }
  // A regular file never blocks, but its reads should not see the flag either.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void InputFile::Failed(int number, std::string cause) {
  error_ = number;
  cause_ = std::move(cause);
}

bool InputFile::ReadAll(size_t maxBytes, std::string& out) {
  out.clear();
  if (fd_ < 0) return false;
  auto tooLarge = [&] {
    Failed(kErrOutOfMemory, "it is larger than " + std::to_string(maxBytes) + " bytes");
    out.clear();
    return false;
  };
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && st.st_size > 0) {
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) return tooLarge();
    out.reserve(static_cast<size_t>(st.st_size));
  }
  // One byte more than the cap is asked for, so that a file grown past it is noticed.
  char buf[65536];
  for (;;) {
    const size_t room = maxBytes + 1 - out.size();
    const ssize_t n = ::read(fd_, buf, std::min(sizeof buf, room));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Failed(kErrPathAccess, std::strerror(errno));
      out.clear();
      return false;
    }
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > maxBytes) return tooLarge();
  }
}

// ---- Writing whole files ------------------------------------------------------------------------

void WriteWholeFile(const std::string& path, const std::string& bytes, bool fresh) {
  auto fail = [&](int err) { throw Error(kErrPathAccess, path + " cannot be written: " + std::strerror(err)); };
  // Non-blocking: a FIFO without a reader fails at once (ENXIO) and a full pipe fails its write
  // instead of stopping the game; for a regular file the flag does nothing.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (fresh ? O_EXCL : O_TRUNC);
  int fd = -1;
  do fd = ::open(path.c_str(), flags, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) fail(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Removes what was written, if the name still is the file this wrote (never a device).
  auto removePartial = [&] {
    struct stat now {};
    if (regular && ::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
      ::unlink(path.c_str());
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      removePartial();
      ::close(fd);
      fail(err);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    removePartial();
    fail(err);
  }
}

}  // namespace plat
