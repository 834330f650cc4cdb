// The player's input around the game's keys (the window's own keys, the gamepad mapping, the stick's
// dead zone, the release on focus loss), the screenshot's folder and name, and its writer.
#include "app/player_input.h"

#include <fcntl.h>
#include <unistd.h>
#ifndef _WIN32
#include <pwd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "platform/backend.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/paths.h"
#ifdef _WIN32
#include "platform/win/win_services.h"
#endif

namespace plat {

namespace {

constexpr int32_t kKeyboard = -1;  // the keyboard's holder source; pads use their instance ids

// The stick's four directions: the axis, the sign that pushes it, the key and the holder part
// (above every PadControl's number, so it never meets a button's).
struct StickRow {
  bool horizontal;
  bool negative;
  int16_t key;
  int part;
};
constexpr StickRow kStickDirections[] = {
    {true, true, kVkLeft, 100},
    {true, false, kVkRight, 101},
    {false, true, kVkUp, 102},
    {false, false, kVkDown, 103},
};

constexpr const char* kScreenshotFolder = "Moss Warden";
constexpr size_t kMaxSettingsBytes = 64 << 10;  // user-dirs.dirs is a few hundred bytes
constexpr int kMaxScreenshotNames = 1000;       // -2 .. -999 after a name that is taken

#ifndef _WIN32
std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

// The text of a small settings file; empty when it is absent, too large or not a regular file (a
// FIFO there must not stop the game).
std::string ReadText(const std::string& path) {
  InputFile file(path);
  std::string text;
  if (!file.IsOpen() || !file.ReadAll(kMaxSettingsBytes, text)) return "";
  return text;
}
#endif

}  // namespace

const PadRow* PadRowOf(PadControl control) {
  for (const PadRow& row : kPadMap)
    if (row.control == control) return &row;
  return nullptr;
}

WindowAction PlayerInput::KeyDown(int16_t vk, int physicalKey, bool alt, bool repeat, std::vector<KeyChange>& out) {
  if (vk == kVkEnter && alt) return repeat ? WindowAction::None : WindowAction::ToggleFullScreen;
  if (vk == kVkF12) return repeat ? WindowAction::None : WindowAction::Screenshot;
  const int16_t key = bindings_.GameCodeOf(vk);
  if (key == kVkPause) return repeat ? WindowAction::None : WindowAction::TogglePause;
  if (key != 0) Press(key, {kKeyboard, physicalKey}, repeat, out);
  return WindowAction::None;
}

void PlayerInput::KeyUp(int16_t vk, int physicalKey, std::vector<KeyChange>& out) {
  // A window key's release was never held.
  if (const int16_t key = bindings_.GameCodeOf(vk); key != 0 && key != kVkPause)
    Release(key, {kKeyboard, physicalKey}, out);
}

WindowAction PlayerInput::PadButton(int32_t pad, PadControl control, bool down, std::vector<KeyChange>& out) {
  const PadRow* row = PadRowOf(control);
  if (!row) return WindowAction::None;
  if (row->titleClick) return down ? WindowAction::None : WindowAction::TitleClick;
  const Holder h{pad, static_cast<int32_t>(control)};
  if (down)
    Press(row->key, h, false, out);
  else
    Release(row->key, h, out);
  return WindowAction::None;
}

void PlayerInput::PadStick(int32_t pad, bool horizontal, int value, std::vector<KeyChange>& out) {
  for (const StickRow& d : kStickDirections) {
    if (d.horizontal != horizontal) continue;
    const int travel = d.negative ? -value : value;
    bool& engaged = stick_[{pad, d.part}];
    if (!engaged && travel >= kStickPress) {
      engaged = true;
      Press(d.key, {pad, d.part}, false, out);
    } else if (engaged && travel < kStickRelease) {
      engaged = false;
      Release(d.key, {pad, d.part}, out);
    }
  }
}

void PlayerInput::PadRemoved(int32_t pad, std::vector<KeyChange>& out) {
  for (auto it = holders_.begin(); it != holders_.end();) {
    std::set<Holder>& who = it->second;
    const bool held = !who.empty();
    std::erase_if(who, [pad](const Holder& h) { return h.first == pad; });
    if (held && who.empty()) {
      out.push_back({it->first, false});
      it = holders_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(stick_, [pad](const auto& entry) { return entry.first.first == pad; });
}

void PlayerInput::FocusLost(std::vector<KeyChange>& out) {
  for (const auto& [key, who] : holders_) out.push_back({key, false});
  holders_.clear();
  stick_.clear();  // a stick still pushed when the focus comes back presses again
}

void PlayerInput::Press(int16_t key, Holder h, bool repeat, std::vector<KeyChange>& out) {
  std::set<Holder>& who = holders_[key];
  const bool first = who.empty();
  const bool again = !who.insert(h).second;
  if (first || (again && repeat)) out.push_back({key, true});
}

void PlayerInput::Release(int16_t key, Holder h, std::vector<KeyChange>& out) {
  auto it = holders_.find(key);
  if (it == holders_.end() || it->second.erase(h) == 0) return;
  if (it->second.empty()) {
    holders_.erase(it);
    out.push_back({key, false});
  }
}

std::string PicturesFolder(const char* xdgPicturesEnv, const std::string& home, const std::string& userDirs) {
  // A relative path in the variable is invalid and ignored, as the XDG base directory rules say.
  if (xdgPicturesEnv && *xdgPicturesEnv == '/') return xdgPicturesEnv;
  std::istringstream lines(userDirs);
  std::string line;
  const std::string name = "XDG_PICTURES_DIR=";
  while (std::getline(lines, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, name.size(), name) != 0) continue;
    std::string value = line.substr(start + name.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value == "$HOME") return home;
    if (value.rfind("$HOME/", 0) == 0) return home + value.substr(5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return home + "/Pictures";
}

std::string ScreenshotName(const std::tm& t) {
  char name[64];
  std::snprintf(name, sizeof name, "mosswarden-%04d-%02d-%02d-%02d%02d%02d.png", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return name;
}

std::string SaveScreenshot(const Surface& screen) {
#ifdef _WIN32
  // The Pictures known folder's "Moss Warden".
  const std::string pictures = win::KnownFolder(win::Folder::Pictures);
  if (pictures.empty()) Fail("screenshot: this system has no Pictures folder");
  const std::filesystem::path folder = PathOf(pictures) / kScreenshotFolder;
#else
  const std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string userDirs =
      ReadText((config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs");
  const std::filesystem::path folder =
      PathOf(PicturesFolder(std::getenv("XDG_PICTURES_DIR"), home, userDirs)) / kScreenshotFolder;
#endif
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) Fail("screenshot: cannot make the folder " + Utf8Of(folder) + ": " + ec.message());

  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = ScreenshotName(local);
  // The name is claimed by making the file (a name another shot took this second gets -2, -3, ...),
  // then the picture is written into it; a picture that cannot be written leaves no file.
  for (int n = 1; n < kMaxScreenshotNames; ++n) {
    const std::string path =
        Utf8Of(folder / (n == 1 ? name : name.substr(0, name.size() - 4) + "-" + std::to_string(n) + ".png"));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) Fail("screenshot: " + path + " cannot be written: " + std::strerror(errno));
    ::close(fd);
    try {
      SavePNG(screen, path);
    } catch (const Error&) {
      ::unlink(path.c_str());
      throw;
    }
    return path;
  }
  Fail("screenshot: every name for this second is taken in " + Utf8Of(folder));
}

ScreenshotWriter::~ScreenshotWriter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();  // the worker saves what is waiting first
  FreeWritten();
}

void ScreenshotWriter::Save(const Surface& screen) {
  FreeWritten();
  auto copy = std::make_unique<Surface>(screen.width, screen.height);
  copy->pixels = screen.pixels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(copy));
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  wake_.notify_one();
}

void ScreenshotWriter::Finish() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return waiting_.empty() && !busy_; });
  }
  FreeWritten();
}

void ScreenshotWriter::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // stopped, with nothing left to save
    std::unique_ptr<Surface> shot = std::move(waiting_.front());
    waiting_.pop_front();
    busy_ = true;
    lock.unlock();
    std::string path, error;
    try {
      path = save_(*shot);
    } catch (const Error& e) {
      error = e.description;
    } catch (const std::exception& e) {  // whatever fails, the game goes on
      error = e.what();
    }
    if (done_) done_(path, error);
    lock.lock();
    written_.push_back(std::move(shot));
    busy_ = false;
    idle_.notify_all();
  }
}

void ScreenshotWriter::FreeWritten() {
  std::vector<std::unique_ptr<Surface>> written;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written.swap(written_);
  }
}  // the copies go here, on the caller's thread

}  // namespace plat
