// The benchmark program mw_bench: runs the benchmarks with Google Benchmark's console report, then
// prints the budget figures, each a ratio measured in this run, and whether it holds; or, with
// --sdl-play=SECONDS, the pacing run on the SDL backend; or, with --sdl-spin=SECONDS, the death spin's
// CPU and wake-ups there.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench_figures.h"
#include "pace.h"

namespace {

// The console report, keeping each benchmark's last run (by the name it was given) for the budgets.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  BudgetReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) ++failed_;
      if (!r.error_occurred && r.run_type == Run::RT_Iteration) runs_[r.run_name.function_name] = r;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  int Failed() const { return failed_; }
  const Run* Find(const std::string& name) const {
    auto it = runs_.find(name);
    return it == runs_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Run> runs_;
  int failed_ = 0;  // runs that ended with an error
};

// One budget: a figure, its limit and the unit both are in.
struct Budget {
  const char* name;
  const char* what;
  bool ratio;  // the figure is the run's ratio counter; otherwise its real time per iteration
  double limit;
  const char* counter = nullptr;  // else this counter of the run
};
constexpr Budget kBudgets[] = {
    {bench::kFrame, "one frame's work / memcpy of its bytes (silent device)", true, 1.2},
    {bench::kFrameMixer, "one frame's work / memcpy of its bytes (mixer)", true, 1.2},
    {bench::kStartupSilent, "start-up to the title, ms, silent", false, 150.0},
    {bench::kStartupMixer, "start-up to the title, ms, mixer and soundfont", false, 150.0},
    {bench::kSoundLatency, "effect's play to its first samples leaving the mixer, p95, ms", false, 25.0, "p95_ms"},
};

// Real time of a run in milliseconds.
double Milliseconds(const benchmark::BenchmarkReporter::Run& r) {
  const double perIteration = r.GetAdjustedRealTime();
  switch (r.time_unit) {
    case benchmark::kNanosecond: return perIteration / 1e6;
    case benchmark::kMicrosecond: return perIteration / 1e3;
    case benchmark::kMillisecond: return perIteration;
    case benchmark::kSecond: return perIteration * 1e3;
  }
  return perIteration;
}

}  // namespace

int main(int argc, char** argv) {
  // --sdl-play=SECONDS [--frame-log=FILE]: the pacing run instead of the benchmarks;
  // --sdl-spin=SECONDS: the death spin; --sdl-slideout: the inventory's slide-out.
  double playSeconds = 0;
  std::string frameLog;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--sdl-play=", 0) == 0) playSeconds = std::atof(a.c_str() + 11);
    if (a.rfind("--frame-log=", 0) == 0) frameLog = a.substr(12);
    if (a.rfind("--sdl-spin=", 0) == 0) return bench::RunSdlSpin(std::atof(a.c_str() + 11));
    if (a == "--sdl-slideout") return bench::RunSdlSlideOut();
  }
  if (playSeconds > 0) return bench::RunSdlPacing(playSeconds, frameLog);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  bool allHeld = true, anyShown = false;
  for (const Budget& b : kBudgets) {
    const auto* run = reporter.Find(b.name);
    if (run == nullptr) continue;
    if (!anyShown) std::printf("\nBudget figures (measured in this run):\n");
    anyShown = true;
    double figure = 0;
    if (b.ratio || b.counter) {
      auto it = run->counters.find(b.counter ? b.counter : bench::kRatioCounter);
      if (it == run->counters.end()) continue;
      figure = it->second.value;
    } else {
      figure = Milliseconds(*run);
    }
    const bool held = figure <= b.limit;
    allHeld = allHeld && held;
    std::printf("  %-58s %8.2f  (budget <= %g; %.2f of it)  %s\n", b.what, figure, b.limit, figure / b.limit,
                held ? "ok" : "OVER");
  }
  if (reporter.Failed() > 0) {
    std::printf("\n%d benchmark(s) failed: see the errors above\n", reporter.Failed());
    return 1;
  }
  return allHeld ? 0 : 3;
}
