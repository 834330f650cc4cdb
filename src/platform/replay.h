// The replay of a journal on the headless window: the recorded tick counts at the same reads, the
// recorded events at the same pumps, and at every frame's end the state's checksum compared with
// the recorded one; the first difference stops the replay.
#pragma once
#include <string>

#include "platform/journal.h"
#include "platform/window.h"

namespace plat {

// The exit status of a replay that went another way than its run.
constexpr int kReplayDiffers = 4;

// Checks the journal's header against this program and its data folder. False with `error` for a
// journal of another version; `warning` names the data files that differ from the run's (the
// replay then goes on, to find the frame where the difference shows).
bool CheckJournalHeader(const JournalHeader& header, const std::string& version,
                        const std::vector<JournalFile>& files, std::string& error, std::string& warning);

class ReplayPlatform : public HeadlessPlatform {
 public:
  // `name` names the journal in messages. A script gives only its shots and states, at their times.
  ReplayPlatform(const Journal& journal, std::string name);

  void PumpMessages() override;
  void Idle() override {}
  uint32_t GetTickCount() override;
  void NoteFrame(uint64_t checksum) override;
  // After Run(): the status of the replay: the run's own when the replay followed it to its end,
  // else kReplayDiffers (with a message on standard error).
  int Finish(int status);
  // True when the data differed from the run's (a frame that matched is then still told at the end).
  bool otherData = false;

 protected:
  void ShowBox(const MessageBoxRecord& box, BoxIcon icon) override;
  uint32_t PlatformTicks() override { return Now(); }

 private:
  // Stops the replay: frame `frame` (the one under way when 0) went another way than the run's.
  [[noreturn]] void Differ(const std::string& what, uint32_t frame = 0);
  JournalCursor cursor_;
  std::string name_;
  bool differed_ = false;
  bool scriptLine_ = false;  // a script's shot or state is being taken
};

}  // namespace plat
