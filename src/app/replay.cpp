// The replay of a journal on the headless window.
#include "app/replay.h"

#include <cstdio>

#include "platform/headless/headless.h"
#include "runtime/errors.h"
#include "runtime/printable.h"

namespace plat {

// Plays a recorded run back into the game and stops at the first step that differs. ReplayPlatform
// takes over the game's tick reads, pumps and frame ends, and JournalPlayer answers them from one
// cursor into the journal, so the order of the calls is itself checked. A mismatch ends the run
// through Differ; a journal that breaks off ends it through StopAtCut, which has to be asked
// first. After the run, Finish turns the game's status and these outcomes into the replay's exit
// status.
Result<std::string> CheckJournalHeader(const JournalHeader& header, const std::string& version,
                                       const std::vector<JournalFile>& files) {
  if (header.version != version) return Failure{"made by Moss Warden " + header.version + ", and this is " + version};
  std::string differ;
  auto add = [&](const std::string& name, const std::string& how) {
    differ += (differ.empty() ? "" : ", ") + name + " " + how;
  };
  for (const JournalFile& was : header.files) {
    const JournalFile* now = nullptr;
    for (const JournalFile& f : files)
      if (f.name == was.name) now = &f;
    if (!now) continue;  // a file this version does not read
    if (now->present != was.present) {
      add(was.name, was.present ? "is missing now" : "is there now but was not");
    } else if (now->size != was.size || now->checksum != was.checksum) {
      add(was.name, "has changed");
    }
  }
  // The first pass sees only the files the journal names; this one finds those it lacks. One that
  // is absent now as well is not mentioned.
  for (const JournalFile& f : files) {
    bool known = false;
    for (const JournalFile& was : header.files) known = known || was.name == f.name;
    if (!known && f.present) add(f.name, "is new");
  }
  return differ.empty() ? std::string() : "made with other data files (" + differ + ")";
}

void JournalPlayer::Differ(const std::string& what, uint32_t frame) {
  differed_ = true;
  // Frames() counts the frames already taken: after 12 of them, a difference belongs to frame 13.
  if (frame == 0) frame = cursor_.Frames() + 1;
  std::fprintf(stderr, "mosswarden: replay of %s: frame %u: %s%s\n", Printable(name_).c_str(), frame,
               Printable(what).c_str(), otherData ? " (the data files differ from the run's)" : "");
  plat_.NoteEnd("Replay stopped at frame " + std::to_string(frame) + ": it differs from the journal");
  plat_.End(kReplayDiffers);
}

std::string JournalPlayer::CutMessage() {
  // Tells Finish that the cut has been reported, so that its message is not printed twice.
  cut_ = true;
  const uint32_t frame = cursor_.Frames();
  const std::string where = frame == 0 ? "before its first frame" : "after frame " + std::to_string(frame);
  std::fprintf(stderr,
               "mosswarden: replay of %s: the journal ends %s, where its run was killed or crashed; every frame to "
               "there matched\n",
               Printable(name_).c_str(), where.c_str());
  return "Replay ended " + where + ": the journal goes no further";
}

void JournalPlayer::StopAtCut() {
  if (!cursor_.AtCut()) return;
  plat_.NoteEnd(CutMessage());
  plat_.End(kReplayCut);
}

uint32_t JournalPlayer::Tick() {
  uint32_t t = 0;
  if (!cursor_.TakeTick(t)) {
    // Must come before Differ: where a cut journal runs out, the game has not gone another way.
    // Anywhere else this returns, and Differ stops the run.
    StopAtCut();
    Differ("the game read the tick count where the run had " + cursor_.Next());
  }
  return t;
}

void JournalPlayer::Pump(const std::function<void(int16_t)>& close) {
  for (;;) {
    bool end = false;
    JournalRecord r{};
    if (!cursor_.TakePumpItem(end, r)) {
      StopAtCut();
      Differ("the game pumped where the run had " + cursor_.Next());
    }
    if (end) return;
    const WindowEvents& ev = plat_.events;
    switch (r.kind) {
      case JournalRecord::KeyDown:
        if (ev.keyDown) ev.keyDown(r.key, r.shift);
        break;
      case JournalRecord::KeyUp:
        if (ev.keyUp) ev.keyUp(r.key, r.shift);
        break;
      case JournalRecord::MouseUp:
        if (ev.mouseUp) ev.mouseUp(r.button, r.shift, r.x, r.y);
        break;
      // A close goes to the caller's function and not to an event handler, so the platform handles
      // it as one from outside.
      case JournalRecord::Close: close(r.reason); break;
      case JournalRecord::MusicDone:
        if (ev.musicDone) ev.musicDone(r.code);
        break;
      default:  // focus: the run stood still; its tick count did not count the pause
        break;
    }
  }
}

void JournalPlayer::Frame(uint64_t checksum) {
  uint32_t recorded = 0;
  if (!cursor_.TakeFrame(recorded)) {
    StopAtCut();
    Differ("the frame ended where the run had " + cursor_.Next());
  }
  // The journal keeps 32 bits a frame, so the high half is folded onto the low one:
  // 0x0000000100000003 gives 3 ^ 1 = 2. TakeFrame has counted this frame already, hence the
  // explicit frame number.
  if (static_cast<uint32_t>(checksum ^ (checksum >> 32)) != recorded)
    Differ("the game's state at the frame's end differs from the run's", cursor_.Frames());
}

int JournalPlayer::Finish(int status) {
  if (differed_) return kReplayDiffers;
  if (!cut_ && cursor_.AtCut()) CutMessage();  // the game ended by itself where its journal stops
  if (cut_) {
    if (!otherData) return kReplayCut;
    std::fprintf(stderr,
                 "mosswarden: replay of %s: every frame matched to the cut, but the data files differ from "
                 "the run's\n",
                 Printable(name_).c_str());
    return kReplayDiffers;
  }
  // Records left over mean that the run went on where the game stopped, even if every frame so far
  // matched.
  if (!cursor_.AtEnd()) {
    std::fprintf(stderr, "mosswarden: replay of %s: frame %u: the game ended where the run had %s\n",
                 Printable(name_).c_str(), cursor_.Frames() + 1, Printable(cursor_.Next()).c_str());
    return kReplayDiffers;
  }
  if (status != cursor_.EndStatus()) {
    std::fprintf(stderr, "mosswarden: replay of %s: the game ended with status %d, the run with %d\n",
                 Printable(name_).c_str(), status, cursor_.EndStatus());
    return kReplayDiffers;
  }
  if (otherData) {
    std::fprintf(stderr, "mosswarden: replay of %s: every frame matched, but the data files differ from the run's\n",
                 Printable(name_).c_str());
    return kReplayDiffers;
  }
  return status;
}

ReplayPlatform::ReplayPlatform(const Journal& journal, std::string name)
    : HeadlessPlatform(0), player(*this, journal, std::move(name)) {
  FixSeed(journal.header.seed);
}

uint32_t ReplayPlatform::GetTickCount() {
  if (scriptLine_) return now_;  // a state dump's read is the script's, not the game's
  now_ = player.Tick();
  return now_;
}

void ReplayPlatform::PumpMessages() {
  if (SignalPending()) {
    std::fprintf(stderr, "mosswarden: the replay was stopped by a signal\n");
    End(kReplayDiffers);
  }
  // The script's shots and states whose time has come, before the pump's events.
  while (next_ < script_.size() && script_[next_].time <= Elapsed()) {
    // The index moves on before the kind is looked at, so script lines of other kinds are used up
    // without effect.
    const ScriptEvent& e = script_[next_++];
    if (e.kind != ScriptEvent::Shot && e.kind != ScriptEvent::State) continue;
    // While this is set, GetTickCount repeats the last tick. Taking one from the journal here
    // would shift the reads that follow.
    scriptLine_ = true;
    Deliver(e);
    scriptLine_ = false;
  }
  player.Pump([this](int16_t reason) { CloseFromOutside(reason); });
}

void ReplayPlatform::ShowBox(const MessageBoxRecord& box, BoxIcon icon) {
  HeadlessPlatform::ShowBox(box, icon);
  // The base class deals with the box first; only then is the journal asked whether a close came
  // next.
  if (int16_t reason = 0; player.CloseAfterBox(reason)) CloseFromOutside(reason);
}

}  // namespace plat
