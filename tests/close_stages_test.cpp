// A close from outside at every stage of a run (load, title, play, the inventory page, help, the
// death spin): the query-unload event sees it, the one teardown runs, everything is released and
// the program ends with status 0. Under the sanitizer build this also checks for a clean exit.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

constexpr uint32_t kBlue = 0xFF0000;  // the help box's colour reference

// The headless window with a hook at every pump and every idle wait (the death spin only idles).
class StagePlatform : public plat::HeadlessPlatform {
 public:
  std::function<void()> onPump, onIdle;
  void PumpMessages() override {
    if (onPump) onPump();
    HeadlessPlatform::PumpMessages();
  }
  void Idle() override {
    if (onIdle) onIdle();
    HeadlessPlatform::Idle();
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

// A SIGTERM, as from a task manager: the window takes it at its next message pump.
void SignalNow(StageRun& r) {
  r.closed = true;
  r.modeAtClose = r.g.GameMode;
  std::raise(SIGTERM);
}

// How one stage is reached and where the close is asked for.
struct Stage {
  const char* name;
  const char* script;
  // Asks for the close (once) when the run has reached the stage; called at every pump and at
  // every idle wait (`idle`), or at the end of the load event (`load`).
  std::function<void(StageRun&, bool idle, bool load)> close;
  int16_t reason;  // what query-unload sees: 0 from the window, 3 from a signal
  int32_t mode;    // GameMode when the close was asked for
};

const std::vector<Stage>& Stages() {
  static const std::vector<Stage> stages = {
      // Taken by the first pump, after the activate event: the title never comes.
      {"load", "", [](StageRun& r, bool, bool load) { if (load) SignalNow(r); }, 3, 0},
      {"title", "", [](StageRun& r, bool, bool) { if (!r.closed && r.g.GameMode == 2) CloseNow(r); }, 0, 2},
      {"play", "300 click 150 410\n+100 down Right\n",
       [](StageRun& r, bool, bool) { if (!r.closed && r.g.FrameCount >= 20) CloseNow(r); }, 0, 1},
      {"inventory", "300 click 150 410\n+100 down I\n+60 up I\n",
       [](StageRun& r, bool, bool) { if (!r.closed && r.g.GameMode == 5) CloseNow(r); }, 0, 5},
      {"help", "300 click 150 410\n+100 down F1\n",
       [](StageRun& r, bool, bool) {
         // The box is on the screen only while the game waits in the help: the next frame covers it.
         if (!r.closed && r.g.F1Pressed && r.g.Primary->At(300, 120) == plat::ToPixel(kBlue)) CloseNow(r);
       },
       0, 1},
      // The spin pumps nothing: the signal is taken at the frame's pump after it.
      {"death spin", "300 click 150 410\n",
       [](StageRun& r, bool idle, bool) {
         if (r.g.GameMode == 1 && r.g.FrameCount == 2 && r.g.HP > 0) r.g.HP = 0;  // the next frame ends in the spin
         if (!r.closed && idle && r.g.HP <= 0) SignalNow(r);
       },
       3, 1},
  };
  return stages;
}

class CloseFromOutside : public ::testing::TestWithParam<size_t> {};

TEST_P(CloseFromOutside, TearsDownOnceAndEndsWithStatusZero) {
  const Stage& stage = Stages()[GetParam()];
  int status = -1;
  {
    StageRun r;
    r.plat.printBoxes = false;
    r.plat.SetAppPath(MW_DATA_DIR);
    r.plat.FixSeed(5);
    std::vector<plat::ScriptEvent> script;
    std::string error;
    ASSERT_TRUE(plat::ParseScript(stage.script, script, error)) << error;
    r.plat.SetScript(script);
    mw::ConnectEvents(r.g);
    auto& ev = r.plat.events;
    ev.queryUnload = [&r, inner = ev.queryUnload](int16_t reason) {
      r.events.push_back("queryUnload " + std::to_string(reason));
      inner(reason);
    };
    ev.unload = [&r, inner = ev.unload] { r.events.push_back("unload"), inner(); };
    ev.load = [&r, &stage, inner = ev.load] { inner(), stage.close(r, false, true); };
    r.plat.onPump = [&r, &stage] { stage.close(r, false, false); };
    r.plat.onIdle = [&r, &stage] { stage.close(r, true, false); };
    status = r.plat.Run();

    EXPECT_TRUE(r.closed) << "the stage was never reached";
    EXPECT_EQ(r.modeAtClose, stage.mode);
    EXPECT_EQ(r.events, std::vector<std::string>{"queryUnload " + std::to_string(stage.reason)});
    EXPECT_EQ(r.g.teardownCount, 1);
    EXPECT_TRUE(r.plat.MessageBoxes().empty());
    EXPECT_EQ(r.g.GameMode, stage.mode) << "the run went on past the stage it was closed in";
    if (std::string(stage.name) == "death spin") {
      EXPECT_EQ(r.g.Facing, 1) << "the spin was cut short";
    }
    // Released at the teardown, while the game itself still exists.
    EXPECT_EQ(plat::Surface::LiveCount(), 0);
    EXPECT_EQ(plat::SoundBuffer::LiveCount(), 0);
    EXPECT_EQ(plat::GdiObjectCount(), 0);
    EXPECT_FALSE(r.plat.Music().IsOpen());
  }
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Stages, CloseFromOutside, ::testing::Range<size_t>(0, Stages().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = Stages()[info.param].name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
