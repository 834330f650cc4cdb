// Helpers every test file shares: a file's bytes read and written, the program run as a player
// would run it, and the error a call raises.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "runtime/errors.h"

namespace mwtest {

// The whole file as bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void Write(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// What a run of the program gave: its exit status (-1 when a signal ended it) and everything it
// wrote on standard output and standard error, in order.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs the built program with `args` through the shell: `before` is shell run just before it (an
// environment assignment, `ulimit -f 4 &&`, ...), in the folder `cwd` when one is given.
inline ProgramRun RunProgram(const std::string& args, const std::string& before = "",
                             const std::filesystem::path& cwd = {}) {
  std::string cmd = cwd.empty() ? "" : "cd '" + cwd.string() + "' && ";
  cmd += before + " '" + std::string(MW_DATA_DIR) + "/mosswarden' " + args + " 2>&1";
  ProgramRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// The error `f` raises; number 0 and no description when it raises none.
inline plat::Error ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const plat::Error& e) {
    return e;
  }
  return plat::Error(0, "");
}

}  // namespace mwtest
