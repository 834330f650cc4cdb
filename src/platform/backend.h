// Everything a backend defines besides its Platform, as one set to write a new backend against: the
// adapters every backend gives (picture files, the glyph atlas, sound and music), the desktop
// program's window factory, and what one backend adds for its tests. One backend links into a program.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/journal.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "runtime/errors.h"
#include "runtime/glyph_atlas.h"
#include "runtime/surface.h"

namespace plat {

// ---- What every backend defines ------------------------------------------------------------------

// Reads a Windows bitmap file (any depth the bitmap reader takes) into a 24-bit picture. Fails
// (Error) when the file is missing or cannot be decoded.
Picture LoadBitmapFile(const std::string& path);

// Writes a surface, as the player sees it, to a PNG file, every write and the close checked; a file
// that cannot be written whole is removed again. Fails with an Error ("SavePNG: PATH cannot be
// written: CAUSE"). With `fresh`, a file already at `path` is a failure (EEXIST), not replaced.
void SavePNG(const Surface& s, const std::string& path, bool fresh = false);
void SavePNG(const Picture& p, const std::string& path, bool fresh = false);

// The glyph atlas this build draws its text from: on the desktop built through SDL_ttf at its first
// use, elsewhere the one made at build time and compiled in. Fails (Error) when it cannot be had.
// (Also declared in runtime/glyph_atlas.h for the text that draws from it; the compiler holds the
// two to one signature.)
const GlyphAtlas& TextAtlas();

// Opens the mixer on the default audio output. With `silent`, or when no output can be opened,
// returns a device that keeps buffers and plays into nothing; in the latter case `warning` says
// why. A backend without sound always gives the silent device.
std::unique_ptr<SoundDevice> OpenSoundDevice(bool silent, std::string& warning);
// The MIDI control. On a device with real output the tune plays through the backend's synth and
// completes when its last event has been rendered; on a silent device, or without a synth, it plays
// into nothing but completes on `clock` (ms) when the tune's length is up. With `playNothing` (the
// player's --no-music) it plays into nothing on any device, the same way. The volume is the
// device's, over the whole mix.
std::unique_ptr<MusicControl> OpenMusicControl(SoundDevice& device, std::function<uint32_t()> clock,
                                               bool playNothing = false);

// ---- The desktop program's window (platform/sdl; platform/null has none) -------------------------

struct Remembered;  // app/settings.h: the settings file the real window writes the player's changes to

// The real window: full screen (the window manager's full screen, or a borderless topmost window
// over the display where none runs) or, with options.windowed, a resizable window of options.scale
// x 640x480. Fails when there is no display to open it on (on the null backend: always, with the
// message that the program has no window).
Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions& options);
// The same window that also writes `remembered`'s file whenever the player changes the window's
// state, and maps the keys by its bindings (the caller includes app/settings.h).
Result<std::unique_ptr<Platform>> CreateWindowPlatform(const WindowOptions& options,
                                                       std::unique_ptr<Remembered> remembered);

// The real window playing a journal at the run's pace: keys ignored but Q and Esc, which stop it.
// Fails when there is no display.
Result<std::unique_ptr<Platform>> CreateWindowReplay(const WindowOptions& options, const Journal& journal,
                                                     const std::string& name, bool otherData);
// The window's replay's status after Run() (see JournalPlayer::Finish in app/replay.h).
int FinishWindowReplay(Platform& platform, int status);

// The real window shows each box in a process of its own, the program started again as
// `mosswarden --message-box-process ICON TITLE TEXT` (ICON "warning" or "none"), so that a close
// from outside can close the box: the box's process and the one SDL makes for the box are ended
// with the game, and die with it if it is killed.
constexpr const char* kBoxProcessOption = "--message-box-process";
// The whole of that process: shows the box, returns its exit status (0 when OK was pressed).
int BoxProcessMain(const char* icon, const char* title, const char* text);

// The program's end page after a game in the window that the death spin ended: `line` and the
// buttons Play again and Quit, in a small window of its own. Enter or Space (or the gamepad's A)
// takes the marked button (Play again at first), Esc or Q (or B) quits, as does a close; the arrows,
// Tab, the pad's d-pad and the mouse move the mark, a click takes a button. Quit when it cannot be
// shown (on the null backend always).
enum class EndChoice { Quit, PlayAgain };
EndChoice ShowEndPage(const std::string& line);
// How the real window was when its game ended: full screen, or a window of `scale` times 640x480.
void WindowAtEnd(Platform& window, bool& fullScreen, int& scale);

// ---- The SDL backend's own, for the tests, tools and benchmarks that link it ----------------------

// Builds the atlas from the embedded font through SDL_ttf (what the build renders and compiles into
// every backend's TextAtlas). Only in mw_font_build (the atlas tool and its test). Fails (Error).
GlyphAtlas BuildGlyphAtlas();

// Every RGB565 value (0..65535) as the desktop shows it, SDL's expansion to 8-bit R, G, B: 65536 x 3
// bytes, for holding the browser's colours to it. Fails (Error).
std::vector<uint8_t> DesktopRgbOf565();

// Converts whole frames of `bytes` in `format` (a format CreateSoundBuffer takes) to the mixer's
// 16-bit stereo at kMixerRate, exactly (SDL_AudioCVT). Fails with an Error saying what went wrong,
// an allocation that fails included. Needs no audio output.
std::vector<uint8_t> ConvertForMixer(const WaveFormat& format, const uint8_t* bytes, size_t len);

// Renders `tune` as the control plays it at full volume, before its level at mixing: its body then
// the tail of the notes released at its end, 16-bit stereo frames at half kMixerRate, taken from
// the control's ring of a few seconds as the mixer takes them; with `whole`, rendered straight
// into one buffer of the whole body, as a live synth plays it. For tests and measurements.
// Gives the frames, or a Failure saying why the tune cannot be read or rendered.
Result<std::vector<int16_t>> RenderTuneFrames(const std::vector<uint8_t>& tune, bool whole = false);

// For measurements of the effects' latency: the mixes of the output the mixer has finished since
// the program started, and the steady_clock time (ns since its epoch) at which mix number `n`
// (from 1) was finished, while it is among the last 64 (else 0).
uint64_t MixesDone();
int64_t MixDoneAt(uint64_t n);

// ---- The browser's (platform/web) ----------------------------------------------------------------

// The real window in the page. The game's blocking loops run as they are: every pump that finds
// nothing to do yields to the browser, which draws the canvas and delivers input meanwhile. A pad's
// Start clicks the title's picture at startClickX, startClickY (as the desktop's window).
std::unique_ptr<Platform> CreateWebPlatform(int startClickX, int startClickY);

}  // namespace plat
