// The runtime's file input: sequential text input in the item syntax of the map and tile set files,
// and whole-file binary input. Both raise the runtime's errors.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

// Sequential input of items: numbers and strings separated by commas or line ends (CR LF, a bare
// LF or a bare CR), blanks and tabs around an item ignored, strings best in double quotes (a quoted
// string runs to its closing quote and may hold commas), an empty field reading as 0 or "".
// Blanks and line ends before an item are skipped, so a blank line, or a line end after the last
// item or after a comma, is no item.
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

  int16_t ReadInt16();
  int32_t ReadInt32();
  std::string ReadString();
  bool AtEnd() const;  // no item left
  // Bytes not yet read: every item takes at least one, so a reader can refuse a count that the
  // rest of the file cannot hold before it makes a table of that size.
  size_t RemainingBytes() const { return text_.size() - pos_; }

 private:
  // Reads the next raw field. `quoted` tells whether it was a quoted string.
  std::string NextField(bool& quoted);
  long long ReadNumber(long long lo, long long hi);
  std::string text_;
  size_t pos_ = 0;
  bool open_ = false;
};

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
