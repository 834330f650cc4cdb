// File names between UTF-8 strings and the system's paths; the replacing move.
#include "runtime/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/errors.h"

namespace plat {

#ifdef _WIN32

// Carries file names between UTF-8 strings and the form the system takes, with one set of
// functions for Windows and a pass-through set elsewhere. On Windows the strict conversion here
// returns an empty string for malformed input; Representable reads that as failure, and PathOf and
// MoveReplacing ask it before they use a wide name.
std::wstring WideOf(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

std::string Utf8OfWide(const std::wstring& wide) {
  if (wide.empty()) return {};
  // The first call only measures. The length is passed explicitly, so `n` counts no terminator and
  // the string needs no trimming.
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), s.data(), n, nullptr, nullptr);
  return s;
}

// The empty string is tested apart because WideOf returns an empty result both for it and for
// malformed input.
bool Representable(const std::string& utf8) { return utf8.empty() || !WideOf(utf8).empty(); }

// A narrow std::filesystem::path is taken byte by byte on Windows: the wide string, made here.
std::filesystem::path PathOf(const std::string& utf8) {
  if (!Representable(utf8)) Raise(kErrPathAccess);
  return std::filesystem::path(WideOf(utf8));
}

std::string Utf8Of(const std::filesystem::path& path) { return Utf8OfWide(path.wstring()); }

bool MoveReplacing(const std::string& from, const std::string& to, std::string& why) {
  if (!Representable(from) || !Representable(to)) return why = "the name is not UTF-8", false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy;
  // write-through holds the return until the move has reached the disk.
  if (MoveFileExW(WideOf(from).c_str(), WideOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  // Read at once, before another system call can overwrite it.
  const DWORD err = GetLastError();
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast; it is
  // released with LocalFree once `why` has its own copy. If no message is found, `text` stays null
  // and the number is reported.
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  why = text ? Utf8OfWide(text) : "error " + std::to_string(err);
  if (text) LocalFree(text);
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == '.')) why.pop_back();
  return false;
}

#else

bool Representable(const std::string&) { return true; }
std::filesystem::path PathOf(const std::string& utf8) { return std::filesystem::path(utf8); }
std::string Utf8Of(const std::filesystem::path& path) { return path.string(); }

bool MoveReplacing(const std::string& from, const std::string& to, std::string& why) {
  // POSIX rename replaces an existing file in one step, but fails across file systems.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

#endif

}  // namespace plat
