// The pacing run of mw_bench on the SDL backend.
#pragma once
#include <string>

namespace bench {

// Plays the scene for `seconds` in the real window at the game loop's pace and prints the frame
// intervals and the CPU used as budget lines; writes each interval (ms) to `logPath` unless it is
// empty. Returns 0 when both budgets hold, 3 when one does not, 1 or 2 when it could not run.
int RunSdlPacing(double seconds, const std::string& logPath);

// Plays the death spin over and over for `seconds` in the real window and prints "spin CPU%
// WAKEUPS", the process's CPU (% of one core) and context switches a second. Returns 0, or 1 or 2
// when it could not run.
int RunSdlSpin(double seconds);

// The inventory's slide-out in the real window, from the page fully shown: prints "slideout
// BEGIN_NS END_NS" on the monotonic clock (the present log's), for counting what the window showed.
int RunSdlSlideOut();

}  // namespace bench
