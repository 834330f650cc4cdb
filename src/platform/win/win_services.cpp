// The Windows services of the platform layer (win_services.h). Windows build only.
#include "platform/win/win_services.h"

#include <fcntl.h>
#include <io.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "runtime/paths.h"

// The flock() of compat.h.
int flock(int fd, int op) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return errno = EBADF, -1;
  OVERLAPPED at{};
  if (op & LOCK_UN) return UnlockFileEx(h, 0, MAXDWORD, MAXDWORD, &at) ? 0 : (errno = EINVAL, -1);
  const DWORD flags = ((op & LOCK_EX) ? LOCKFILE_EXCLUSIVE_LOCK : 0) | ((op & LOCK_NB) ? LOCKFILE_FAIL_IMMEDIATELY : 0);
  if (LockFileEx(h, flags, 0, MAXDWORD, MAXDWORD, &at)) return 0;
  errno = GetLastError() == ERROR_LOCK_VIOLATION ? EWOULDBLOCK : EINVAL;
  return -1;
}

namespace plat::win {

namespace {

std::atomic<void (*)(int)> gOnClose{nullptr};
std::atomic<unsigned> gGraceMs{0};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  void (*onClose)(int) = gOnClose.load();
  if (!onClose) return FALSE;
  onClose(static_cast<int>(event));
  // The close, logoff and shutdown events end the process when this returns: give the game's
  // loop the time to run its teardown first. Ctrl+C and Ctrl+Break are handled once told.
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(gGraceMs.load());
  return TRUE;
}

bool Valid(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

std::string KnownFolder(Folder folder) {
  const KNOWNFOLDERID& id = folder == Folder::RoamingAppData ? FOLDERID_RoamingAppData
                            : folder == Folder::LocalAppData ? FOLDERID_LocalAppData
                                                             : FOLDERID_Pictures;
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)) && path) out = Utf8OfWide(path);
  CoTaskMemFree(path);
  return out;
}

std::string ProgramFile() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return Utf8OfWide(buf.substr(0, n));
    buf.resize(buf.size() * 2);
  }
}

void WatchConsoleClose(void (*onClose)(int), unsigned graceMs) {
  gGraceMs = graceMs;
  gOnClose = onClose;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void StopWatchingConsoleClose() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  gOnClose = nullptr;
}

bool ReachParentConsole() {
  const bool out = Valid(STD_OUTPUT_HANDLE), err = Valid(STD_ERROR_HANDLE);
  if (out && err) return false;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  // A stream that cannot be reopened stays as it was (writes to it go nowhere, as before).
  const bool reopened = (out || std::freopen("CONOUT$", "w", stdout) != nullptr) &&
                        (err || std::freopen("CONOUT$", "w", stderr) != nullptr);
  return reopened;
}

void BinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
}

}  // namespace plat::win
