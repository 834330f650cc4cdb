// The POSIX names the platform layer's files use, in their Windows form: the Windows build
// force-includes this header into every source (cmake/windows.cmake). Nothing here is compiled
// for the desktop or the browser.
#pragma once
#ifdef _WIN32
// localtime_r from MinGW's <time.h>.
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L
#endif
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <time.h>

// open(): files are binary and not inherited by child processes; there are no terminals, no
// non-blocking opens of FIFOs and no symbolic links to refuse.
#ifndef O_CLOEXEC
#define O_CLOEXEC (_O_BINARY | _O_NOINHERIT)
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
// fcntl() is asked only to take O_NONBLOCK off again, which Windows never set.
#ifndef F_GETFL
#define F_GETFL 3
#define F_SETFL 4
inline int fcntl(int, int, ...) { return 0; }
#endif
// fsync(): the file's data to the disk.
inline int fsync(int fd) { return _commit(fd); }

// flock(): a lock on the whole file (LockFileEx on the descriptor's handle, in win_services.cpp).
#ifndef LOCK_SH
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8
#endif
int flock(int fd, int op);
#endif
