// libmw_present_log.so, preloaded into the SDL game by scripts/bench: times each present of the
// window from outside the game, into the file MW_FRAME_LOG names. Declares SDL's calls by their C
// signatures instead of including SDL.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The monotonic clock (CLOCK_MONOTONIC), in nanoseconds.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The log and the times summed since the last present; opened at the first present, closed at
// exit. Lives for the whole process. One line per present: BEGIN_NS PRESENT_NS UPLOAD_NS DRAW_NS
// TOP BOTTOM, the monotonic clock when it began, the time it took, the time spent since the
// previous one in SDL_UpdateTexture and in SDL_RenderClear + SDL_RenderCopy, and the window rows
// it sent (TOP..BOTTOM-1; 0 and 1000000 for the whole window). A present is SDL_RenderPresent,
// or SDL_UpdateWindowSurface(Rects) for a window drawn without a renderer.
struct PresentLog {
  FILE* file = nullptr;
  bool tried = false;
  int64_t upload = 0, draw = 0;

  FILE* File() {
    if (!tried) {
      tried = true;
      if (const char* path = std::getenv("MW_FRAME_LOG")) file = std::fopen(path, "w");
    }
    return file;
  }
  // One present from `begin` to `end`: its line, and the sums start again.
  void Presented(int64_t begin, int64_t end, int top = 0, int bottom = 1000000) {
    if (FILE* f = File())
      std::fprintf(f, "%lld %lld %lld %lld %d %d\n", static_cast<long long>(begin), static_cast<long long>(end - begin),
                   static_cast<long long>(upload), static_cast<long long>(draw), top, bottom);
    upload = draw = 0;
  }
  ~PresentLog() {
    if (file != nullptr) std::fclose(file);
  }
};

PresentLog& Log() {
  static PresentLog log;
  return log;
}

// SDL's own function of this name, found past this library.
template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int SDL_UpdateTexture(void* texture, const void* rect, const void* pixels, int pitch) {
  static auto real = Next<int (*)(void*, const void*, const void*, int)>("SDL_UpdateTexture");
  const int64_t t0 = NowNs();
  const int rc = real(texture, rect, pixels, pitch);
  Log().upload += NowNs() - t0;
  return rc;
}

int SDL_RenderClear(void* renderer) {
  static auto real = Next<int (*)(void*)>("SDL_RenderClear");
  const int64_t t0 = NowNs();
  const int rc = real(renderer);
  Log().draw += NowNs() - t0;
  return rc;
}

int SDL_RenderCopy(void* renderer, void* texture, const void* src, const void* dst) {
  static auto real = Next<int (*)(void*, void*, const void*, const void*)>("SDL_RenderCopy");
  const int64_t t0 = NowNs();
  const int rc = real(renderer, texture, src, dst);
  Log().draw += NowNs() - t0;
  return rc;
}

void SDL_RenderPresent(void* renderer) {
  static auto real = Next<void (*)(void*)>("SDL_RenderPresent");
  const int64_t t0 = NowNs();
  real(renderer);
  Log().Presented(t0, NowNs());
}

int SDL_UpdateWindowSurface(void* window) {
  static auto real = Next<int (*)(void*)>("SDL_UpdateWindowSurface");
  const int64_t t0 = NowNs();
  const int rc = real(window);
  Log().Presented(t0, NowNs());
  return rc;
}

int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
  static auto real = Next<int (*)(void*, const void*, int)>("SDL_UpdateWindowSurfaceRects");
  const int64_t t0 = NowNs();
  const int rc = real(window, rects, count);
  // SDL_Rect: x, y, w, h as ints.
  const int* r = static_cast<const int*>(rects);
  int top = 1000000, bottom = 0;
  for (int i = 0; i < count; ++i) {
    top = r[4 * i + 1] < top ? r[4 * i + 1] : top;
    bottom = r[4 * i + 1] + r[4 * i + 3] > bottom ? r[4 * i + 1] + r[4 * i + 3] : bottom;
  }
  Log().Presented(t0, NowNs(), top, bottom);
  return rc;
}

}  // extern "C"
