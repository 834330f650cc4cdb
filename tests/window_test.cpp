// The headless window: the script reader, the virtual clock, the order of a run's events, the
// closes (by the program, from outside, by signal, by the script running out), boxes and Rnd.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/screen.h"
#include "test_helpers.h"

namespace {

using plat::HeadlessPlatform;
using plat::ScriptEvent;

// Records a failed read as a test failure with the reader's own message, then goes on with an
// empty list: gtest's ASSERT macros cannot be used in a function that returns a value. A test that
// indexes the result therefore checks its size first.
std::vector<ScriptEvent> Parse(const std::string& text) {
  plat::Result<std::vector<ScriptEvent>> read = plat::ParseScript(text);
  EXPECT_TRUE(read) << read.Why();
  return read ? *read : std::vector<ScriptEvent>();
}

// Connects every window event to a log line "what@elapsed-ms".
void Wire(HeadlessPlatform& p, std::vector<std::string>& log) {
  // The time is read when an event fires, not when it is wired. The handlers copy this lambda, but
  // it holds p by reference and they hold log by reference, so both must live as long as events
  // can come. A test that needs its own handler assigns it after Wire, which replaces the logging
  // one.
  auto at = [&p] { return "@" + std::to_string(p.Elapsed()); };
  p.printBoxes = false;
  p.events.load = [&log, at] { log.push_back("load" + at()); };
  p.events.activate = [&log, at] { log.push_back("activate" + at()); };
  p.events.timer = [&log, at] { log.push_back("timer" + at()); };
  p.events.keyDown = [&log, at](int16_t k, int16_t s) {
    log.push_back("down " + std::to_string(k) + " " + std::to_string(s) + at());
  };
  p.events.keyUp = [&log, at](int16_t k, int16_t s) {
    log.push_back("up " + std::to_string(k) + " " + std::to_string(s) + at());
  };
  p.events.mouseUp = [&log, at](int16_t b, int16_t s, float x, float y) {
    // A stream writes the float 150 as "150", where std::to_string would give "150.000000"; the
    // expected log lines count on the short form.
    std::ostringstream o;
    o << "click " << b << " " << s << " " << x << " " << y << at();
    log.push_back(o.str());
  };
  p.events.queryUnload = [&log, at](int16_t reason) { log.push_back("query " + std::to_string(reason) + at()); };
  p.events.unload = [&log, at] { log.push_back("unload" + at()); };
  p.events.musicDone = [&log, at](int16_t code) { log.push_back("music " + std::to_string(code) + at()); };
}

using Log = std::vector<std::string>;

// ---- The script reader ------------------------------------------------------------------------

TEST(ParseScript, ReadsEveryCommandWithAbsoluteAndRelativeTimes) {
  std::vector<ScriptEvent> ev = Parse(
      "# a comment line\n"
      "\n"
      "   \t\n"
      "0 down A\n"
      "+5 up a   # a comment after the command\n"
      "10 down Left\n"
      "10 down f12\n"
      "+0 up 7\n"
      "200 click 77 396\n"
      "+20 click -3 500 right\r\n"
      "+1 click 1 2 MIDDLE\n"
      "300 shot out.png\n"
      "300 state s.json\n"
      "4294967295 close\n");
  struct Row {
    int line;
    ScriptEvent::Kind kind;
    uint32_t time;
    int16_t key;
    int x, y;
    int16_t button;
    const char* file;
  };
  // A field the command does not use keeps its default: key and position 0, button 1, no file
  // name. The buttons are 1 for left, 2 for right and 4 for middle, and their names are read in
  // either case.
  const Row want[] = {
      {4, ScriptEvent::KeyDown, 0, 65, 0, 0, 1, ""},
      {5, ScriptEvent::KeyUp, 5, 65, 0, 0, 1, ""},
      {6, ScriptEvent::KeyDown, 10, 37, 0, 0, 1, ""},
      {7, ScriptEvent::KeyDown, 10, 123, 0, 0, 1, ""},
      {8, ScriptEvent::KeyUp, 10, 55, 0, 0, 1, ""},
      {9, ScriptEvent::Click, 200, 0, 77, 396, 1, ""},
      {10, ScriptEvent::Click, 220, 0, -3, 500, 2, ""},
      {11, ScriptEvent::Click, 221, 0, 1, 2, 4, ""},
      {12, ScriptEvent::Shot, 300, 0, 0, 0, 1, "out.png"},
      {13, ScriptEvent::State, 300, 0, 0, 0, 1, "s.json"},
      {14, ScriptEvent::CloseFromOutside, 4294967295u, 0, 0, 0, 1, ""},
  };
  // The loop below runs over ev but also indexes want, so a differing count has to stop the test
  // here.
  ASSERT_EQ(ev.size(), std::size(want));
  for (size_t i = 0; i < ev.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(want[i].line));
    EXPECT_EQ(ev[i].line, want[i].line);
    EXPECT_EQ(ev[i].kind, want[i].kind);
    EXPECT_EQ(ev[i].time, want[i].time);
    EXPECT_EQ(ev[i].key, want[i].key);
    EXPECT_EQ(ev[i].x, want[i].x);
    EXPECT_EQ(ev[i].y, want[i].y);
    EXPECT_EQ(ev[i].button, want[i].button);
    EXPECT_EQ(ev[i].file, want[i].file);
  }
}

TEST(ParseScript, KeyNamesGiveTheWindowsCodes) {
  // Names match in either case, and a letter gives the code of its capital: "q" gives 81, which is
  // 'Q'. Digits give their character code, and the function keys run on from 112, so F12 is 112 +
  // 11 = 123.
  const std::pair<const char*, int16_t> keys[] = {
      {"Left", 37}, {"Up", 38},   {"RIGHT", 39}, {"down", 40}, {"Esc", 27}, {"Enter", 13}, {"Space", 32}, {"F1", 112},
      {"F9", 120},  {"F12", 123}, {"q", 81},     {"Z", 90},    {"G", 71},   {"0", 48},     {"9", 57},
  };
  for (const auto& [name, code] : keys) {
    std::vector<ScriptEvent> ev = Parse(std::string("0 down ") + name);
    ASSERT_EQ(ev.size(), 1u) << name;
    EXPECT_EQ(ev[0].key, code) << name;
  }
}

TEST(ParseScript, BadLinesNameTheirLineAndFault) {
  const std::pair<const char*, const char*> cases[] = {
      {"0 close\nx down A", "line 2: 'x' is not a time"},
      {"+x close", "line 1: '+x' is not a time"},
      {"-5 close", "line 1: '-5' is not a time"},
      {"10 down A\n\n5 up A", "line 3: time 5 is before the previous line's 10"},
      {"99999999999 close", "line 1: time 99999999999 is too large"},
      {"4294967295 close\n+1 close", "line 2: time 4294967296 is too large"},
      {"# nothing\n7   # no command", "line 2: a time but no command"},
      {"1 jump", "line 1: unknown command 'jump'"},
      {"1 down Foo", "line 1: unknown key 'Foo'"},
      {"1 up F13", "line 1: unknown key 'F13'"},
      {"1 down", "line 1: wrong arguments for down"},
      {"1 down A B", "line 1: wrong arguments for down"},
      {"1 click 5", "line 1: wrong arguments for click"},
      {"1 click 5 6 left 7", "line 1: wrong arguments for click"},
      {"1 click 5 y", "line 1: click position '5 y' is not two whole pixel numbers"},
      {"1 click 5 6 side", "line 1: unknown button 'side'"},
      {"1 shot", "line 1: wrong arguments for shot"},
      {"1 state a b", "line 1: wrong arguments for state"},
      {"1 close now", "line 1: wrong arguments for close"},
  };
  for (const auto& [text, want] : cases) {
    plat::Result<std::vector<ScriptEvent>> read = plat::ParseScript(text);
    EXPECT_FALSE(read) << text;
    // rfind with start 0 can match at the beginning only, so this is a prefix test: the message
    // may say more after the expected words.
    EXPECT_EQ(read.Why().rfind(want, 0), 0u) << text << " gave: " << read.Why();
  }
}

// ---- Delivery and the virtual clock -----------------------------------------------------------

TEST(Headless, ScriptedEventsComeAtTheFirstPumpAtOrAfterTheirTime) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // The script gives click positions in pixels and the handler gets twips, 15 to the pixel: 10, 20
  // arrives as 150, 300.
  p.SetScript(Parse("0 down A\n3 up A\n3 click 10 20 right\n9 down B\n"));
  for (int i = 0; i < 5; ++i) p.PumpMessages();
  // Pump 1 delivers at 0 and leaves the clock; pumps 2-4 are idle (1, 2, 3); pump 5 delivers both.
  EXPECT_EQ(log, (Log{"down 65 0@0", "up 65 0@3", "click 2 0 150 300@3"}));
  EXPECT_EQ(p.Elapsed(), 3u);
  p.Advance(10);  // past B's time without a pump: the next pump delivers it
  p.PumpMessages();
  EXPECT_EQ(log.back(), "down 66 0@13");
}

TEST(Headless, ClockMovesOnlyOnIdlePumpsAndIdle) {
  // The start tick shifts GetTickCount but not Elapsed, which counts from 0: after three steps
  // they read 1003 and 3.
  HeadlessPlatform p(1000);
  Log log;
  Wire(p, log);
  p.QueueKeyDown(plat::kVkLeft);
  p.QueueKeyUp(plat::kVkLeft);
  p.PumpMessages();  // both queued events, no time passes
  EXPECT_EQ(log, (Log{"down 37 0@0", "up 37 0@0"}));
  EXPECT_EQ(p.GetTickCount(), 1000u);
  p.PumpMessages();
  EXPECT_EQ(p.GetTickCount(), 1001u);
  // Idle moves the clock by one just as an idle pump does, but with no event to deliver first.
  p.Idle();
  p.Idle();
  EXPECT_EQ(p.GetTickCount(), 1003u);
  EXPECT_EQ(p.Elapsed(), 3u);
  EXPECT_EQ(log.size(), 2u);
}

TEST(Headless, QueuedClickArrivesInTwips) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // Positions are multiplied by 15 and not clipped to the window: 77 gives 1155, and -5 gives -75.
  // Without a button argument the click is the left one.
  p.QueueClick(77, 396);
  p.QueueClick(-5, 700, 4);
  p.PumpMessages();
  EXPECT_EQ(log, (Log{"click 1 0 1155 5940@0", "click 4 0 -75 10500@0"}));
}

TEST(Headless, TimerAndScriptCountAcrossTheTickWrap) {
  // The clock starts 16 ms before the 32-bit count wraps. The key at 20 ms thus falls on tick 4,
  // and the timer set for 32 ms on tick 0xFFFFFFF0 + 0x20 = 0x10. Comparing ticks directly instead
  // of their differences would take both as long past.
  HeadlessPlatform p(0xFFFFFFF0u);
  Log log;
  Wire(p, log);
  uint32_t tickAtTimer = 0;
  p.events.activate = [&] { p.EnableTimer(true, 32); };
  p.events.timer = [&] {
    p.EnableTimer(false);
    tickAtTimer = p.GetTickCount();
    log.push_back("timer@" + std::to_string(p.Elapsed()));
    // End leaves the run without the close events, so no query or unload line follows the timer's
    // in the log.
    p.End(0);
  };
  p.SetScript(Parse("20 down A\n"));
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(log, (Log{"load@0", "down 65 0@20", "timer@32"}));
  EXPECT_EQ(tickAtTimer, 0x10u);  // the count wrapped; the 32-bit difference did not
}

TEST(Headless, TuneCompletionsArriveThroughThePumpOneAtATime) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // Both commands below fail with code 8, yet they are kept as two completions and not merged. A
  // pump that delivers one leaves the clock alone, which is why both lines read @0 and only the
  // third pump moves it to 1.
  p.Music().fileName = "/no/such/tune.mid";
  p.Music().Command("Open");    // fails: a completion with the failure code
  p.Music().Command("Rewind");  // not a command: another one
  EXPECT_TRUE(log.empty());     // nothing before a pump
  p.PumpMessages();
  EXPECT_EQ(log, (Log{"music 8@0"}));
  p.PumpMessages();
  EXPECT_EQ(log, (Log{"music 8@0", "music 8@0"}));
  p.PumpMessages();  // nothing left: an idle pump
  EXPECT_EQ(p.Elapsed(), 1u);
}

// An idle pump may sleep until the first of: the tick a wait named with WakeAt, the timer's, the
// tune's end. The silent tune ends on the clock, so it names its end and nothing sooner.
TEST(Headless, DueTimeIsTheWaitsTickTheTimerOrTheTunesEnd) {
  // The using-declaration makes MsUntilDue callable from the test.
  struct Window : HeadlessPlatform {
    using HeadlessPlatform::MsUntilDue;
  };
  Window p;
  EXPECT_EQ(p.MsUntilDue(p.Now()), -1) << "nothing due: a wait for input only";
  p.WakeAt(p.Now() + 30);
  EXPECT_EQ(p.MsUntilDue(p.Now()), 30);
  p.Advance(12);
  EXPECT_EQ(p.MsUntilDue(p.Now()), 18);
  EXPECT_EQ(p.WakeLeft(p.Now()), 18);
  p.Advance(18);
  EXPECT_EQ(p.MsUntilDue(p.Now()), -1) << "the tick is reached: the hint lapses";
  EXPECT_EQ(p.WakeLeft(p.Now()), 0);

  p.EnableTimer(true, 5);
  // The nearest due time wins, here the timer's 5 over the wait's 30.
  p.WakeAt(p.Now() + 30);
  EXPECT_EQ(p.MsUntilDue(p.Now()), 5);
  // Left running, the timer would be due before the tune's end and hide it in the checks below.
  p.EnableTimer(false);

  plat::MusicControl& tune = p.Music();
  tune.fileName = std::string(MW_DATA_DIR) + "/IncunE.mid";
  EXPECT_EQ(tune.MsToNextCompletion(), plat::MusicControl::kNoCompletion) << "closed";
  tune.Command("Open");
  tune.Command("Play");
  ASSERT_TRUE(tune.IsPlaying());
  const int64_t length = tune.MsToNextCompletion();
  EXPECT_GT(length, 1000);
  // This replaces the 30 ms wait still pending from above; were both kept, the answer would be 30
  // and not the tune's length. The new tick lies 100 ms past the end, so the tune is due first.
  p.WakeAt(p.Now() + static_cast<uint32_t>(length) + 100);
  EXPECT_EQ(p.MsUntilDue(p.Now()), length);
  // Stopping 7 ms short shows that the remaining time follows the virtual clock.
  p.Advance(static_cast<uint32_t>(length) - 7);
  EXPECT_EQ(p.MsUntilDue(p.Now()), 7);
  p.Advance(7);
  EXPECT_EQ(tune.MsToNextCompletion(), 0u) << "ended: its completion is to be taken";
  int16_t code = 0;
  // The completion stays due, at 0 ms, until it is taken. The test takes it directly, where a run
  // would get it from the pump.
  ASSERT_TRUE(tune.TakeCompletion(code));
  EXPECT_EQ(code, plat::kNotifySuccessful);
  EXPECT_EQ(tune.MsToNextCompletion(), plat::MusicControl::kNoCompletion);
}

// ---- A run: event order, the timer, the closes -------------------------------------------------

TEST(Run, LoadActivateThenTheTimerAfterItsInterval) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.events.activate = [&] {
    log.push_back("activate@" + std::to_string(p.Elapsed()));
    p.EnableTimer(true, 5);
  };
  p.events.timer = [&] {
    p.EnableTimer(false);  // as the game does first thing: it fires once
    log.push_back("timer@" + std::to_string(p.Elapsed()));
  };  // returns to the pump loop; the script closes the window later
  // A scripted close comes from outside: the log ends with query reason 0 and no unload, and the
  // status is 0.
  p.SetScript(Parse("100 close\n"));
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(log, (Log{"load@0", "activate@0", "timer@5", "query 0@100"}));
}

TEST(Run, TimerNeverFiresWhileDisabled) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // Turning the timer off before any pump drops the interval just set. The close at 50 leaves room
  // for ten such intervals, so a timer still alive would show in the log. This handler writes no
  // line of its own, hence no "activate".
  p.events.activate = [&] {
    p.EnableTimer(true, 5);
    p.EnableTimer(false);
  };
  p.SetScript(Parse("50 close\n"));
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(log, (Log{"load@0", "query 0@50"}));
}

TEST(Run, FailureInLoadIsReportedAndEndsWithStatusOne) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.events.load = [] { throw plat::Error(53, "File not found"); };
  EXPECT_EQ(p.Run(), 1);
  EXPECT_TRUE(log.empty());  // no activate, no timer, no close events
  ASSERT_EQ(p.MessageBoxes().size(), 1u);
  EXPECT_EQ(p.MessageBoxes()[0].title, plat::kProgramTitle);
  EXPECT_EQ(p.MessageBoxes()[0].text, "File not found");
}

// Any exception that escapes the run ends it as a run-time error does: the display given back, one
// line on standard error naming it, the end line, the box, status 1; from the load or from a frame.
TEST(Run, AnyExceptionThatEscapesEndsLikeARunTimeError) {
  // One way to fail and what must be seen of it in three places, which word it differently:
  // standard error carries the number or the kind of failure, the box just the bare description.
  struct Case {
    const char* name;
    std::function<void()> raise;
    const char* line;  // on standard error
    const char* end;   // the end line
    const char* box;
  };
  // A run-time error is named by number and description, a standard exception by its what() text.
  // The thrown int carries no text, so fixed words take its place.
  const Case cases[] = {
      {"run-time error", [] { throw plat::Error(plat::kErrFileNotFound, "File not found"); },
       "mosswarden: run-time error 53: File not found\n", "Ended by a run-time error: File not found",
       "File not found"},
      {"standard exception", [] { throw std::runtime_error("the table is cut"); },
       "mosswarden: unexpected failure: the table is cut\n", "Ended by an unexpected failure: the table is cut",
       "the table is cut"},
      {"out of memory", [] { throw std::bad_alloc(); }, "mosswarden: unexpected failure: std::bad_alloc\n",
       "Ended by an unexpected failure: std::bad_alloc", "std::bad_alloc"},
      {"not an exception", [] { throw 42; }, "mosswarden: unexpected failure of an unknown kind\n",
       "Ended by an unexpected failure", "unexpected failure"},
  };
  for (const Case& c : cases) {
    // The load throws before the run's first frame, the timer from within the pump loop 5 ms
    // later; both must end the same way.
    for (bool inTimer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inTimer ? " in the timer" : " in the load"));
      HeadlessPlatform p;
      p.printBoxes = false;
      plat::Surface shown(plat::kScreenW, plat::kScreenH);
      // primary is a plain pointer to this local surface, which is destroyed before p, so Run must
      // have cleared it by the time it returns.
      p.primary = &shown;
      if (inTimer) {
        p.events.activate = [&] { p.EnableTimer(true, 5); };
        p.events.timer = c.raise;
      } else {
        p.events.load = c.raise;
      }
      // The whole captured stream is compared, so Run may write exactly this one line there. The
      // capture has to begin before Run and is ended by the call that fetches the text.
      testing::internal::CaptureStderr();
      const int status = p.Run();
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(p.primary, nullptr);  // the display was given back
      EXPECT_EQ(p.EndLine(), c.end);
      ASSERT_EQ(p.MessageBoxes().size(), 1u);
      EXPECT_EQ(p.MessageBoxes()[0].text, c.box);
    }
  }
}

TEST(Close, QueryUnloadWithReasonOneThenUnloadThenTheStatus) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // Close does not return: it throws ProgramEnded carrying this status. Outside Run nothing else
  // catches it, so the test does.
  p.endStatus = 1;
  try {
    p.Close();
  } catch (const plat::ProgramEnded& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(log, (Log{"query 1@0", "unload@0"}));
}

TEST(Close, ACloseDuringTheCloseJustEnds) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.events.unload = [&] {
    log.push_back("unload");
    // The inner Close raises neither event again but ends at once. If it raised unload, this
    // handler would call itself without end.
    p.Close();
  };
  EXPECT_THROW(p.Close(), plat::ProgramEnded);
  EXPECT_EQ(log, (Log{"query 1@0", "unload"}));
}

TEST(Close, FromOutsideGivesAnotherReasonAndNoUnload) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.endStatus = 1;  // only the program's own close carries it
  p.QueueCloseFromOutside();
  p.QueueKeyDown('A');  // never delivered: the program ended first
  try {
    p.PumpMessages();
    // Without this a pump that returned normally would skip the status check unnoticed.
    ADD_FAILURE() << "the pump returned";
  } catch (const plat::ProgramEnded& e) {
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(log, (Log{"query 0@0"}));
}

TEST(Close, GameThatEndsItselfInQueryUnloadKeepsItsStatus) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.events.queryUnload = [&](int16_t reason) {
    log.push_back("query " + std::to_string(reason));
    // Reason 1 is the program's own Close; closes from outside come with others, 0 from the script
    // and 3 from a signal. Calling End here fixes the status before the outside close can finish
    // by itself.
    if (reason != 1) p.End(0);  // the game's teardown path
  };
  p.SetScript(Parse("7 close"));
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(log, (Log{"load@0", "activate@0", "query 0"}));
}

TEST(Close, SignalDuringARunIsACloseFromOutside) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // SIGTERM would by default kill the whole test program, so Run must have its handler in place
  // before activate. The signal is turned into a close event with reason 3, delivered before the
  // clock moves.
  p.events.activate = [] { std::raise(SIGTERM); };
  EXPECT_EQ(p.Run(), 0);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "query 3@0");
}

TEST(Close, ScriptRunningOutClosesFromOutsideWithStatusThree) {
  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  // The close comes once more than 50 ms have passed since the last scripted event: 100 + 50 is
  // still within the limit, so it falls at 151. The status is 3 although the handler below calls
  // End(0), which tells a script that ran out from a proper end.
  p.runOutMs = 50;
  p.events.queryUnload = [&](int16_t reason) {
    log.push_back("query " + std::to_string(reason) + "@" + std::to_string(p.Elapsed()));
    p.End(0);
  };
  p.SetScript(Parse("100 down A"));
  EXPECT_EQ(p.Run(), 3);
  EXPECT_EQ(log, (Log{"load@0", "activate@0", "down 65 0@100", "query 0@151"}));
}

// ---- Boxes, files, the random generator ---------------------------------------------------------

TEST(MessageBox, RecordedWithTheProgramsTitleWhenItHasNone) {
  HeadlessPlatform p;
  p.printBoxes = true;
  testing::internal::CaptureStdout();
  p.MessageBox("MMap.OpenMap Error\r\nFile not found", "", plat::BoxIcon::Exclamation);
  p.MessageBox("BugSection= 3", "tmrMain_Timer ERROR", plat::BoxIcon::None);
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_EQ(p.MessageBoxes().size(), 2u);
  EXPECT_EQ(p.MessageBoxes()[0].title, "Moss Warden");
  EXPECT_EQ(p.MessageBoxes()[0].text, "MMap.OpenMap Error\r\nFile not found");
  EXPECT_EQ(p.MessageBoxes()[1].title, "tmrMain_Timer ERROR");
  // The record keeps the text as given, while the printed form turns the CR LF into a backslash
  // and an n, so that each box takes one line of output.
  EXPECT_EQ(printed,
            "MessageBox [Moss Warden]: MMap.OpenMap Error\\nFile not found\n"
            "MessageBox [tmrMain_Timer ERROR]: BugSection= 3\n");
}

TEST(Headless, StateAndShotFilesLandWhereTheScriptWasStarted) {
  namespace fs = std::filesystem;
  const mwtest::TempFolder folder("mw_window_test_files");
  const fs::path& dir = folder.path();
  ASSERT_FALSE(dir.empty());
  fs::create_directories(dir / "elsewhere");
  fs::path startDir = fs::current_path();
  // The folder is current while the platform is made and the script is set, and the script's
  // relative file names must keep resolving against it after the move to "elsewhere".
  fs::current_path(dir);

  HeadlessPlatform p;
  Log log;
  Wire(p, log);
  p.stateDump = [] { return std::string("{\"Gems\":3}"); };
  // The shot needs a primary surface to save. The caller owns it, so it must stay alive until the
  // pump has run.
  std::unique_ptr<plat::Surface> screen = p.CreatePrimary();
  p.SetScript(Parse("0 state s.json\n0 shot s.png\n"));
  p.SetCurrentDirectory((dir / "elsewhere").string());  // as the game does on activate
  p.PumpMessages();
  // The current directory belongs to the whole process: it is put back before the checks, so that
  // later tests do not start in a folder that TempFolder has removed.
  fs::current_path(startDir);

  std::ifstream state(dir / "s.json");
  std::string text((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\"Gems\":3}\n");
  std::ifstream shot(dir / "s.png", std::ios::binary);
  char magic[4] = {};
  shot.read(magic, 4);
  // A PNG file starts with a byte that is not text, followed by the letters "PNG", so the
  // comparison skips the first.
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
}

TEST(Platform, SetCurrentDirectoryFailsWithPathAccessError) {
  HeadlessPlatform p;
  // ErrorOf gives number 0 when nothing is raised, so a call that quietly succeeded would not
  // match.
  EXPECT_EQ(mwtest::ErrorOf([&] { p.SetCurrentDirectory("/no/such/folder/here"); }).number, plat::kErrPathAccess);
}

TEST(Rnd, FloatsInZeroToOneWith24BitsRepeatableForASeed) {
  // Each call makes a new platform, so nothing but the seed can link two sequences.
  auto draws = [](uint32_t seed, int n) {
    HeadlessPlatform p;
    p.FixSeed(seed);
    p.Randomize();
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(p.Rnd());
    return v;
  };
  std::vector<float> a = draws(7, 20000);
  double sum = 0;
  for (float x : a) {
    ASSERT_GE(x, 0.0f);
    ASSERT_LT(x, 1.0f);
    // 16777216 is 2 to the 24th, and scaling a float by a power of two is exact. A draw made of 24
    // bits becomes a whole number, 0.5 giving 8388608, while a finer one such as 2 to the -25th
    // would leave a half.
    float scaled = x * 16777216.0f;
    ASSERT_EQ(scaled, std::floor(scaled)) << "more than 24 bits";
    sum += x;
  }
  // The mean of 20000 even draws strays from 0.5 by about 0.002, so 0.01 is a wide margin; with
  // the seed fixed the sum is the same on each run.
  EXPECT_NEAR(sum / a.size(), 0.5, 0.01);
  EXPECT_EQ(a, draws(7, 20000));
  EXPECT_NE(a, draws(8, 20000));

  HeadlessPlatform p;  // Randomize restarts a fixed seed's sequence
  p.FixSeed(7);
  p.Randomize();
  p.Rnd();
  // Without this second call the next draw would be a[1], not a[0].
  p.Randomize();
  EXPECT_EQ(p.Rnd(), a[0]);
}

TEST(Rnd, ClockSeedDiffersBetweenRuns) {
  HeadlessPlatform p, q;
  p.Randomize();
  // With no fixed seed Randomize goes by the clock; the pause of a millisecond makes the two
  // readings differ. Eight draws are compared because a single one might agree by chance.
  usleep(1000);
  q.Randomize();
  std::vector<float> a, b;
  for (int i = 0; i < 8; ++i) {
    a.push_back(p.Rnd());
    b.push_back(q.Rnd());
  }
  EXPECT_NE(a, b);
}

}  // namespace
