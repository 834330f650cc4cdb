// make_sounds OUTDIR: synthesizes the game's sound effects (button click, pickup chime, sword swish,
// sword hit, boomerang whoosh, hurt grunt) and writes them as 16-bit mono PCM WAV files in OUTDIR/Sounds.
// Everything is computed from oscillators, seeded noise, envelopes and filters, so every run writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "game/values.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Punchy sounds start after this much silence, so the first samples hold no click.
constexpr double kLeadIn = 0.005;

using Samples = std::vector<double>;

int SampleCount(double seconds) { return static_cast<int>(std::lround(seconds * kRate)); }

// Seeded xorshift noise: the same seed gives the same sound on every machine.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  // Uniform white noise in [-1, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<double>(state_) / 2147483648.0 - 1.0;
  }

 private:
  std::uint32_t state_;
};

// Topology-preserving state-variable filter; stays stable while its frequency sweeps every sample.
class Svf {
 public:
  struct Out {
    double low;
    double band;  // unity gain at the centre frequency
    double high;
  };
  Out Step(double x, double freq, double q) {
    freq = std::clamp(freq, 10.0, 0.45 * kRate);
    const double g = std::tan(kPi * freq / kRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = x - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    return {v2, k * v1, x - k * v1 - v2};
  }

 private:
  double ic1_ = 0.0;
  double ic2_ = 0.0;
};

// Smooth one-hump envelope p^a (1-p)^b over p in [0, 1], scaled so its peak is 1.
double Hump(double p, double a, double b) {
  if (p <= 0.0 || p >= 1.0) return 0.0;
  const double peak = a / (a + b);
  const double top = std::pow(peak, a) * std::pow(1.0 - peak, b);
  return std::pow(p, a) * std::pow(1.0 - p, b) / top;
}

// Raised-cosine ramp from 0 (at x <= 0) to 1 (at x >= 1).
double Ramp(double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  return 0.5 - 0.5 * std::cos(kPi * x);
}

// Decaying partial of a struck tone, starting at time `start`.
double Partial(double t, double start, double freq, double amp, double decay) {
  const double u = t - start;
  if (u < 0.0) return 0.0;
  return amp * std::sin(kTwoPi * freq * u) * std::exp(-u / decay) * Ramp(u / 0.001);
}

// Short UI click: a bright "tick" on press and a softer, lower one on release.
Samples ButtonClick() {
  const int n = SampleCount(0.090);
  Samples out(n);
  Noise noise(0x6b1c);
  Svf air;
  constexpr double kPress = kLeadIn;
  constexpr double kRelease = kLeadIn + 0.038;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double s = Partial(t, kPress, 1850.0, 0.55, 0.010) + Partial(t, kPress, 2900.0, 0.30, 0.006) +
               Partial(t, kPress, 640.0, 0.35, 0.018) + Partial(t, kRelease, 1450.0, 0.28, 0.008) +
               Partial(t, kRelease, 520.0, 0.20, 0.012);
    const double hiss = air.Step(noise.Next(), 5000.0, 0.9).band;
    const double burst = [&] {
      const double a = t - kPress;
      const double b = t - kRelease;
      double e = 0.0;
      if (a >= 0.0) e += std::exp(-a / 0.0015) * Ramp(a / 0.0005);
      if (b >= 0.0) e += 0.5 * std::exp(-b / 0.0012) * Ramp(b / 0.0005);
      return e;
    }();
    s += 0.6 * hiss * burst;
    out[i] = s;
  }
  return out;
}

// Pickup chime: a quick rising two-note bell (A5 then E6) with a shimmering, ringing second note.
Samples PickupChime() {
  const int n = SampleCount(0.520);
  Samples out(n);
  Noise noise(0xd162);
  Svf mallet;
  constexpr double kFirst = kLeadIn;
  constexpr double kSecond = kLeadIn + 0.070;
  auto bell = [](double t, double start, double f, double amp, double decay) {
    return Partial(t, start, f, amp, decay) + Partial(t, start, f * 1.0025, amp * 0.35, decay) +
           Partial(t, start, f * 2.0, amp * 0.40, decay * 0.55) + Partial(t, start, f * 3.0, amp * 0.16, decay * 0.35) +
           Partial(t, start, f * 4.17, amp * 0.10, decay * 0.20);
  };
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double s = bell(t, kFirst, 880.0, 0.55, 0.060) + bell(t, kSecond, 1318.51, 0.75, 0.150);
    const double tick = mallet.Step(noise.Next(), 6000.0, 1.2).band;
    double e = 0.0;
    if (t >= kFirst) e += std::exp(-(t - kFirst) / 0.002);
    if (t >= kSecond) e += std::exp(-(t - kSecond) / 0.002);
    s += 0.25 * tick * e;
    out[i] = s;
  }
  return out;
}

// Sword swing: white noise through two band-pass filters whose centres sweep up and back down,
// under a hump that swells and dies away like a blade passing the ear.
Samples SwordSwish() {
  constexpr double kLength = 0.230;
  const int n = SampleCount(kLength);
  Samples out(n);
  Noise noise(0x5a15);
  Svf body;
  Svf edge;
  for (int i = 0; i < n; ++i) {
    const double p = static_cast<double>(i) / n;
    const double sweep = std::pow(std::sin(kPi * std::min(p / 0.8, 1.0)), 1.5);
    const double centre = 550.0 * std::exp(std::log(3600.0 / 550.0) * sweep);
    const double x = noise.Next();
    const double s = body.Step(x, centre, 1.6).band + 0.45 * edge.Step(x, centre * 2.1, 2.5).band;
    out[i] = s * Hump(p, 1.6, 2.6);
  }
  return out;
}

// Sword hitting an enemy: a low sine thump falling in pitch, a smack of band-passed noise and a
// short low-passed crack, softly saturated for punch.
Samples SwordHit() {
  const int n = SampleCount(0.250);
  Samples out(n);
  Noise noise(0xb0b3);
  Svf smack;
  Svf crack;
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double u = t - kLeadIn;
    const double x = noise.Next();
    const double smackBand = smack.Step(x, 380.0, 1.8).band;
    const double crackLow = crack.Step(x, 1600.0, 0.7).low;
    if (u < 0.0) continue;
    const double freq = 60.0 + (190.0 - 60.0) * std::exp(-u / 0.028);
    phase += kTwoPi * freq / kRate;
    const double attack = Ramp(u / 0.0015);
    const double thump = (std::sin(phase) + 0.3 * std::sin(2.0 * phase) * std::exp(-u / 0.03)) * std::exp(-u / 0.065);
    const double smackPart = 1.3 * smackBand * std::exp(-u / 0.022);
    const double crackPart = 0.7 * crackLow * std::exp(-u / 0.006);
    out[i] = std::tanh(1.8 * attack * (thump + smackPart + crackPart));
  }
  return out;
}

// Boomerang whoosh: a fluttering band-passed noise swell. The game restarts it every 120 ms while the
// boomerang flies, so the swell peaks near 40 ms and has sunk about 18 dB by the 120 ms restart.
Samples BoomerangWhoosh() {
  constexpr double kLength = 0.200;
  const int n = SampleCount(kLength);
  Samples out(n);
  Noise noise(0x3f1f);
  Svf low;
  Svf high;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double p = std::max(0.0, (t - kLeadIn) / (kLength - kLeadIn));
    const double sweep = std::sin(kPi * std::min(p / 0.55, 1.0));
    const double centre = 650.0 + 900.0 * sweep;
    const double x = noise.Next();
    const double s = low.Step(x, centre, 2.2).band + 0.35 * high.Step(x, centre * 2.3, 3.0).band;
    const double flutter = 1.0 - 0.35 * (0.5 + 0.5 * std::cos(kTwoPi * 26.0 * t));
    out[i] = s * flutter * Hump(p, 2.0, 7.0);
  }
  return out;
}

// Hurt grunt "oof": a glottal pulse train with a falling, slightly jittered pitch through three formant
// filters that glide from an open "uh" to a rounded "oo", closed by a breathy "f".
Samples HurtGrunt() {
  constexpr double kLength = 0.330;
  const int n = SampleCount(kLength);
  Samples out(n);
  Noise breath(0x0f1a);
  Noise jitter(0x7e44);
  Svf f1;
  Svf f2;
  Svf f3;
  Svf fricative;
  double phase = 0.0;
  double pulsePrev = 0.0;
  double wobble = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double u = std::max(0.0, t - kLeadIn);
    // Pitch: a quick rise to 235 Hz, then a fall to 135 Hz as the breath runs out.
    const double rise = std::min(u / 0.035, 1.0);
    const double fall = std::clamp((u - 0.035) / 0.26, 0.0, 1.0);
    wobble = 0.995 * wobble + 0.005 * jitter.Next();
    const double f0 = (205.0 + 30.0 * rise - 100.0 * fall * fall * (3.0 - 2.0 * fall)) * (1.0 + 0.6 * wobble);
    phase += f0 / kRate;
    phase -= std::floor(phase);
    // Rosenberg glottal flow; its slope is the excitation.
    double flow = 0.0;
    if (phase < 0.42) {
      flow = 0.5 - 0.5 * std::cos(kPi * phase / 0.42);
    } else if (phase < 0.58) {
      flow = std::cos(kPi * (phase - 0.42) / 0.32);
    }
    const double pulse = (flow - pulsePrev) * 12.0;
    pulsePrev = flow;
    const double aspiration = breath.Next();
    // Voicing swells in, holds, and gives way to the "f" near the end.
    const double voice = Ramp(u / 0.018) * (1.0 - 0.7 * std::min(u / 0.20, 1.0)) * (1.0 - Ramp((u - 0.17) / 0.10));
    const double source =
        voice * (pulse + 0.06 * aspiration) + 0.10 * aspiration * Ramp(u / 0.01) * (1.0 - Ramp(u / 0.03));
    // Vowel glide: "uh" (F1 620, F2 1150) to "oo" (F1 400, F2 900).
    const double g = Ramp(u / 0.15);
    const double vowel = 1.0 * f1.Step(source, 620.0 - 220.0 * g, 5.0).band +
                         0.80 * f2.Step(source, 1150.0 - 250.0 * g, 8.0).band +
                         0.35 * f3.Step(source, 2450.0 - 150.0 * g, 12.0).band;
    const double fEnv = Hump(std::clamp((u - 0.17) / 0.14, 0.0, 1.0), 1.5, 2.0);
    const double fNoise = fricative.Step(aspiration, 3800.0, 0.8).band * 0.08 * fEnv;
    out[i] = t < kLeadIn ? 0.0 : vowel + fNoise;
  }
  return out;
}

// Removes rumble and DC, fades both ends, and scales to the target peak.
void Finish(Samples& s, double peakDb, double fadeIn, double fadeOut) {
  // Gentle 20 Hz high-pass: causal, so the silent lead-in stays silent.
  Svf rumble;
  for (double& v : s) v = rumble.Step(v, 20.0, 0.7071).high;
  const int n = static_cast<int>(s.size());
  const int in = std::max(1, SampleCount(fadeIn));
  const int out = std::max(1, SampleCount(fadeOut));
  std::vector<double> window(n);
  for (int i = 0; i < n; ++i) {
    window[i] = Ramp(static_cast<double>(i) / in) * Ramp(static_cast<double>(n - 1 - i) / out);
  }
  for (int i = 0; i < n; ++i) s[i] *= window[i];
  // Take out what mean is left, shaped by the window so the ends stay at zero.
  double sum = 0.0;
  double weight = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += s[i];
    weight += window[i];
  }
  for (int i = 0; i < n; ++i) s[i] -= sum / weight * window[i];
  double peak = 0.0;
  for (double v : s) peak = std::max(peak, std::abs(v));
  const double gain = std::pow(10.0, peakDb / 20.0) / peak;
  for (double& v : s) v *= gain;
}

std::vector<std::int16_t> ToPcm(const Samples& s) {
  std::vector<std::int16_t> pcm(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(s[i], -1.0, 1.0) * 32767.0));
  }
  return pcm;
}

void PutU32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& b, std::uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}

// Canonical 44-byte-header PCM WAV: RIFF header, 16-byte "fmt " chunk, "data" chunk.
std::string WavBytes(const std::vector<std::int16_t>& pcm) {
  const auto dataSize = static_cast<std::uint32_t>(pcm.size() * 2);
  std::string b;
  b += "RIFF";
  PutU32(b, 36 + dataSize);
  b += "WAVE";
  b += "fmt ";
  PutU32(b, 16);
  PutU16(b, 1);  // PCM
  PutU16(b, 1);  // mono
  PutU32(b, kRate);
  PutU32(b, kRate * 2);
  PutU16(b, 2);
  PutU16(b, 16);
  b += "data";
  PutU32(b, dataSize);
  for (std::int16_t v : pcm) PutU16(b, static_cast<std::uint16_t>(v));
  return b;
}

// Refuses a sound that would click at either end, carries DC or reaches full scale.
bool Check(const std::string& name, const std::vector<std::int16_t>& pcm) {
  const int edge = SampleCount(0.005);
  int edgePeak = 0;
  int peak = 0;
  double sum = 0.0;
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const int a = std::abs(static_cast<int>(pcm[i]));
    peak = std::max(peak, a);
    sum += pcm[i];
    if (static_cast<int>(i) < edge || i + edge >= pcm.size()) edgePeak = std::max(edgePeak, a);
  }
  const double mean = sum / static_cast<double>(pcm.size()) / 32768.0;
  const bool ok = peak <= 29204 /* -1 dBFS */ && edgePeak <= 328 /* -40 dBFS */ && std::abs(mean) < 1e-4;
  if (!ok) {
    std::fprintf(stderr, "make_sounds: %s fails its checks (peak %d, edge peak %d, mean %.6f)\n", name.c_str(), peak,
                 edgePeak, mean);
  }
  return ok;
}

// Each of the game's effects (its file name comes from the game's own table) and how it is made.
struct Effect {
  mw::Effect effect;
  Samples (*make)();
  double peakDb;
  double fadeIn;
  double fadeOut;
};

constexpr Effect kEffects[] = {
    {mw::Effect::Button, ButtonClick, -3.0, 0.001, 0.010},    {mw::Effect::Ding, PickupChime, -2.0, 0.001, 0.040},
    {mw::Effect::Swing, SwordSwish, -2.0, 0.005, 0.015},      {mw::Effect::Strike, SwordHit, -1.5, 0.001, 0.030},
    {mw::Effect::Whirr, BoomerangWhoosh, -4.0, 0.005, 0.015}, {mw::Effect::Ouch, HurtGrunt, -2.0, 0.001, 0.020},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sounds OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "Sounds";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make_sounds: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  bool ok = true;
  for (const Effect& e : kEffects) {
    // The game names its files "\\Sounds\\Name.wav"; the file is Name.wav in OUTDIR/Sounds.
    const std::string game = mw::EffectOf(e.effect).file;
    const std::string file = game.substr(game.rfind('\\') + 1);
    Samples s = e.make();
    Finish(s, e.peakDb, e.fadeIn, e.fadeOut);
    const std::vector<std::int16_t> pcm = ToPcm(s);
    ok = Check(file, pcm) && ok;
    const std::string bytes = WavBytes(pcm);
    std::ofstream f(dir / file, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
      std::fprintf(stderr, "make_sounds: cannot write %s\n", (dir / file).c_str());
      return 1;
    }
  }
  return ok ? 0 : 1;
}
