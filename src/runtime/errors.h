// The runtime's error: a number and a description, thrown by any platform or game operation that
// fails, and the "program ended" signal that closing the game window throws past every handler.
#pragma once
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace plat {

// Runtime error numbers the game raises or meets.
enum ErrorNumber : int {
  kErrPlatform = 5,         // a platform call reported a failure; the description says which
  kErrOverflow = 6,         // "Overflow"
  kErrOutOfMemory = 7,      // "Out of memory"
  kErrSubscript = 9,        // "Subscript out of range"
  kErrDivisionByZero = 11,  // "Division by zero"
  kErrBadFileNumber = 52,   // "Bad file name or number": reading a file that is not open
  kErrFileNotFound = 53,    // "File not found"
  kErrPastEnd = 62,         // "Input past end of file"
  kErrPathAccess = 75,      // "Path/File access error"
};

// Thrown by a failing operation; caught by the error handler of the procedure it arises in. A
// std::exception, so that a handler of the standard library's exceptions also names it.
struct Error : std::exception {
  int number = 0;
  std::string description;
  Error(int n, std::string d) : number(n), description(std::move(d)) {}
  const char* what() const noexcept override { return description.c_str(); }
};

// The runtime's standard description for an error number.
const char* StandardDescription(int number);

// Raise error `number` with its standard description.
[[noreturn]] void Raise(int number);
// Raise a platform failure with a description of what failed.
[[noreturn]] void Fail(const std::string& what);

// What can fail without being a run-time error of the game (a script or journal the player names,
// a window that cannot open, a folder that cannot be made): the value, or the reason in words for
// the player (`Why`). Return a value, or Failure{"why"}; test it as a bool.
struct Failure {
  std::string why;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U&&, T>>>
  Result(U&& value) : value_(std::forward<U>(value)) {}  // NOLINT: a value is a result
  Result(Failure&& failure) : why_(std::move(failure.why)) {}
  explicit operator bool() const { return value_.has_value(); }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  const std::string& Why() const { return why_; }

 private:
  std::optional<T> value_;
  std::string why_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure&& failure) : ok_(false), why_(std::move(failure.why)) {}
  explicit operator bool() const { return ok_; }
  const std::string& Why() const { return why_; }

 private:
  bool ok_ = true;
  std::string why_;
};

// Thrown once the game window has closed and the teardown has run; no game handler catches it.
// `main` (or a test) catches it and takes the exit status.
struct ProgramEnded {
  int status = 0;
};

}  // namespace plat
