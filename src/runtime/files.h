// The runtime's file input: sequential text input in the item syntax of the map and tile set files,
// and whole-file binary input. Both raise the runtime's errors.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Sequential input of items: numbers and strings separated by commas or line ends (CR LF, a bare
// LF or a bare CR), blanks and tabs around an item ignored, strings best in double quotes (a quoted
// string runs to its closing quote and may hold commas).
// Every separator ends one item, so two commas, a comma and a line end, or two line ends in a row
// (a blank line) hold an empty item, which reads as 0 or "". The end of the file ends the items:
// a line end (or a comma) that ends the file adds no item after it.
// A number too large for its field raises 6 "Overflow"; text that is not a number reads as 0;
// reading past the last item raises 62 "Input past end of file".
class SeqFile {
 public:
  SeqFile() = default;
  ~SeqFile();
  SeqFile(const SeqFile&) = delete;
  SeqFile& operator=(const SeqFile&) = delete;

  // Opens `path` for input: 53 "File not found" when it does not exist, 75 when it cannot be read
  // or is not a regular file, 7 "Out of memory" when it is larger than 32 MiB.
  // The whole file is read here; nothing else touches the disk.
  void Open(const std::string& path);
  // Opens in-memory text as if it were a file (tests and fuzzing).
  void OpenText(std::string text);
  void Close();
  bool IsOpen() const { return open_; }

  int16_t ReadInt16() { return static_cast<int16_t>(ReadWholeNumber(INT16_MIN, INT16_MAX)); }
  int32_t ReadInt32() { return static_cast<int32_t>(ReadWholeNumber(INT32_MIN, INT32_MAX)); }
  std::string ReadString();
  bool AtEnd() const;  // no item left
  // Bytes not yet read: every item takes at least one (its separator, or its text at the end of
  // the file), so a count larger than this cannot all be read.
  size_t RemainingBytes() const { return text_.size() - pos_; }

 private:
  // Reads the next raw field, a view into the file's text valid until the next Open or Close.
  // `quoted` tells whether it was a quoted string.
  std::string_view NextField(bool& quoted);
  // A number item: the files' own numbers (an optional sign and up to 14 digits, then blanks and
  // the separator) are read in place here; anything else (quotes, fractions, text) goes through
  // the field and ReadNumber.
  long long ReadWholeNumber(long long lo, long long hi);
  long long ReadNumber(long long lo, long long hi);
  [[noreturn]] static void RaiseOverflow();
  std::string text_;
  size_t pos_ = 0;
  bool open_ = false;
};

namespace detail {

inline bool IsItemBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsItemDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

}  // namespace detail

inline long long SeqFile::ReadWholeNumber(long long lo, long long hi) {
  // The text ends in a NUL (std::string's), which is neither a digit nor a blank.
  const char* const text = text_.data();
  const size_t n = text_.size();
  size_t p = pos_;
  while (detail::IsItemBlank(text[p])) ++p;
  if (open_ && p < n) {
    size_t q = p;
    const bool negative = text[q] == '-';
    if (negative || text[q] == '+') ++q;
    const size_t first = q;
    unsigned long long value = 0;  // exact up to 14 digits; a longer number is not taken here
    for (; detail::IsItemDigit(text[q]); ++q) value = value * 10 + static_cast<unsigned>(text[q] - '0');
    if (q > first && q - first < 15) {
      size_t r = q;
      while (detail::IsItemBlank(text[r])) ++r;
      if (r >= n || text[r] == ',' || text[r] == '\r' || text[r] == '\n') {
        if (r < n) {
          if (text[r] == '\r' && text[r + 1] == '\n') ++r;
          ++r;
        }
        pos_ = r;
        const long long v = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
        if (v < lo || v > hi) RaiseOverflow();
        return v;
      }
    }
  }
  return ReadNumber(lo, hi);
}

// The file's bytes: 53 "File not found" when it is absent, 75 when it cannot be read or is not a
// regular file, 7 "Out of memory" when it is larger than 32 MiB.
std::vector<uint8_t> ReadAllBytes(const std::string& path);

// The largest file read whole by default.
constexpr size_t kMaxFileBytes = size_t{32} << 20;

// A file opened for reading, closed when it goes. The open never waits: it is made non-blocking
// and the opened descriptor itself must be a regular file, so that a FIFO or a device put in a
// file's place (even between a check and the open) is refused instead of hanging the game.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }  // the open file, for a reader of its own (-1 when not open)
  // Why the open or the read failed: the runtime's error number (53 nothing there, 75 not a regular
  // file or unreadable, 7 too large) and the cause in words ("no such file", "it is a folder",
  // "it is not a regular file", "it is larger than N bytes", or the system's).
  int ErrorNumber() const { return error_; }
  const std::string& Cause() const { return cause_; }
  // Reads the whole file, at most `maxBytes` even from a file that grows while it is read. False
  // when it is larger or cannot be read (ErrorNumber and Cause say which).
  bool ReadAll(size_t maxBytes, std::string& out);

 private:
  void Failed(int number, std::string cause);
  int fd_ = -1;
  int error_ = 0;
  std::string cause_;
};

// Writes `bytes` to `path` (made, or emptied first), checking every write and the close: on a
// failure a regular file it made or emptied is removed again and an Error is raised, 75 with
// "PATH cannot be written: CAUSE". With `fresh`, a file already at `path` fails with EEXIST
// instead of being replaced. Never waits on a FIFO without a reader or a full pipe.
void WriteWholeFile(const std::string& path, const std::string& bytes, bool fresh = false);

}  // namespace plat
