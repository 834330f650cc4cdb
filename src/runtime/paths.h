// File names: the game keeps every name as a UTF-8 string; these are the one way between such a
// string and a std::filesystem::path (on Windows, where a narrow path is not UTF-8, and the system's
// wide names), and the one file move that replaces what it moves onto.
#pragma once
#include <filesystem>
#include <string>

namespace plat {

// The path named by a UTF-8 string; a string that is not UTF-8 cannot name a Windows file and
// raises Error 75 "Path/File access error" there (on Linux every byte string is a name).
std::filesystem::path PathOf(const std::string& utf8);
// The UTF-8 string of a path.
std::string Utf8Of(const std::filesystem::path& path);
// True when `utf8` can name a file on this system (false: a Windows name that is not UTF-8).
bool Representable(const std::string& utf8);

// Moves `from` onto `to`, replacing a file there, as one step; false with the system's reason.
bool MoveReplacing(const std::string& from, const std::string& to, std::string& why);

#ifdef _WIN32
// UTF-8 <-> UTF-16 for the wide Windows calls; WideOf gives "" for a string that is not UTF-8.
std::wstring WideOf(const std::string& utf8);
std::string Utf8OfWide(const std::wstring& wide);
#endif

}  // namespace plat
