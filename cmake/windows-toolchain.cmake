# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers (scripts/windows). The -posix
# compilers by name: the default x86_64-w64-mingw32-g++ is the -win32 threading model, which has no
# std::thread or std::mutex in GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${MW_MINGW}-windres)
# The target's root (Debian's MinGW headers and zlib) and the folders the libraries were built into.
set(CMAKE_FIND_ROOT_PATH /usr/${MW_MINGW} ${MW_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
