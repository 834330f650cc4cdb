// The pacing run of mw_bench on the SDL backend.
#pragma once
#include <string>

namespace bench {

// Plays the scene for `seconds` in the real window at the game loop's pace and prints the frame
// intervals and the CPU used as budget lines; writes each interval (ms) to `logPath` unless it is
// empty. Returns 0 when both budgets hold, 3 when one does not, 1 or 2 when it could not run.
int RunSdlPacing(double seconds, const std::string& logPath);

}  // namespace bench
