// The replay of a journal: the recorded tick counts at the same reads, the recorded events at the
// same pumps, and at every frame's end the state's checksum compared with the recorded one; the
// first difference stops the replay. On the headless window (ReplayPlatform) or in the real window
// at the run's pace (CreateWindowReplay).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/journal.h"
#include "runtime/errors.h"

namespace plat {

// The exit status of a replay that went another way than its run (or whose data files differ from
// the run's).
constexpr int kReplayDiffers = 4;
// The exit status of a replay of a cut journal (its run was killed or crashed before it wrote its
// end) that followed every frame the journal holds.
constexpr int kReplayCut = 5;

// Checks the journal's header against this program and its data folder. A Failure for a journal of
// another version; else a warning naming the data files that differ from the run's, empty when none
// do (the replay then goes on, to find the frame where the difference shows). Only the files in
// `files` (those this version reads) are compared; others the journal names are passed over.
Result<std::string> CheckJournalHeader(const JournalHeader& header, const std::string& version,
                                       const std::vector<JournalFile>& files);

// Plays a journal into a platform: what both replays share.
class JournalPlayer {
 public:
  // `name` names the journal in messages.
  JournalPlayer(Platform& platform, const Journal& journal, std::string name)
      : plat_(platform), cursor_(journal), name_(std::move(name)) {}

  // The next tick read.
  uint32_t Tick();
  // One pump's recorded events, delivered to the platform's events; `close` takes a close from outside.
  void Pump(const std::function<void(int16_t)>& close);
  void Frame(uint64_t checksum);
  // After a box: the run's close from outside that came while it showed, if that comes next.
  bool CloseAfterBox(int16_t& reason) { return cursor_.TakeClose(reason); }
  // After Run(): the run's own status when the replay followed it to its end, kReplayCut when it
  // followed a cut journal to its cut, else kReplayDiffers (with a message on standard error).
  int Finish(int status);
  bool otherData = false;  // the data files differed from the run's

 private:
  // Stops the replay: frame `frame` (the one under way when 0) went another way than the run's.
  [[noreturn]] void Differ(const std::string& what, uint32_t frame = 0);
  // Stops the replay at a cut journal's cut, if that is where the cursor stands.
  void StopAtCut();
  // Says on standard error where the cut journal ends; gives the end line.
  std::string CutMessage();
  Platform& plat_;
  JournalCursor cursor_;
  std::string name_;
  bool differed_ = false;
  bool cut_ = false;  // stopped at the journal's cut
};

class ReplayPlatform : public HeadlessPlatform {
 public:
  // A script gives only its shots and states, at their times.
  ReplayPlatform(const Journal& journal, std::string name);

  void PumpMessages() override;
  void Idle() override {}
  uint32_t GetTickCount() override;
  void NoteFrame(uint64_t checksum) override { player.Frame(checksum); }
  JournalPlayer player;

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon icon) override;
  uint32_t PlatformTicks() override { return Now(); }

 private:
  bool scriptLine_ = false;  // a script's shot or state is being taken
};

// (The real window's replay: CreateWindowReplay and FinishWindowReplay in platform/backend.h.)

}  // namespace plat
