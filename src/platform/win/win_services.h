// The Windows services the platform layer uses where Linux has its own: the known folders, the
// console's close, logoff and shutdown, and the console of a program started from one. Windows
// build only.
#pragma once
#include <string>

namespace plat::win {

enum class Folder { RoamingAppData, LocalAppData, Pictures };
// The known folder in UTF-8 (SHGetKnownFolderPath); "" when the system has none.
std::string KnownFolder(Folder folder);

// The program's own file (GetModuleFileNameW), in UTF-8.
std::string ProgramFile();

// From now on the console's close, Ctrl+C, Ctrl+Break, a logoff and a shutdown call `onClose`
// (on a thread of the system's) and then wait up to `graceMs` for the program to end by itself.
void WatchConsoleClose(void (*onClose)(int), unsigned graceMs);
void StopWatchingConsoleClose();

// A program without a console window of its own (the players' mosswarden.exe), started from a
// console: its standard output and error reach that console, unless they were redirected
// already. Returns true when a console was attached.
bool ReachParentConsole();

// Standard output and error in binary mode: lines end in LF, as on Linux.
void BinaryStandardStreams();

}  // namespace plat::win
