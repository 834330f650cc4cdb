// The program: reads the command line, makes the window (real or headless) and runs the game.
#include <unistd.h>
#ifndef _WIN32
#include <pwd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "app/player_input.h"
#include "app/replay.h"
#include "app/settings.h"
#include "core/core.h"
#include "display/contact_sheet.h"
#include "game/values.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/journal.h"
#include "platform/platform.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#include "runtime/printable.h"
#ifdef _WIN32
#include "platform/win/win_services.h"
#endif

namespace {

// --help: what the game is, its options (from the option table), its keys and the gamepad's.
constexpr const char* kAbout = "Moss Warden: a small action adventure seen from above.\n\nOptions:\n";
constexpr const char* kKeysHelp =
    "\nKeys:\n"
    "  arrow keys            walk\n"
    "  A                     swing the sword\n"
    "  S                     throw the boomerang\n"
    "  I                     the inventory (the arrows move the frame; S or Esc close it)\n"
    "  F1                    help, while held (the game stands still meanwhile)\n"
    "  Z                     the hero's stats, while held\n"
    "  Q                     quit\n"
    "  G, K                  add a gem, add a key\n"
    "  Alt+Enter             switch between full screen and a window\n"
    "  F12                   save a screenshot under the pictures folder's 'Moss Warden'\n"
    "  P, Pause              pause, and again to go on (the gamepad's Start in play)\n\n"
    "Click one of the three buttons on the title picture (or press Start on a gamepad) to start.\n"
    "The game's keys can be bound to others in the settings file (see the manual); --keys prints\n"
    "the bindings in force.\n";

// The data files a journal describes: those the game reads (the map, the tile set it names, the
// title, the tune and each effect's sound), by their names in the data folder.
std::vector<std::string> DataFiles() {
  std::vector<std::string> names = {"DemoMap.map", "MossWarden.tiles", "Title.bmp", "IncunE.mid"};
  for (const mw::EffectSound& e : mw::kEffects) {
    std::string name = e.file + 1;  // past the leading "\\"
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(name);
  }
  return names;
}
// Journals kept under the state folder: this run's and the two before it.
constexpr int kKeptJournals = 3;

// The middle of the title picture's three Start buttons, where the gamepad's Start clicks.
constexpr int kTitleStartX = 324, kTitleStartY = 412;

// The gamepad's part of --help, from the mapping the window uses.
void PrintPadHelp() {
  std::cout << "\nGamepad:\n";
  for (const plat::PadRow& row : plat::kPadMap)
    if (row.button) std::cout << "  " << std::left << std::setw(22) << row.button << row.action << "\n";
}

// The player's settings file, read (its warnings on stderr, one line each).
std::unique_ptr<plat::Remembered> ReadSettings() {
  // An absolute path: the game changes into its data folder later.
  std::error_code ec;
#ifdef _WIN32
  // %APPDATA%\mosswarden\settings (the roaming application data known folder).
  const std::string appData = plat::win::KnownFolder(plat::win::Folder::RoamingAppData);
  const std::filesystem::path path =
      std::filesystem::absolute(plat::PathOf(appData.empty() ? "." : appData) / "mosswarden" / "settings", ec);
#else
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (home.empty())
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home = pw->pw_dir;
  const std::filesystem::path path =
      std::filesystem::absolute(plat::SettingsPath(std::getenv("XDG_CONFIG_HOME"), home.empty() ? "." : home), ec);
#endif
  auto r = std::make_unique<plat::Remembered>(plat::Utf8Of(path));
  std::vector<std::string> warnings;
  r->saved = r->file.Load(warnings);
  for (const std::string& w : warnings) std::cerr << "mosswarden: " << w << "\n";
  return r;
}

int UsageError(const std::string& message) {
  std::cerr << "mosswarden: " << plat::Printable(message) << "\n" << plat::kUsage;
  return 2;
}

// The data folder as an absolute path, made once at start: the game changes into it and then opens
// every file by its full name. "." parts are dropped; ".." is kept, as a symbolic link may sit
// before it. False when the folder is relative and the working folder cannot be found.
bool AbsoluteFolder(std::string& folder, std::string& error) {
  if (!plat::Representable(folder)) {
    error = "--data-dir " + folder + ": the name is not UTF-8, which this system's file names need";
    return false;
  }
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(plat::PathOf(folder), ec);
  if (ec) {
    error = "--data-dir " + folder + ": the working folder cannot be found (" + ec.message() + ")";
    return false;
  }
  std::filesystem::path clean;
  for (const std::filesystem::path& part : full)
    if (part != "." && !part.empty()) clean /= part;
  folder = plat::Utf8Of(clean);
  return true;
}

// Reads and parses the script: exit status 2 with one line on stderr when it cannot be used (absent,
// not a regular file, larger than kMaxScriptBytes, a line it cannot read, a relative file name
// with no working folder to resolve it).
int ReadScript(const std::string& path, std::vector<plat::ScriptEvent>& script) {
  plat::InputFile file(path);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(plat::kMaxScriptBytes, text)) {
    std::cerr << "mosswarden: cannot read script " << plat::Printable(path) << ": " << plat::Printable(file.Cause())
              << "\n";
    return 2;
  }
  plat::Result<std::vector<plat::ScriptEvent>> parsed = plat::ParseScript(text);
  plat::Result<void> resolved = parsed ? plat::ResolveScriptFiles(*parsed) : plat::Result<void>();
  if (!parsed || !resolved) {
    std::cerr << "mosswarden: " << plat::Printable(path) << ": "
              << plat::Printable(!parsed ? parsed.Why() : resolved.Why()) << "\n";
    return 2;
  }
  script = std::move(*parsed);
  return 0;
}

// Reads a journal for --replay: exit status 2 with one line on stderr when it cannot be used (not
// readable, not a journal, corrupt, of another version, or more than memory holds); a note when the
// data files differ, and one when the journal is cut (its run was killed or crashed).
int ReadReplay(const std::string& path, const std::string& dataDir, plat::Journal& journal, bool& otherData) {
  std::string warning;
  try {
    plat::InputFile file(path);
    std::string bytes;
    if (!file.IsOpen() || !file.ReadAll(plat::kMaxJournalBytes, bytes)) {
      std::cerr << "mosswarden: cannot read journal " << plat::Printable(path) << ": " << plat::Printable(file.Cause())
                << "\n";
      return 2;
    }
    plat::Result<plat::Journal> read = plat::ReadJournal(std::move(bytes));
    if (!read) {
      std::cerr << "mosswarden: journal " << plat::Printable(path) << ": " << plat::Printable(read.Why()) << "\n";
      return 2;
    }
    journal = std::move(*read);
    const plat::Result<std::string> checked =
        plat::CheckJournalHeader(journal.header, MW_VERSION, plat::DescribeDataFiles(dataDir, DataFiles()));
    if (!checked) {
      std::cerr << "mosswarden: journal " << plat::Printable(path) << ": " << plat::Printable(checked.Why()) << "\n";
      return 2;
    }
    warning = *checked;
  } catch (const std::bad_alloc&) {
    std::cerr << "mosswarden: journal " << plat::Printable(path)
              << ": more than the memory this process may use can hold\n";
    return 2;
  }
  if (journal.cut)
    std::cerr << "mosswarden: journal " << plat::Printable(path)
              << ": it has no end (its run was killed or crashed); replaying its " << journal.frames << " frames\n";
  otherData = !warning.empty();
  if (otherData)
    std::cerr << "mosswarden: journal " << plat::Printable(path) << ": " << plat::Printable(warning)
              << "; replaying to find the frame where it first shows\n";
  return 0;
}

// Opens this run's journal (--record's file, else a new one among the kept) with the data files
// described before: one warning when it cannot be made, and the game goes on without it.
void OpenJournal(const plat::CommandLine& cl, std::vector<plat::JournalFile> files, uint32_t seed,
                 plat::JournalWriter& writer) {
  std::string path = cl.recordPath;
  if (path.empty()) {
    plat::Result<std::string> made = plat::NewJournalPath(plat::JournalFolder(), kKeptJournals);
    if (!made) {
      std::cerr << "mosswarden: no journal of this run: " << plat::Printable(made.Why()) << "\n";
      return;
    }
    path = *made;
  }
  writer.Open(path, plat::JournalHeader{MW_VERSION, seed, std::move(files)});
}

// A seed from the clock, for a run that is journalled: the journal names it.
uint32_t ClockSeed() {
  const auto ns = std::chrono::system_clock::now().time_since_epoch();
  const auto n = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(ns).count());
  return static_cast<uint32_t>(n ^ (n >> 32));
}

#ifndef _WIN32
constexpr const char* kGameOverLine = "Game over: the hero's life ran out";

// Play again: the program started again in this process, with a new seed and a journal of its
// own, in the display mode the window had at its end. Returns only when that cannot be done
// (status 1, with the cause).
int PlayAgain(int argc, char** argv, bool fullScreen, int scale) {
  std::vector<std::string> args = plat::PlayAgainArguments(argc, argv, fullScreen, scale);
  std::vector<char*> argvAgain;
  for (std::string& a : args) argvAgain.push_back(a.data());
  argvAgain.push_back(nullptr);
  std::cout.flush();
  ::execv("/proc/self/exe", argvAgain.data());
  std::cerr << "mosswarden: the game cannot be started again: " << std::strerror(errno) << "\n";
  return 1;
}

#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // Started from a console, the players' program (which has no console window) writes --help and
  // the end line there; lines end in LF as on Linux. The arguments come in UTF-8 (the manifest's
  // code page).
  plat::win::ReachParentConsole();
  plat::win::BinaryStandardStreams();
#else
  // The SDL window's message box, in a process of its own.
  if (argc == 5 && std::strcmp(argv[1], plat::kBoxProcessOption) == 0)
    return plat::BoxProcessMain(argv[2], argv[3], argv[4]);
  // A standard output whose reader has gone, or a file size limit, makes a write fail; it must
  // not end the game.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  plat::Result<plat::CommandLine> parsed = plat::ParseCommandLine(argc, argv);
  if (!parsed) return UsageError(parsed.Why());
  plat::CommandLine cl = std::move(*parsed);
  if (cl.action == plat::CommandLine::Action::Help) {
    std::cout << plat::kUsage << "\n" << kAbout << plat::OptionsHelp() << kKeysHelp;
    PrintPadHelp();
    return 0;
  }
  if (cl.action == plat::CommandLine::Action::Keys) {
    std::cout << plat::DescribeKeys(ReadSettings()->saved);
    return 0;
  }
  if (cl.action == plat::CommandLine::Action::Version) {
    std::cout << "mosswarden " MW_VERSION "\n";
    return 0;
  }
  const bool headless = cl.headless;
  std::string dataDir = cl.dataDir.empty() ? plat::ProgramFolder() : cl.dataDir;
  const std::string& contactDir = cl.contactDir;
  plat::WindowOptions windowOptions = cl.window;
  if (std::string error; !AbsoluteFolder(dataDir, error)) {
    std::cerr << "mosswarden: " << plat::Printable(error) << "\n";
    return 2;
  }

  std::vector<plat::ScriptEvent> script;
  if (!cl.scriptPath.empty())
    if (int status = ReadScript(cl.scriptPath, script); status != 0) return status;

  windowOptions.startClickX = kTitleStartX;
  windowOptions.startClickY = kTitleStartY;
  std::unique_ptr<plat::Platform> platform;
  plat::HeadlessPlatform* headlessPlatform = nullptr;
  plat::ReplayPlatform* replayPlatform = nullptr;
  bool windowReplay = false;
  plat::Journal journal;
  plat::JournalWriter journalWriter;
  std::vector<plat::JournalFile> journalFiles;
  if (!cl.replayPath.empty() && contactDir.empty()) {
    bool otherData = false;
    if (int status = ReadReplay(cl.replayPath, dataDir, journal, otherData); status != 0) return status;
    if (headless) {
      auto r = std::make_unique<plat::ReplayPlatform>(journal, cl.replayPath);
      r->player.otherData = otherData;
      r->SetScript(std::move(script));
      replayPlatform = r.get();
      headlessPlatform = r.get();
      platform = std::move(r);
    } else {
      plat::Result<std::unique_ptr<plat::Platform>> window =
          plat::CreateWindowReplay(windowOptions, journal, cl.replayPath, otherData);
      if (!window) {
        std::cerr << "mosswarden: " << plat::Printable(window.Why()) << "\n";
        return 1;
      }
      platform = std::move(*window);
      windowReplay = true;
    }
  } else if (headless || !contactDir.empty()) {
    auto h = std::make_unique<plat::HeadlessPlatform>();
    headlessPlatform = h.get();
    h->SetScript(std::move(script));
    platform = std::move(h);
  } else {
    // The data files for the journal, described before the window is made: until then a SIGTERM
    // ends the program at once, as before any game.
    if (!cl.noJournal) journalFiles = plat::DescribeDataFiles(dataDir, DataFiles());
    // The real window plays by the player's settings; the headless one (tests, scripted runs) never
    // reads them.
    std::unique_ptr<plat::Remembered> remembered = ReadSettings();
    windowOptions = plat::RunOptions(cl, remembered->saved);
    remembered->Begin(windowOptions);  // the player's changes from here on are saved, never the options
    windowOptions.startClickX = kTitleStartX;
    windowOptions.startClickY = kTitleStartY;
    plat::Result<std::unique_ptr<plat::Platform>> window =
        plat::CreateWindowPlatform(windowOptions, std::move(remembered));
    if (!window) {
      std::cerr << "mosswarden: " << plat::Printable(window.Why()) << "\n";
      return 1;
    }
    platform = std::move(*window);
  }
  platform->audio = windowOptions.audio;
  platform->SetAppPath(dataDir);
  if (cl.haveSeed) platform->FixSeed(cl.seed);
  if (!headlessPlatform && !windowReplay && !cl.noJournal) {
    const uint32_t seed = cl.haveSeed ? cl.seed : ClockSeed();
    platform->FixSeed(seed);
    OpenJournal(cl, std::move(journalFiles), seed, journalWriter);
    if (journalWriter.IsOpen()) platform->SetJournal(&journalWriter);
  }

  mw::Game game(*platform);
  if (!contactDir.empty()) {
    try {
      mw::Form_Load(game);
      mw::WriteContactSheet(game, contactDir);
      std::cout << "wrote " << plat::Printable(contactDir) << "/contact-sheet.png, contact-sheet-4x.png, title.png\n";
    } catch (const plat::Error& e) {
      std::cerr << "mosswarden: " << plat::Printable(e.description) << "\n";
      return 1;
    } catch (const std::exception& e) {
      std::cerr << "mosswarden: " << plat::Printable(e.what()) << "\n";
      return 1;
    }
    return 0;
  }
  mw::ConnectEvents(game);
  if (headlessPlatform) headlessPlatform->stateDump = [&game] { return mw::StateJson(game); };
  int status = platform->Run();
  const bool journalled = journalWriter.IsOpen();
  journalWriter.Finish(status);
  // One line that says how the game ended; after an error box it names the journal to attach to a report.
  std::string endLine = platform->EndLine();
  if (endLine.rfind("Ended by", 0) == 0 && journalled && status != 0)
    endLine += " (the journal of this run: " + journalWriter.Path() + ")";
  if (!endLine.empty()) std::cout << plat::Printable(endLine) << std::endl;
#ifndef _WIN32  // (the Windows program ends as before: it has no way yet to start itself again)
  // A game in the window that the death spin ended: the end page; Play again runs the program
  // afresh (a new seed, a journal of its own) in the same display mode.
  if (!headlessPlatform && !windowReplay && windowOptions.endPage && status == 0 && endLine == kGameOverLine &&
      platform->MessageBoxes().empty()) {
    bool fullScreen = false;
    int scale = 1;
    plat::WindowAtEnd(*platform, fullScreen, scale);
    if (plat::ShowEndPage(endLine) == plat::EndChoice::PlayAgain) return PlayAgain(argc, argv, fullScreen, scale);
  }
#endif
  if (replayPlatform) status = replayPlatform->player.Finish(status);
  if (windowReplay) status = plat::FinishWindowReplay(*platform, status);
  return status;
}
