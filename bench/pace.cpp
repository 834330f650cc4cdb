// mw_bench --sdl-play=SECONDS: the game loop's pacing on the SDL backend, the play scene's frames
// with the loop's own 30 ms wait in the real window (the hero walking a square, the boomerang in
// flight), reported as the intervals between frame starts and the CPU the process used.
#include "pace.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/backend.h"
#include "platform/platform.h"
#include "play_scene.h"
#include "runtime/errors.h"
#include "screens/screens_internal.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kFrameMs = 30;  // the game loop's frame
constexpr double kLegSeconds = 0.8;
constexpr int16_t kLegKeys[] = {plat::kVkRight, plat::kVkDown, plat::kVkLeft, plat::kVkUp};

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The value at fraction q of sorted values.
double At(const std::vector<double>& sorted, double q) {
  const size_t i = std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())));
  return sorted[i];
}

void BudgetLine(const char* what, double figure, const char* unit, const char* relation, double limit, bool held) {
  std::printf("  %-58s %8.2f %-3s (budget %s %g; %.2f of it)  %s\n", what, figure, unit, relation, limit,
              figure / limit, held ? "ok" : "OVER");
}

// The real window the SDL runs play in, with the game's data and seed 1; null (after one line on
// stderr) when there is no display.
std::unique_ptr<plat::Platform> OpenWindow() {
  plat::WindowOptions options;
  plat::Result<std::unique_ptr<plat::Platform>> window = plat::CreateWindowPlatform(options);
  if (!window) {
    std::fprintf(stderr, "mw_bench: %s\n", window.Why().c_str());
    return nullptr;
  }
  std::unique_ptr<plat::Platform> platform = std::move(*window);
  platform->SetAppPath(MW_DATA_DIR);
  platform->FixSeed(1);
  return platform;
}

}  // namespace

int RunSdlPacing(double seconds, const std::string& logPath) {
  std::unique_ptr<plat::Platform> platform = OpenWindow();
  if (!platform) return 2;
  // A missing file would show a box, which waits for a click in the real window.
  for (const char* file : {"/DemoMap.map", "/MossWarden.tiles", "/IncunE.mid", "/Sounds/Wiff1.wav"})
    if (!std::filesystem::exists(std::string(MW_DATA_DIR) + file)) {
      std::fprintf(stderr, "mw_bench: %s%s is missing: build the game first\n", MW_DATA_DIR, file);
      return 2;
    }
  std::vector<double> starts;  // seconds since the first frame
  double cpu = 0, wall = 0;
  try {
    PlayScene scene(*platform);
    mw::Game& g = scene.Game();
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    int leg = -1;
    for (;;) {
      const double now = std::chrono::duration<double>(Clock::now() - t0).count();
      if (now >= seconds) break;
      const int thisLeg = static_cast<int>(now / kLegSeconds) % 4;
      if (thisLeg != leg) {
        if (leg >= 0) mw::Form_KeyUp(g, kLegKeys[leg], 0);
        leg = thisLeg;
        mw::Form_KeyDown(g, kLegKeys[leg], 0);
      }
      starts.push_back(now);
      const uint32_t frameStart = scene.Frame();
      scene.KeepScene();
      g.plat.WakeAt(frameStart + kFrameMs);
      while (static_cast<uint32_t>(g.plat.GetTickCount() - frameStart) < kFrameMs) g.plat.PumpMessages();
    }
    wall = std::chrono::duration<double>(Clock::now() - t0).count();
    cpu = CpuSeconds() - cpu0;
    mw::Teardown(g);
  } catch (const plat::Error& e) {
    std::fprintf(stderr, "mw_bench: the game failed: %s\n", e.description.c_str());
    return 1;
  } catch (const plat::ProgramEnded& e) {
    std::fprintf(stderr, "mw_bench: the window closed (status %d)\n", e.status);
    return 1;
  }
  if (starts.size() < 3) {
    std::fprintf(stderr, "mw_bench: too few frames\n");
    return 1;
  }

  std::vector<double> intervals;  // ms
  for (size_t i = 1; i < starts.size(); ++i) intervals.push_back((starts[i] - starts[i - 1]) * 1e3);
  if (!logPath.empty()) {
    std::ofstream log(logPath);
    for (double d : intervals) log << d << '\n';
  }
  // The game's clock counts whole milliseconds: an interval is taken to the nearest one.
  size_t inside = 0, early = 0;
  for (double d : intervals) {
    const long ms = std::lround(d);
    if (ms >= 30 && ms <= 34) ++inside;
    if (ms < 30) ++early;
  }
  std::vector<double> sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  const double share = 100.0 * static_cast<double>(inside) / static_cast<double>(intervals.size());
  const double cpuShare = 100.0 * cpu / wall;
  std::printf(
      "SDL pacing: %zu frames in %.1f s; intervals min %.2f, 1%% %.2f, median %.2f, 99%% %.2f, max %.2f ms;"
      " %zu under 30 ms, %zu over 34 ms (to the nearest ms)\n",
      starts.size(), wall, sorted.front(), At(sorted, 0.01), At(sorted, 0.5), At(sorted, 0.99), sorted.back(), early,
      intervals.size() - inside - early);
  BudgetLine("SDL pacing: frame intervals in 30..34 ms, % of frames", share, "%", ">=", 99, share >= 99);
  BudgetLine("SDL pacing: CPU, % of one core", cpuShare, "%", "<=", 5, cpuShare <= 5);
  return share >= 99 && cpuShare <= 5 ? 0 : 3;
}

int RunSdlSlideOut() {
  std::unique_ptr<plat::Platform> platform = OpenWindow();
  if (!platform) return 2;
  auto ns = [] {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  };
  try {
    PlayScene scene(*platform);
    mw::Game& g = scene.Game();
    // The page fully in, as the slide-in leaves it, and shown; then a while with nothing new.
    mw::DrawInventory(g);
    plat::BltFast(*g.Primary, 0, 0, *g.WorkSurface, {0, 0, 640, 480}, plat::kBltFastWait);
    const uint32_t t = g.plat.GetTickCount();
    g.plat.WakeAt(t + 200);
    while (static_cast<uint32_t>(g.plat.GetTickCount() - t) < 200) g.plat.PumpMessages();
    const long long begin = ns();
    mw::HideInventory(g);
    const long long end = ns();
    g.plat.GetTickCount();  // the next frame's tick read shows the last picture
    std::printf("slideout %lld %lld\n", begin, end);
    mw::Teardown(g);
  } catch (const plat::Error& e) {
    std::fprintf(stderr, "mw_bench: the game failed: %s\n", e.description.c_str());
    return 1;
  } catch (const plat::ProgramEnded& e) {
    std::fprintf(stderr, "mw_bench: the window closed (status %d)\n", e.status);
    return 1;
  }
  return 0;
}

int RunSdlSpin(double seconds) {
  std::unique_ptr<plat::Platform> platform = OpenWindow();
  if (!platform) return 2;
  try {
    PlayScene scene(*platform);
    mw::Game& g = scene.Game();
    // A few frames first: the window is up and the tune is playing.
    for (int i = 0; i < 20; ++i) {
      const uint32_t frameStart = scene.Frame();
      g.plat.WakeAt(frameStart + kFrameMs);
      while (static_cast<uint32_t>(g.plat.GetTickCount() - frameStart) < kFrameMs) g.plat.PumpMessages();
    }
    rusage u0{}, u1{};
    getrusage(RUSAGE_SELF, &u0);
    const auto t0 = Clock::now();
    int spins = 0;
    while (std::chrono::duration<double>(Clock::now() - t0).count() < seconds) {
      g.HP = 0;
      mw::GameOver(g);  // 32 turns of 100 ms; pumps nothing
      if (!g.plat.MessageBoxes().empty()) throw plat::Error(0, g.plat.MessageBoxes().front().text);
      g.Running = mw::kTrue;
      ++spins;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    getrusage(RUSAGE_SELF, &u1);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    const double cpu = (us(u1.ru_utime) + us(u1.ru_stime) - us(u0.ru_utime) - us(u0.ru_stime)) / 1e6;
    // Wake-ups: voluntary switches (a sleep that ended); preemptions wake nothing.
    const double switches = static_cast<double>(u1.ru_nvcsw - u0.ru_nvcsw);
    std::printf("spin %.3f %.1f\n", 100.0 * cpu / wall, switches / wall);
    std::fprintf(stderr, "mw_bench: %d death spins in %.1f s\n", spins, wall);
    mw::Teardown(g);
  } catch (const plat::Error& e) {
    std::fprintf(stderr, "mw_bench: the game failed: %s\n", e.description.c_str());
    return 1;
  } catch (const plat::ProgramEnded& e) {
    std::fprintf(stderr, "mw_bench: the window closed (status %d)\n", e.status);
    return 1;
  }
  return 0;
}

}  // namespace bench
