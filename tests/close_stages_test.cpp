// A close from outside at every stage of a run (load, title, play, the inventory page, help, the
// death spin, an error box): the query-unload event sees it, the one teardown runs, everything is
// released and the program ends, with status 0 (1 when the box showing was one that ends the
// game). SIGTERM, SIGINT and SIGHUP all close. Under the sanitizer build this also checks for a
// clean exit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000;  // the help box's colour reference

// The headless window with a hook at every pump, every idle wait (the death spin only idles) and
// every box, while it shows.
class StagePlatform : public plat::HeadlessPlatform {
 public:
  std::function<void()> onPump, onIdle, onBox;
  void PumpMessages() override {
    if (onPump) onPump();
    HeadlessPlatform::PumpMessages();
  }
  void Idle() override {
    if (onIdle) onIdle();
    HeadlessPlatform::Idle();
  }

 protected:
  void ShowBox(const plat::MessageBoxRecord& box, plat::BoxIcon icon) override {
    HeadlessPlatform::ShowBox(box, icon);
    if (onBox) onBox();  // the box is still up: it is answered when this returns
  }
};

struct StageRun {
  StagePlatform plat;
  mw::Game g{plat};
  std::vector<std::string> events;  // query-unload and unload, as they came
  bool closed = false;              // the close has been asked for
  int32_t modeAtClose = -1;
};

void CloseNow(StageRun& r) {
  r.closed = true;
  r.modeAtClose = r.g.GameMode;
  r.plat.QueueCloseFromOutside();
}

// A signal, as from a task manager (SIGTERM), a terminal's Ctrl+C (SIGINT) or a terminal that
// went away (SIGHUP): the window takes it at its next message pump, or as the box showing closes.
void SignalNow(StageRun& r, int sig = SIGTERM) {
  r.closed = true;
  r.modeAtClose = r.g.GameMode;
  std::raise(sig);
}

// Where the stage's hook is called from.
enum class At { Load, Pump, Idle, Box };

// How one stage is reached and where the close is asked for.
struct Stage {
  const char* name;
  const char* script;
  // Asks for the close (once) when the run has reached the stage; called at the end of the load
  // event, at every pump, at every idle wait and while every box shows.
  std::function<void(StageRun&, At)> close;
  int16_t reason;                 // what query-unload sees: 0 from the window, 3 from a signal
  int32_t mode;                   // GameMode when the close was asked for
  const char* missing = nullptr;  // a file taken from a copy of the data folder, for a box
  size_t boxes = 0;               // the boxes shown
  int status = 0;
};

const std::vector<Stage>& Stages() {
  static const std::vector<Stage> stages = {
      // Taken by the first pump, after the activate event: the title never comes.
      {"load", "",
       [](StageRun& r, At at) {
         if (at == At::Load) SignalNow(r);
       },
       3, 0},
      {"load by SIGHUP", "",
       [](StageRun& r, At at) {
         if (at == At::Load) SignalNow(r, SIGHUP);
       },
       3, 0},
      {"title", "",
       [](StageRun& r, At) {
         if (!r.closed && r.g.GameMode == mw::kModeTitle) CloseNow(r);
       },
       0, 2},
      {"title by SIGINT", "",
       [](StageRun& r, At) {
         if (!r.closed && r.g.GameMode == mw::kModeTitle) SignalNow(r, SIGINT);
       },
       3, 2},
      {"play", "300 click 150 410\n+100 down Right\n",
       [](StageRun& r, At) {
         if (!r.closed && r.g.FrameCount >= 20) CloseNow(r);
       },
       0, 1},
      {"inventory", "300 click 150 410\n+100 down I\n+60 up I\n",
       [](StageRun& r, At) {
         if (!r.closed && r.g.GameMode == mw::kModeInventory) CloseNow(r);
       },
       0, 5},
      {"help", "300 click 150 410\n+100 down F1\n",
       [](StageRun& r, At) {
         // The box is on the screen only while the game waits in the help: the next frame covers it.
         if (!r.closed && r.g.F1Pressed && r.g.Primary->At(300, 120) == plat::ToPixel(kBlue)) CloseNow(r);
       },
       0, 1},
      // The spin pumps nothing: the signal is taken at the frame's pump after it.
      {"death spin", "300 click 150 410\n",
       [](StageRun& r, At at) {
         if (r.g.GameMode == mw::kModePlaying && r.g.FrameCount == 2 && r.g.HP > 0)
           r.g.HP = 0;  // the next frame ends in the spin
         if (!r.closed && at == At::Idle && r.g.HP <= 0) SignalNow(r);
       },
       3, 1},
      // A box that ends the game (the title picture is missing): the close ends it instead of the
      // handler's own close, once, and the status says that the game failed.
      {"box that ends the game", "",
       [](StageRun& r, At at) {
         if (at == At::Box) SignalNow(r);
       },
       3, 2, "Title.bmp", 1, 1},
      // A box after which the game would go on (the title's button sound is missing): it does not.
      {"box the game goes on after, by SIGHUP", "300 click 150 410\n",
       [](StageRun& r, At at) {
         if (at == At::Box) SignalNow(r, SIGHUP);
       },
       3, 2, "Sounds/button.wav", 1, 0},
  };
  return stages;
}

// A copy of the data folder without `missing`.
std::filesystem::path DataWithout(const std::string& missing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("mw_close_stages_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Sounds");
  for (const char* name : {"DemoMap.map", "MossWarden.tiles", "Title.bmp", "IncunE.mid"})
    fs::copy_file(fs::path(MW_DATA_DIR) / name, dir / name);
  for (const auto& wav : fs::directory_iterator(fs::path(MW_DATA_DIR) / "Sounds"))
    fs::copy_file(wav.path(), dir / "Sounds" / wav.path().filename());
  fs::remove(dir / missing);
  return dir;
}

class CloseFromOutside : public ::testing::TestWithParam<size_t> {};

TEST_P(CloseFromOutside, TearsDownOnceAndEnds) {
  const Stage& stage = Stages()[GetParam()];
  int status = -1;
  const std::filesystem::path data = stage.missing ? DataWithout(stage.missing) : std::filesystem::path(MW_DATA_DIR);
  {
    StageRun r;
    r.plat.printBoxes = false;
    r.plat.SetAppPath(data.string());
    r.plat.FixSeed(5);
    plat::Result<std::vector<plat::ScriptEvent>> script = plat::ParseScript(stage.script);
    ASSERT_TRUE(script) << script.Why();
    r.plat.SetScript(*script);
    mw::ConnectEvents(r.g);
    auto& ev = r.plat.events;
    ev.queryUnload = [&r, inner = ev.queryUnload](int16_t reason) {
      r.events.push_back("queryUnload " + std::to_string(reason));
      inner(reason);
    };
    ev.unload = [&r, inner = ev.unload] { r.events.push_back("unload"), inner(); };
    ev.load = [&r, &stage, inner = ev.load] { inner(), stage.close(r, At::Load); };
    r.plat.onPump = [&r, &stage] { stage.close(r, At::Pump); };
    r.plat.onIdle = [&r, &stage] { stage.close(r, At::Idle); };
    r.plat.onBox = [&r, &stage] { stage.close(r, At::Box); };
    status = r.plat.Run();

    EXPECT_TRUE(r.closed) << "the stage was never reached";
    EXPECT_EQ(r.modeAtClose, stage.mode);
    EXPECT_EQ(r.events, std::vector<std::string>{"queryUnload " + std::to_string(stage.reason)});
    EXPECT_EQ(r.g.teardownCount, 1);
    EXPECT_EQ(r.plat.MessageBoxes().size(), stage.boxes);
    EXPECT_EQ(r.g.GameMode, stage.mode) << "the run went on past the stage it was closed in";
    if (std::string(stage.name) == "death spin") {
      EXPECT_EQ(r.g.Facing, mw::kFacingUp) << "the spin was cut short";
    }
    // Released at the teardown, while the game itself still exists.
    EXPECT_EQ(plat::Surface::LiveCount(), 0);
    EXPECT_EQ(plat::SoundBuffer::LiveCount(), 0);
    EXPECT_EQ(plat::GdiObjectCount(), 0);
    EXPECT_FALSE(r.plat.Music().IsOpen());
  }
  EXPECT_EQ(status, stage.status);
  if (stage.missing) {
    std::filesystem::current_path(std::filesystem::temp_directory_path());  // the game moved into the copy
    std::filesystem::remove_all(data);
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, CloseFromOutside, ::testing::Range<size_t>(0, Stages().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Stages()[info.param].name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
