// The program: reads the command line, makes the window (real or headless) and runs the game.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>

#include "core/core.h"
#include "display/contact_sheet.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/player_input.h"
#include "platform/window.h"

namespace {

constexpr const char* kUsage =
    "usage: mosswarden [--window [SCALE]] [--mute] [--no-music] [--volume N] [--data-dir DIR]\n"
    "       mosswarden --headless [--script FILE] [--seed N] [--data-dir DIR] [audio options]\n"
    "       mosswarden --contact-sheet OUTDIR [--data-dir DIR]\n"
    "       mosswarden --help | --version\n";

constexpr const char* kHelp =
    "Moss Warden: a small action adventure seen from above.\n\n"
    "Options:\n"
    "  --window [SCALE]      play in a window SCALE times 640x480 (1..16, default 2) instead of\n"
    "                        full screen\n"
    "  --mute                no sound at all\n"
    "  --no-music            sound effects but no tune\n"
    "  --volume N            master volume of the effects and the tune, 0..100 (default 100)\n"
    "  --data-dir DIR        the folder holding the game's files (default: the program's folder)\n"
    "  --headless            run without a window on a virtual clock (for tests)\n"
    "  --script FILE         with --headless: scripted events, one 'TIME COMMAND [ARGS]' a line\n"
    "  --seed N              fix the random generator (default: seeded from the clock)\n"
    "  --contact-sheet DIR   write the game's pictures as PNG into DIR and exit\n"
    "  --help, --version\n\n"
    "Keys:\n"
    "  arrow keys            walk\n"
    "  A                     swing the sword\n"
    "  S                     throw the boomerang\n"
    "  I                     the inventory (the arrows move the frame; S or Esc close it)\n"
    "  F1                    help, while held\n"
    "  Z                     the hero's stats, while held\n"
    "  Q                     quit\n"
    "  G, K                  add a gem, add a key\n"
    "  Alt+Enter             switch between full screen and a window\n"
    "  F12                   save a screenshot under the pictures folder's 'Moss Warden'\n\n"
    "Click one of the three buttons on the title picture (or press Start on a gamepad) to start.\n";

// The middle of the title picture's three Start buttons, where the gamepad's Start clicks.
constexpr int kTitleStartX = 324, kTitleStartY = 412;

// The gamepad's part of --help, from the mapping the window uses.
void PrintPadHelp() {
  std::cout << "\nGamepad:\n";
  for (const plat::PadRow& row : plat::kPadMap)
    if (row.button) std::cout << "  " << std::left << std::setw(22) << row.button << row.action << "\n";
}

int UsageError(const std::string& message) {
  std::cerr << "mosswarden: " << message << "\n" << kUsage;
  return 2;
}

// The game's folder: the executable's own in a build folder; for an installed game, whose binary
// sits in PREFIX/bin, the installed data folder PREFIX/share/mosswarden.
std::string ProgramFolder(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string path = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(argv0);
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  auto exists = [](const std::string& p) { return access(p.c_str(), R_OK) == 0; };
  if (!exists(folder + "/DemoMap.map")) {
    std::string installed = folder + "/../share/mosswarden";
    if (exists(installed + "/DemoMap.map")) {
      char real[4096];
      if (realpath(installed.c_str(), real)) return real;
      return installed;
    }
  }
  return folder;
}

bool ParseNumber(const char* s, long long lo, long long hi, long long& out) {
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The data folder as an absolute path, made once at start: the game changes into it and then opens
// every file by its full name. "." parts are dropped; ".." is kept, as a symbolic link may sit
// before it. False when the folder is relative and the working folder cannot be found.
bool AbsoluteFolder(std::string& folder, std::string& error) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(folder, ec);
  if (ec) {
    error = "--data-dir " + folder + ": the working folder cannot be found (" + ec.message() + ")";
    return false;
  }
  std::filesystem::path clean;
  for (const std::filesystem::path& part : full)
    if (part != "." && !part.empty()) clean /= part;
  folder = clean.string();
  return true;
}

// Reads and parses the script: exit status 2 with one line on stderr when it cannot be used (absent,
// not a regular file, larger than kMaxScriptBytes, a line it cannot read, a relative file name
// with no working folder to resolve it).
int ReadScript(const std::string& path, std::vector<plat::ScriptEvent>& script) {
  plat::InputFile file(path);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(plat::kMaxScriptBytes, text)) {
    std::cerr << "mosswarden: cannot read script " << path << ": " << file.Cause() << "\n";
    return 2;
  }
  std::string error;
  if (!plat::ParseScript(text, script, error) || !plat::ResolveScriptFiles(script, error)) {
    std::cerr << "mosswarden: " << path << ": " << error << "\n";
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The SDL window's message box, in a process of its own.
  if (argc == 5 && std::strcmp(argv[1], plat::kBoxProcessOption) == 0)
    return plat::BoxProcessMain(argv[2], argv[3], argv[4]);
  // A standard output whose reader has gone, or a file size limit, makes a write fail; it must
  // not end the game.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  bool headless = false;
  std::string scriptPath, dataDir, contactDir;
  bool haveSeed = false;
  long long seed = 0;
  plat::WindowOptions windowOptions;

  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)what;
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::cout << kUsage << "\n" << kHelp;
      PrintPadHelp();
      return 0;
    } else if (a == "--version") {
      std::cout << "mosswarden " MW_VERSION "\n";
      return 0;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--script") {
      const char* v = value("FILE");
      if (!v) return UsageError("--script needs a file");
      scriptPath = v;
    } else if (a == "--seed") {
      const char* v = value("N");
      if (!v || !ParseNumber(v, 0, 4294967295LL, seed)) return UsageError("--seed needs a number 0..4294967295");
      haveSeed = true;
    } else if (a == "--data-dir") {
      const char* v = value("DIR");
      if (!v) return UsageError("--data-dir needs a folder");
      dataDir = v;
    } else if (a == "--contact-sheet") {
      const char* v = value("DIR");
      if (!v) return UsageError("--contact-sheet needs a folder");
      contactDir = v;
    } else if (a == "--mute") {
      windowOptions.audio.mute = true;
    } else if (a == "--no-music") {
      windowOptions.audio.noMusic = true;
    } else if (a == "--volume") {
      const char* v = value("N");
      long long volume = 0;
      if (!v || !ParseNumber(v, 0, 100, volume)) return UsageError("--volume needs a number 0..100");
      windowOptions.audio.volume = static_cast<int>(volume);
    } else if (a == "--window") {
      windowOptions.windowed = true;
      long long scale = 0;
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        if (!ParseNumber(argv[i + 1], 1, 16, scale)) return UsageError("--window takes a scale of 1..16");
        windowOptions.scale = static_cast<int>(scale);
        ++i;
      }
    } else {
      return UsageError("unknown option '" + a + "'");
    }
  }
  if (!scriptPath.empty() && !headless) return UsageError("--script needs --headless");
  if (dataDir.empty()) dataDir = ProgramFolder(argv[0]);
  if (std::string error; !AbsoluteFolder(dataDir, error)) {
    std::cerr << "mosswarden: " << error << "\n";
    return 2;
  }

  std::vector<plat::ScriptEvent> script;
  if (!scriptPath.empty())
    if (int status = ReadScript(scriptPath, script); status != 0) return status;

  windowOptions.startClickX = kTitleStartX;
  windowOptions.startClickY = kTitleStartY;
  std::unique_ptr<plat::Platform> platform;
  plat::HeadlessPlatform* headlessPlatform = nullptr;
  if (headless || !contactDir.empty()) {
    auto h = std::make_unique<plat::HeadlessPlatform>();
    headlessPlatform = h.get();
    h->SetScript(std::move(script));
    platform = std::move(h);
  } else {
    std::string error;
    platform = plat::CreateSdlPlatform(windowOptions, error);
    if (!platform) {
      std::cerr << "mosswarden: " << error << "\n";
      return 1;
    }
  }
  platform->audio = windowOptions.audio;
  platform->SetAppPath(dataDir);
  if (haveSeed) platform->FixSeed(static_cast<uint32_t>(seed));

  mw::Game game(*platform);
  if (!contactDir.empty()) {
    try {
      mw::Form_Load(game);
      mw::WriteContactSheet(game, contactDir);
      std::cout << "wrote " << contactDir << "/contact-sheet.png, contact-sheet-4x.png, title.png\n";
    } catch (const plat::Error& e) {
      std::cerr << "mosswarden: " << e.description << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "mosswarden: " << e.what() << "\n";
      return 1;
    }
    return 0;
  }
  mw::ConnectEvents(game);
  if (headlessPlatform) headlessPlatform->stateDump = [&game] { return mw::StateJson(game); };
  return platform->Run();
}
