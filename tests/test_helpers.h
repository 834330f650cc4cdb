// Helpers every test file shares: a file's bytes read and written, the program run as a player
// would run it, and the error a call raises.
#pragma once
#include <stdlib.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>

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

// A new folder of the caller's own in the temporary folder ($TMPDIR): `stem` (a test's name; any
// character but a letter, digit, '-' or '_' becomes '_') followed by what mkdtemp makes unique, so
// that two suites running at once on one machine never share one. Empty when it cannot be made.
inline std::filesystem::path MakeTempFolder(const std::string& stem) {
  std::string name;
  for (char c : stem) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / (name + "-XXXXXX")).string();
  if (ec || !::mkdtemp(pattern.data())) return {};
  return pattern;
}

// Removes a folder that MakeTempFolder made, with everything in it: write and search permission
// are given back to every folder inside first, for tests that took them away.
inline void RemoveTempFolder(const std::filesystem::path& dir) {
  if (dir.empty()) return;
  std::error_code ec;
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   ignored);
  }
  std::filesystem::remove_all(dir, ec);
}

// A folder from MakeTempFolder for one scope, removed when the scope ends, failed checks or not.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem) : path_(MakeTempFolder(stem)) {}
  ~TempFolder() { RemoveTempFolder(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }

 private:
  std::filesystem::path path_;
};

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
