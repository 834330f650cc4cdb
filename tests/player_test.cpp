// Tests for the player's side of the game: the gamepad mapping, the stick's dead zone, the window's
// own keys, held keys released on focus loss or unplugging, the screenshot's place, and the sound
// options (--mute, --no-music, --volume) measured on SDL's disk audio driver.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/player_input.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/files.h"
#include "runtime/screen.h"
#include "runtime/surface.h"
#include "test_helpers.h"

namespace {

using mwtest::Slurp;

using plat::KeyChange;
using plat::PadControl;
using plat::PlayerInput;
using plat::WindowAction;
using Changes = std::vector<KeyChange>;

constexpr int32_t kPad = 7, kOtherPad = 9;
constexpr int kScanLeft = 80, kScanEnter = 40, kScanF12 = 69, kScanA = 4;

KeyChange Down(int16_t k) { return {k, true}; }
KeyChange Up(int16_t k) { return {k, false}; }

struct ButtonCase {
  PadControl control;
  int16_t key;  // 0: the control does nothing for the game
};

// Each button, pressed and released, holds exactly its game key in between.
TEST(PadMapping, EachButtonHoldsItsKey) {
  const ButtonCase cases[] = {
      {PadControl::South, 'A'},
      {PadControl::East, 'S'},
      {PadControl::North, 'I'},
      {PadControl::West, 'Z'},
      {PadControl::Back, plat::kVkF1},
      {PadControl::LeftShoulder, plat::kVkEscape},
      {PadControl::Guide, 'Q'},
      {PadControl::DpadUp, plat::kVkUp},
      {PadControl::DpadDown, plat::kVkDown},
      {PadControl::DpadLeft, plat::kVkLeft},
      {PadControl::DpadRight, plat::kVkRight},
      {PadControl::RightShoulder, 0},
      {PadControl::LeftStick, 0},
      {PadControl::RightStick, 0},
      {PadControl::Other, 0},
  };
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.control));
    PlayerInput in;
    Changes out;
    EXPECT_EQ(in.PadButton(kPad, c.control, true, out), WindowAction::None);
    EXPECT_EQ(out, c.key ? Changes{Down(c.key)} : Changes{});
    out.clear();
    in.PadButton(kPad, c.control, false, out);
    EXPECT_EQ(out, c.key ? Changes{Up(c.key)} : Changes{});
  }
}

// Start gives no key; its release presses the title's Start button.
TEST(PadMapping, StartClicksTheTitleOnRelease) {
  PlayerInput in;
  Changes out;
  EXPECT_EQ(in.PadButton(kPad, PadControl::Start, true, out), WindowAction::None);
  EXPECT_EQ(in.PadButton(kPad, PadControl::Start, false, out), WindowAction::TitleClick);
  EXPECT_TRUE(out.empty());
}

// Every labelled row of the table printed by --help and the manual maps somewhere, and no control
// appears twice.
TEST(PadMapping, TableRowsAreDistinct) {
  for (const plat::PadRow& a : plat::kPadMap) {
    EXPECT_TRUE(a.key != 0 || a.titleClick);
    EXPECT_EQ(plat::PadRowOf(a.control), &a);
  }
}

struct StickStep {
  bool horizontal;
  int value;
  Changes expected;
};

// The dead zone with hysteresis: a direction engages at 30% of the travel and lets go below 20%.
TEST(PadStick, DeadZoneWithHysteresis) {
  const StickStep steps[] = {
      {true, 0, {}},
      {true, 9000, {}},  // a worn stick's drift: nothing
      {true, plat::kStickPress, {Down(plat::kVkRight)}},
      {true, 7000, {}},                 // between the two: still held
      {true, plat::kStickRelease, {}},  // at 20%: still held
      {true, plat::kStickRelease - 1, {Up(plat::kVkRight)}},
      {true, 9000, {}},  // back above 20% but not 30%: not again
      {true, -32768, {Down(plat::kVkLeft)}},
      {true, 32767, {Up(plat::kVkLeft), Down(plat::kVkRight)}},
      {false, -20000, {Down(plat::kVkUp)}},  // y axis: negative is up
      {false, 20000, {Up(plat::kVkUp), Down(plat::kVkDown)}},
      {true, 0, {Up(plat::kVkRight)}},  // x back to centre leaves y alone
      {false, 0, {Up(plat::kVkDown)}},
  };
  PlayerInput in;
  int n = 0;
  for (const StickStep& s : steps) {
    SCOPED_TRACE(n++);
    Changes out;
    in.PadStick(kPad, s.horizontal, s.value, out);
    EXPECT_EQ(out, s.expected);
  }
}

// A key held by several holders (the d-pad, the stick, the keyboard) goes up with the last one.
TEST(PlayerInput, KeyIsUpOnlyWhenItsLastHolderLetsGo) {
  PlayerInput in;
  Changes out;
  in.PadButton(kPad, PadControl::DpadLeft, true, out);
  in.PadStick(kPad, true, -20000, out);
  in.KeyDown(plat::kVkLeft, kScanLeft, false, false, out);
  EXPECT_EQ(out, Changes{Down(plat::kVkLeft)});
  out.clear();
  in.PadButton(kPad, PadControl::DpadLeft, false, out);
  in.KeyUp(plat::kVkLeft, kScanLeft, out);
  EXPECT_TRUE(out.empty());
  in.PadStick(kPad, true, 0, out);
  EXPECT_EQ(out, Changes{Up(plat::kVkLeft)});
}

// Keyboard repeats pass as further presses; a release the game never saw go down is dropped.
TEST(PlayerInput, RepeatsPassAndStrayReleasesDrop) {
  PlayerInput in;
  Changes out;
  in.KeyUp('A', kScanA, out);
  EXPECT_TRUE(out.empty());
  in.KeyDown('A', kScanA, false, false, out);
  in.KeyDown('A', kScanA, false, true, out);
  in.KeyUp('A', kScanA, out);
  in.KeyUp('A', kScanA, out);
  EXPECT_EQ(out, (Changes{Down('A'), Down('A'), Up('A')}));
}

struct WindowKeyCase {
  int16_t vk;
  int scan;
  bool alt;
  bool repeat;
  WindowAction action;
  Changes reaching;  // what the game hears of the press and its release
};

// Alt+Enter, F12 and the pause keys (Pause and P) belong to the window: neither their press nor their
// release reaches the game.
TEST(PlayerInput, WindowKeysNeverReachTheGame) {
  const WindowKeyCase cases[] = {
      {plat::kVkPause, 127, false, false, WindowAction::TogglePause, {}},
      {'P', 33, false, false, WindowAction::TogglePause, {}},
      {'P', 33, false, true, WindowAction::None, {}},  // a held P pauses once
      {plat::kVkEnter, kScanEnter, true, false, WindowAction::ToggleFullScreen, {}},
      {plat::kVkEnter, kScanEnter, true, true, WindowAction::None, {}},
      {plat::kVkF12, kScanF12, false, false, WindowAction::Screenshot, {}},
      {plat::kVkF12, kScanF12, true, false, WindowAction::Screenshot, {}},
      {plat::kVkEnter, kScanEnter, false, false, WindowAction::None, {Down(plat::kVkEnter), Up(plat::kVkEnter)}},
      {0, 226, true, false, WindowAction::None, {}},  // Alt itself: not a game key
  };
  int n = 0;
  for (const WindowKeyCase& c : cases) {
    SCOPED_TRACE(n++);
    PlayerInput in;
    Changes out;
    EXPECT_EQ(in.KeyDown(c.vk, c.scan, c.alt, c.repeat, out), c.action);
    in.KeyUp(c.vk, c.scan, out);
    EXPECT_EQ(out, c.reaching);
  }
}

// The pause is bound like the game's keys: bound to F5, F5 pauses and P reaches the game as itself.
TEST(PlayerInput, ThePauseKeyIsBoundLikeTheGamesKeys) {
  plat::KeyBindings keys;
  EXPECT_TRUE(keys.IsDefault(plat::kGameKeys.size() - 1));
  keys.Bind(plat::kGameKeys.size() - 1, {plat::KeyCodeOfName("F5")});
  PlayerInput in;
  in.SetBindings(keys);
  Changes out;
  EXPECT_EQ(in.KeyDown(plat::kVkF1 + 4, 62, false, false, out), WindowAction::TogglePause);
  EXPECT_EQ(in.KeyDown('P', 33, false, false, out), WindowAction::None);
  EXPECT_EQ(in.KeyDown(plat::kVkPause, 127, false, false, out), WindowAction::None);
  in.KeyUp('P', 33, out);
  EXPECT_EQ(out, (Changes{Down('P'), Up('P')}));
  EXPECT_EQ(plat::NameOfKeyCode(plat::kVkPause), "Pause");
  EXPECT_EQ(plat::KeyCodeOfName("pause"), plat::kVkPause);
}

// Losing the focus releases every key the game holds, from the keyboard and the pad alike; the
// real releases arriving later are dropped, and a new press is heard again.
TEST(PlayerInput, FocusLossReleasesEveryHeldKey) {
  PlayerInput in;
  Changes out;
  in.KeyDown(plat::kVkLeft, kScanLeft, false, false, out);
  in.PadButton(kPad, PadControl::South, true, out);
  in.PadStick(kPad, false, -30000, out);
  ASSERT_EQ(out.size(), 3u);
  out.clear();
  in.FocusLost(out);
  EXPECT_EQ(out, (Changes{Up(plat::kVkLeft), Up(plat::kVkUp), Up('A')}));  // in key-code order
  out.clear();
  in.KeyUp(plat::kVkLeft, kScanLeft, out);
  in.PadButton(kPad, PadControl::South, false, out);
  EXPECT_TRUE(out.empty());
  in.PadStick(kPad, false, -30000, out);  // the stick, still pushed, counts again
  EXPECT_EQ(out, Changes{Down(plat::kVkUp)});
}

// Unplugging a pad releases what it held and nothing another pad or the keyboard holds.
TEST(PlayerInput, UnpluggingReleasesThatPadsKeys) {
  PlayerInput in;
  Changes out;
  in.PadButton(kPad, PadControl::South, true, out);
  in.PadStick(kPad, true, 30000, out);
  in.PadButton(kOtherPad, PadControl::East, true, out);
  in.PadButton(kOtherPad, PadControl::South, true, out);
  out.clear();
  in.PadRemoved(kPad, out);
  EXPECT_EQ(out, Changes{Up(plat::kVkRight)});  // A stays down: the other pad holds it
  EXPECT_TRUE(in.Held('A'));
  EXPECT_TRUE(in.Held('S'));
  out.clear();
  in.PadStick(kPad, true, 0, out);  // a late event of the gone pad changes nothing
  EXPECT_TRUE(out.empty());
}

struct FolderCase {
  const char* env;
  const char* userDirs;
  const char* expected;
};

TEST(Screenshot, PicturesFolder) {
  const FolderCase cases[] = {
      {"/data/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/data/shots"},
      {"", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {nullptr, "XDG_PICTURES_DIR=\"/srv/pictures\"\n", "/srv/pictures"},
      {nullptr, "XDG_PICTURES_DIR=\"$HOME\"\n", "/home/p"},
      {nullptr, "# XDG_PICTURES_DIR=\"/not/this\"\n", "/home/p/Pictures"},
      {nullptr, "XDG_PICTURES_DIR=\"relative\"\n", "/home/p/Pictures"},
      {nullptr, "", "/home/p/Pictures"},
      // A relative variable is invalid and ignored.
      {"shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/p/Bilder"},
      {"./shots", "", "/home/p/Pictures"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.userDirs);
    EXPECT_EQ(plat::PicturesFolder(c.env, "/home/p", c.userDirs), c.expected);
  }
}

TEST(Screenshot, NameCarriesDateAndTime) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(plat::ScreenshotName(t), "mosswarden-2026-01-05-090703.png");
}

// Two screenshots in a row land in PICTURES/Moss Warden as two PNG files of the 640x480 screen.
TEST(Screenshot, SavesUniquePngsInTheGamesFolder) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mw-shots-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  ASSERT_EQ(::setenv("XDG_PICTURES_DIR", root.c_str(), 1), 0);
  plat::Surface screen(plat::kScreenW, plat::kScreenH);
  screen.pixels[0] = 0xF800;
  const std::string first = plat::SaveScreenshot(screen);
  const std::string second = plat::SaveScreenshot(screen);
  ::unsetenv("XDG_PICTURES_DIR");

  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), root / "Moss Warden");
    EXPECT_TRUE(std::regex_match(std::filesystem::path(path).filename().string(),
                                 std::regex(R"(mosswarden-\d{4}-\d\d-\d\d-\d{6}(-\d+)?\.png)")));
    std::ifstream in(path, std::ios::binary);
    char sig[8] = {};
    in.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }
  std::filesystem::remove_all(root);
}

// The writer saves off the caller's thread: Save returns while the save is still under way (held
// here until the test lets it go), each shot is the screen as it was at its Save, the shots are
// saved and reported in order (a failure reported and the next saved), Finish waits for them all,
// and the copies are freed.
TEST(Screenshot, TheWriterSavesOffTheGamesThreadInOrder) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::vector<std::string> saved, reported;  // what each save saw; what `done` was told
  std::thread::id caller = std::this_thread::get_id(), saver;
  const int liveBefore = plat::Surface::LiveCount();
  {
    plat::ScreenshotWriter writer(
        [&](const std::string& path, const std::string& error) {
          std::lock_guard<std::mutex> lock(m);
          reported.push_back(path.empty() ? "failed: " + error : path);
        },
        [&](const plat::Surface& shot) -> std::string {
          std::unique_lock<std::mutex> lock(m);
          cv.wait_for(lock, std::chrono::seconds(3), [&] { return release; });  // a save on the caller's thread goes on
          saver = std::this_thread::get_id();
          if (shot.pixels[0] == 2) plat::Fail("the disk is full");
          saved.push_back(std::to_string(shot.pixels[0]));
          return "shot-" + saved.back();
        });
    plat::Surface screen(plat::kScreenW, plat::kScreenH);
    for (uint16_t v : {1, 2, 3}) {
      screen.pixels[0] = v;
      writer.Save(screen);  // returns although the save waits for `release`
    }
    screen.pixels[0] = 9;  // drawn after the shots: not in them
    {
      std::lock_guard<std::mutex> lock(m);
      EXPECT_TRUE(saved.empty() && reported.empty()) << "nothing is saved while the save is held";
      release = true;
    }
    cv.notify_all();
    writer.Finish();
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(saved, (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(reported, (std::vector<std::string>{"shot-1", "failed: the disk is full", "shot-3"}));
    EXPECT_NE(saver, caller) << "saved on the writer's worker";
    EXPECT_EQ(plat::Surface::LiveCount(), liveBefore + 1) << "only the screen is left: the copies are freed";
  }
  EXPECT_EQ(plat::Surface::LiveCount(), liveBefore);
}

// What SaveScreenshot did in a child process of its own (set up by `setup`, which may drop root's
// rights or limit the file size): the path it saved, or "failed: " and the failure's description.
std::string ShotInChild(const std::function<void()>& setup) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipefd[0]);
    setup();
    std::string said;
    try {
      plat::Surface screen(plat::kScreenW, plat::kScreenH);  // noise, so that the PNG is far larger than the limit
      for (size_t i = 0; i < screen.pixels.size(); ++i)
        screen.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 13);
      said = plat::SaveScreenshot(screen);
    } catch (const plat::Error& e) {
      said = "failed: " + e.description;
    } catch (...) {
      said = "crashed";
    }
    (void)!::write(pipefd[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(pipefd[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipefd[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? out : "killed by a signal";
}

// Runs as a user without root's rights to files (as root, nobody's), so that modes count.
void AsPlainUser() {
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
}

// Every way a screenshot can fail is one failure naming the path and the cause, and no file is
// left; a FIFO as user-dirs.dirs is passed over, not waited on.
TEST(Screenshot, FailuresAreReportedAndLeaveNoFile) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("mw-shot-faults-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "Moss Warden");
  std::filesystem::permissions(root, std::filesystem::perms::all);
  const std::string folder = (root / "Moss Warden").string();
  struct Case {
    const char* name;
    std::filesystem::perms mode;  // of PICTURES/Moss Warden
    bool fullDisk;
    const char* says;  // the start of the failure, then the folder's path; "" when it saves
    const char* cause;
  };
  const Case cases[] = {
      {"folder cannot be searched", std::filesystem::perms::none, false, "failed: screenshot: ", "Permission denied"},
      {"folder readable but not searchable", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
       false, "failed: screenshot: ", "Permission denied"},
      {"disk full in the middle", std::filesystem::perms::all, true, "failed: SavePNG: ", "File too large"},
      {"saves", std::filesystem::perms::all, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    ::chown(folder.c_str(), 65534, 65534);
    std::filesystem::permissions(folder, c.mode);
    const std::string got = ShotInChild([&] {
      ::setenv("XDG_PICTURES_DIR", root.c_str(), 1);
      AsPlainUser();
      if (c.fullDisk) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
    });
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    if (*c.says == '\0') {
      EXPECT_EQ(std::filesystem::path(got).parent_path().string(), folder) << got;
      continue;
    }
    EXPECT_EQ(got.rfind(c.says + folder + "/mosswarden-", 0), 0u) << got;
    EXPECT_NE(got.find(std::string(".png cannot be written: ") + c.cause), std::string::npos) << got;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "a partial screenshot was left";
  }

  // user-dirs.dirs as a FIFO: read as no settings; the shot lands in HOME/Pictures.
  std::filesystem::create_directories(root / "config");
  ASSERT_EQ(::mkfifo((root / "config" / "user-dirs.dirs").c_str(), 0600), 0);
  const std::string got = ShotInChild([&] {
    ::unsetenv("XDG_PICTURES_DIR");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
  });
  EXPECT_EQ(std::filesystem::path(got).parent_path(), root / "Pictures" / "Moss Warden") << got;
  std::filesystem::remove_all(root);
}

// ---- Sound options ----------------------------------------------------------------------------

// Sets an environment variable for the life of the object and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// SDL's disk audio driver writes what the mixer plays (16-bit stereo at 44100 Hz, in real time)
// to a file; Samples() reads it once the device is closed.
class DiskAudio : public ::testing::Test {
 protected:
  std::string path_ =
      (std::filesystem::temp_directory_path() / ("mw-disk-" + std::to_string(::getpid()) + ".raw")).string();
  EnvVar driver_{"SDL_AUDIODRIVER", "disk"};
  EnvVar file_{"SDL_DISKAUDIOFILE", path_};

  void TearDown() override { std::filesystem::remove(path_); }

  std::vector<int16_t> Samples() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> s(bytes.size() / 2);
    if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
  }
  static int Peak(const std::vector<int16_t>& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
  }
  static double Rms(const std::vector<int16_t>& s) {
    double sum = 0;
    for (int16_t v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
  }
};

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A 200 ms mono buffer holding one level, played once on `device`.
std::unique_ptr<plat::SoundBuffer> PlayLevel(plat::SoundDevice& device, int16_t level) {
  plat::WaveFormat f;
  f.formatTag = 1;
  f.channels = 1;
  f.samplesPerSec = 44100;
  f.bitsPerSample = 16;
  f.blockAlign = 2;
  f.avgBytesPerSec = 88200;
  const uint32_t bytes = 44100 / 5 * 2;
  auto buffer = device.CreateSoundBuffer(f, bytes);
  uint8_t *r1 = nullptr, *r2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  buffer->Lock(0, bytes, r1, n1, r2, n2);
  for (uint32_t i = 0; i < n1; i += 2) std::memcpy(r1 + i, &level, 2);
  buffer->Unlock();
  buffer->Play(false);
  return buffer;
}

struct VolumeCase {
  int percent;
  int peak;  // of a level of 8000: the mixer scales by the volume's gain, rounded to the sample
};

TEST_F(DiskAudio, VolumeScalesTheEffects) {
  // The effects play at the mix's headroom, kEffectVolume / 128 of their level, times the volume's
  // gain on its decibel curve: 50 is -20 dB (a tenth), 10 is -36 dB.
  constexpr int kAtFull = 8000 * plat::kEffectVolume / 128;  // 2125
  const VolumeCase cases[] = {{100, kAtFull}, {50, 213}, {10, 34}, {0, 0}};
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.percent);
    {
      std::string warning;
      auto device = plat::OpenSoundDevice(false, warning);
      ASSERT_FALSE(device->Silent()) << warning;
      device->SetVolume(c.percent);
      auto buffer = PlayLevel(*device, 8000);
      Sleep(300);
    }
    const std::vector<int16_t> s = Samples();
    ASSERT_GT(s.size(), 44100u / 5 * 2);
    EXPECT_EQ(Peak(s), c.peak);
  }
}

// The tune follows the volume too (it bypasses the mixer's channels), and --no-music leaves a
// control that takes its commands and completes on the clock but plays nothing.
TEST_F(DiskAudio, VolumeScalesTheTuneAndNoMusicPlaysNothing) {
  const std::string tune = std::string(MW_DATA_DIR) + "/IncunE.mid";
  double rms[2] = {};
  const int volumes[2] = {100, 50};
  for (int i = 0; i < 2; ++i) {
    {
      std::string warning;
      auto device = plat::OpenSoundDevice(false, warning);
      ASSERT_FALSE(device->Silent()) << warning;
      device->SetVolume(volumes[i]);
      auto music = plat::OpenMusicControl(*device, [] { return 0u; });
      music->fileName = tune;
      music->Command("Open");
      music->Command("Play");
      // Until 600 ms of the tune have left the mixer (its renderer may wait for a busy machine).
      for (int i = 0; i < 500 && music->MsPlayed() < 600; ++i) Sleep(10);
      Sleep(50);
      music->Command("Close");
    }
    // The same half second of the tune from its first sound: the soundfont's loading time before
    // it varies from run to run.
    std::vector<int16_t> s = Samples();
    auto first = std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; });
    ASSERT_GE(s.end() - first, 44100) << "the tune was not heard for half a second";
    rms[i] = Rms(std::vector<int16_t>(first, first + 44100));
  }
  ASSERT_GT(rms[0], 100.0);
  RecordProperty("tune_rms_100", std::to_string(rms[0]));
  RecordProperty("tune_rms_50", std::to_string(rms[1]));
  EXPECT_NEAR(rms[1] / rms[0], plat::VolumeGain(50), 0.01);  // -20 dB

  uint32_t now = 0;
  {
    std::string warning;
    auto device = plat::OpenSoundDevice(false, warning);
    ASSERT_FALSE(device->Silent()) << warning;
    auto music = plat::OpenMusicControl(
        *device, [&now] { return now; }, true);
    music->fileName = tune;
    music->Command("Open");
    music->Command("Play");
    EXPECT_TRUE(music->IsPlaying());
    Sleep(400);
    const plat::Result<uint32_t> measured = plat::MidiLengthMs(plat::ReadAllBytes(tune));
    ASSERT_TRUE(measured) << measured.Why();
    const uint32_t length = *measured;
    int16_t code = 0;
    now = length - 1;
    EXPECT_FALSE(music->TakeCompletion(code));
    now = length;
    ASSERT_TRUE(music->TakeCompletion(code));
    EXPECT_EQ(code, plat::kNotifySuccessful);
  }
  const std::vector<int16_t> s = Samples();
  ASSERT_GT(s.size(), 1000u);
  EXPECT_EQ(Peak(s), 0);
}

// --mute opens the device silent even where an audio output exists; the platform passes the
// volume and the music setting on when it opens the device and the control.
TEST_F(DiskAudio, PlatformOpensSoundAsTheOptionsSay) {
  {
    plat::HeadlessPlatform plat;
    plat.audio.mute = true;
    EXPECT_TRUE(plat.Sound().Silent());
  }
  {
    plat::HeadlessPlatform plat;
    plat.audio.volume = 30;
    EXPECT_FALSE(plat.Sound().Silent());
    EXPECT_EQ(plat.Sound().Volume(), 30);
  }
}

// ---- The command line ---------------------------------------------------------------------------

using Outcome = mwtest::ProgramRun;

// Runs the program with `args` (and `env` before it), capturing stdout and stderr.
Outcome Exec(const std::string& args, const std::string& env = "") { return mwtest::RunProgram(args, env); }

TEST(CommandLine, SoundOptionsAreCheckedAndTaken) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mw-cli-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string quit = (dir / "quit.txt").string();
  std::ofstream(quit) << "400 down Q\n450 up Q\n";
  struct Case {
    const char* args;
    int status;
    const char* says;  // part of the output; empty: anything
  };
  const Case cases[] = {
      {"--volume 101", 2, "--volume needs a number 0..100"},
      {"--volume -1", 2, "--volume needs a number 0..100"},
      {"--volume loud", 2, "--volume needs a number 0..100"},
      {"--volume", 2, "--volume needs a number 0..100"},
      {"--mute --no-music --volume 0 --headless --script QUIT", 0, ""},
      {"--headless --volume 100 --script QUIT", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string args = std::regex_replace(c.args, std::regex("QUIT"), quit);
    const Outcome r = Exec(args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  }
  // --mute reaches the sound device: with an audio output there, nothing is opened on it.
  const std::string raw = (dir / "out.raw").string();
  const std::string disk = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + raw + "'";
  EXPECT_EQ(Exec("--headless --script '" + quit + "'", disk).status, 0);
  EXPECT_TRUE(std::filesystem::exists(raw));
  std::filesystem::remove(raw);
  EXPECT_EQ(Exec("--headless --mute --script '" + quit + "'", disk).status, 0);
  EXPECT_FALSE(std::filesystem::exists(raw));
  std::filesystem::remove_all(dir);
}

// --help names every option, the window's keys and every gamepad button; the manual page and the
// README name every option --help does and every gamepad button.
TEST(CommandLine, HelpManualAndGuideAgree) {
  const Outcome help = Exec("--help");
  ASSERT_EQ(help.status, 0);
  for (const char* must : {"--window", "--mute", "--no-music", "--volume", "--data-dir", "--headless", "--script",
                           "--seed", "--contact-sheet", "--version", "Alt+Enter", "F12"})
    EXPECT_NE(help.out.find(must), std::string::npos) << must;
  for (const plat::PadRow& row : plat::kPadMap) {
    if (!row.button) continue;
    EXPECT_NE(help.out.find(row.button), std::string::npos) << row.button;
  }

  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z-]+)");
  for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it)
    options.insert(it->str());
  const std::string man =
      std::regex_replace(Slurp(std::string(MW_DATA_DIR) + "/man/mosswarden.6"), std::regex(R"(\\-)"), "-");
  const std::string guide = Slurp(std::string(MW_SOURCE_DIR) + "/README.md");
  for (const std::string& o : options) {
    EXPECT_NE(man.find(o), std::string::npos) << o << " is missing from the manual page";
    EXPECT_NE(guide.find(o), std::string::npos) << o << " is missing from the player's guide";
  }
  for (const plat::PadRow& row : plat::kPadMap) {
    if (!row.button) continue;
    EXPECT_NE(man.find(row.button), std::string::npos) << row.button << " is missing from the manual page";
    EXPECT_NE(guide.find(row.button), std::string::npos) << row.button << " is missing from the guide";
  }
  EXPECT_NE(man.find(".TH MOSSWARDEN 6"), std::string::npos);

  const Outcome version = Exec("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "mosswarden " MW_VERSION "\n");
}

}  // namespace
