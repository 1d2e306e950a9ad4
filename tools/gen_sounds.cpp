// Synthesises the game's sounds into a folder as 22050 Hz mono 16-bit WAV files, the same bytes
// on every run: clicks, coin, level complete and fail, pain cries, cutscene and gameplay music,
// menu music, siren, the tornado's wind, gunfire, missile, explosion, the wind of flight, the flying hero's beam and typing.
// Writes manifest.txt (one file per line) last,
// so an interrupted run is redone by the build.
//
//   gen-sounds OUTPUT_DIR
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

Buffer silence(double seconds) { return Buffer(size_t(std::lround(seconds * kRate)), 0.0f); }

// Deterministic noise: a fixed linear congruential generator per sound.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  float next() {
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 23) - 1.0f;
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * (next() * 0.5 + 0.5); }
};

double midi(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A soft, rounded tone: sine with a little of the second and third harmonics.
double warm(double phase) {
  return std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
}

// Adds a note with an attack and an exponential decay (seconds); samples past the end wrap to the
// start when `wrap` (seamless loops).
void note(Buffer& b, double start, double length, double freq, double amp, double attack, double decay,
          const std::function<double(double)>& wave = warm, bool wrap = false) {
  size_t from = size_t(start * kRate), count = size_t(length * kRate);
  for (size_t i = 0; i < count; ++i) {
    double t = double(i) / kRate;
    double env = (t < attack ? t / attack : std::exp(-(t - attack) / decay));
    double release = std::min(1.0, (length - t) / 0.02);   // no click at the end
    size_t at = from + i;
    if (at >= b.size()) {
      if (!wrap) break;
      at %= b.size();
    }
    b[at] += float(amp * env * release * wave(2 * kPi * freq * t));
  }
}

// Two-pole resonant band-pass (for voice formants and whooshes).
struct BandPass {
  double a1 = 0, a2 = 0, b0 = 0, y1 = 0, y2 = 0, x1 = 0, x2 = 0;
  void tune(double centre, double q) {
    double w = 2 * kPi * centre / kRate, alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    b0 = alpha / a0;
    a1 = -2 * std::cos(w) / a0;
    a2 = (1 - alpha) / a0;
  }
  double run(double x) {
    double y = b0 * x - b0 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

struct LowPass {
  double k, y = 0;
  explicit LowPass(double cutoff) : k(1 - std::exp(-2 * kPi * cutoff / kRate)) {}
  double run(double x) { return y += k * (x - y); }
};

void finish(Buffer& b, double peak) {
  float top = 0;
  for (float& s : b) {
    s = float(std::tanh(s));
    top = std::max(top, std::fabs(s));
  }
  if (top > 0)
    for (float& s : b) s *= float(peak / top);
}

// ---------------------------------------------------------------- effects

Buffer click(double freq, uint32_t seed) {
  Buffer b = silence(0.07);
  Noise n(seed);
  LowPass lp(4000);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double tick = t < 0.003 ? lp.run(n.next()) * (1 - t / 0.003) : 0;
    b[i] = float(std::sin(2 * kPi * freq * t) * std::exp(-t / 0.012) + 0.5 * tick);
  }
  finish(b, 0.7);
  return b;
}

Buffer coin() {
  Buffer b = silence(0.45);
  auto bright = [](double p) { return std::sin(p) + 0.3 * std::sin(3 * p) + 0.12 * std::sin(5 * p); };
  note(b, 0.0, 0.09, midi(83), 0.6, 0.002, 0.2, bright);
  note(b, 0.08, 0.37, midi(88), 0.6, 0.002, 0.12, bright);
  finish(b, 0.75);
  return b;
}

Buffer levelComplete() {
  Buffer b = silence(1.7);
  const double notes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) note(b, 0.12 * i, 0.3, midi(notes[i]), 0.5, 0.005, 0.15);
  for (double n : notes) note(b, 0.5, 1.2, midi(n), 0.35, 0.01, 0.45);
  note(b, 0.5, 1.2, midi(60), 0.3, 0.01, 0.5);
  finish(b, 0.8);
  return b;
}

Buffer levelFail() {
  Buffer b = silence(1.8);
  const double notes[] = {67, 66, 65};
  for (int i = 0; i < 3; ++i) note(b, 0.28 * i, 0.3, midi(notes[i]), 0.5, 0.01, 0.2);
  // The last note sags with a slow vibrato.
  size_t from = size_t(0.84 * kRate);
  double phase = 0;
  for (size_t i = from; i < b.size(); ++i) {
    double t = double(i - from) / kRate;
    double f = midi(64) * (1 - 0.04 * t) * (1 + 0.012 * std::sin(2 * kPi * 5 * t));
    phase += 2 * kPi * f / kRate;
    b[i] += float(0.5 * std::min(1.0, t / 0.02) * std::exp(-t / 0.45) * warm(phase));
  }
  finish(b, 0.8);
  return b;
}

// A cry: a buzzing glottal source through three vowel formants, pitch rising a little and falling.
Buffer cry(double length, double f0, double drop, const double (&formants)[3], uint32_t seed) {
  Buffer b = silence(length);
  Noise n(seed);
  BandPass f[3];
  const double q[3] = {6, 9, 11}, gain[3] = {1.0, 0.6, 0.3};
  for (int k = 0; k < 3; ++k) f[k].tune(formants[k], q[k]);
  LowPass breath(3000);
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate, u = t / length;
    double contour = 1 + 0.12 * std::sin(kPi * std::min(1.0, u * 4)) - drop * u;
    double pitch = f0 * contour * (1 + 0.02 * std::sin(2 * kPi * 7 * t) + 0.006 * n.next());
    phase += pitch / kRate;
    phase -= std::floor(phase);
    double source = (2 * phase - 1) * 0.8 + 0.25 * breath.run(n.next());
    double out = 0;
    for (int k = 0; k < 3; ++k) out += gain[k] * f[k].run(source);
    double env = std::min(1.0, t / 0.025) * std::pow(1 - u, 1.5);
    b[i] = float(out * env * 3);
  }
  finish(b, 0.75);
  return b;
}

Buffer siren() {
  Buffer b = silence(2.0);   // two whole wails: the carrier's phase comes back round for looping
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double f = 975 + 325 * std::sin(2 * kPi * t);
    phase += 2 * kPi * f / kRate;
    b[i] = float(0.6 * (std::sin(phase) + 0.2 * std::sin(2 * phase)));
  }
  finish(b, 0.6);
  return b;
}

// The tornado's howl: noise through a band-pass whose centre sweeps slowly, over a low rumble;
// whole sweeps fit the length and the ends cross-fade, so it loops without a seam.
Buffer tornadoWind() {
  const double length = 4.0;
  Buffer b = silence(length);
  Noise n(909);
  BandPass howl;
  LowPass rumble(90);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    howl.tune(420 + 260 * std::sin(2 * kPi * t / length) + 90 * std::sin(2 * kPi * 3 * t / length), 6);
    double x = n.next();
    double gust = 0.75 + 0.25 * std::sin(2 * kPi * 2 * t / length);
    b[i] = float(gust * (2.2 * howl.run(x) + 1.4 * rumble.run(x)));
  }
  const size_t fade = size_t(0.25 * kRate);
  for (size_t i = 0; i < fade; ++i) {   // the tail blends into the head
    double w = double(i) / fade;
    b[i] = float(b[i] * w + b[b.size() - fade + i] * (1 - w));
  }
  b.resize(b.size() - fade);
  finish(b, 0.55);
  return b;
}

Buffer gunfire() {
  Buffer b = silence(0.3);
  Noise n(77);
  LowPass lp(2800);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double crack = lp.run(n.next()) * std::exp(-t / 0.035);
    double thump = std::sin(2 * kPi * (90 - 120 * t) * t) * std::exp(-t / 0.06);
    b[i] = float(1.6 * crack + 0.8 * thump);
  }
  finish(b, 0.85);
  return b;
}

// The flying hero's beam: a bright tone falling an octave and a half, a buzz of odd harmonics
// riding on it, and a short hiss at the start.
Buffer beamShot() {
  Buffer b = silence(0.32);
  Noise n(313);
  LowPass hiss(5200);
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double f = 1500 * std::pow(0.33, t / 0.32);
    phase += 2 * kPi * f / kRate;
    double tone = std::sin(phase) + 0.35 * std::sin(3 * phase) + 0.18 * std::sin(5 * phase);
    double env = std::min(1.0, t / 0.004) * std::exp(-t / 0.1);
    double attack = hiss.run(n.next()) * std::exp(-t / 0.02);
    b[i] = float(env * tone + 0.9 * attack);
  }
  finish(b, 0.7);
  return b;
}

Buffer missile() {
  Buffer b = silence(1.4);
  Noise n(4242);
  BandPass bp;
  LowPass rumble(120);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate, u = t / 1.4;
    if (i % 32 == 0) bp.tune(300 + 1900 * u * u, 2.5);
    double x = n.next();
    double env = std::min(1.0, t / 0.15) * std::pow(1 - u, 1.2);
    b[i] = float((2.5 * bp.run(x) + 3 * rumble.run(x)) * env);
  }
  finish(b, 0.8);
  return b;
}

// A blast: a sharp crack, a deep falling boom and a long rumble of debris.
Buffer explosion() {
  Buffer b = silence(2.2);
  Noise n(5151);
  LowPass body(900), rumble(160), debris(2400);
  for (size_t i = 0; i < b.size(); ++i) {
    double t = double(i) / kRate;
    double x = n.next();
    double crack = debris.run(x) * std::exp(-t / 0.05);
    double boom = std::sin(2 * kPi * (55 - 25 * std::min(t, 1.0)) * t) * std::exp(-t / 0.35);
    double roar = body.run(x) * std::exp(-t / 0.25) + 2.5 * rumble.run(x) * std::exp(-t / 0.8);
    b[i] = float(std::min(1.0, t / 0.004) * (1.8 * crack + 1.4 * boom + 2.2 * roar));
  }
  finish(b, 0.95);
  return b;
}

// Air rushing past in fast flight: filtered noise with a slow swell, seamless as a loop.
Buffer wind() {
  Buffer b = silence(3.0);
  Noise n(2718);
  LowPass low(500), high(1400);
  const size_t count = b.size();
  for (size_t i = 0; i < count; ++i) {
    double t = double(i) / kRate;
    double x = n.next();
    double swell = 0.75 + 0.25 * std::sin(2 * kPi * t / 3.0);
    b[i] = float((1.6 * low.run(x) + 0.5 * (high.run(x) - low.y)) * swell);
  }
  // Cross-fade the ends so the loop has no seam.
  const size_t fade = size_t(0.25 * kRate);
  for (size_t i = 0; i < fade; ++i) {
    double u = double(i) / fade;
    b[i] = float(b[i] * u + b[count - fade + i] * (1 - u));
  }
  b.resize(count - fade);
  finish(b, 0.6);
  return b;
}

Buffer typing() {
  Buffer b = silence(1.6);
  Noise n(9001);
  for (double at = 0.02; at < 1.5; at += n.uniform(0.07, 0.15)) {
    double amp = n.uniform(0.5, 1.0);
    double pitch = n.uniform(1800, 2600);
    LowPass lp(5000);
    size_t from = size_t(at * kRate);
    for (size_t i = 0; i < size_t(0.025 * kRate) && from + i < b.size(); ++i) {
      double t = double(i) / kRate;
      b[from + i] += float(amp * (0.6 * lp.run(n.next()) * std::exp(-t / 0.004) +
                                  0.4 * std::sin(2 * kPi * pitch * t) * std::exp(-t / 0.006)));
    }
  }
  finish(b, 0.6);
  return b;
}

// ---------------------------------------------------------------- music

struct Song {
  double bpm;
  int bars;
  double beat() const { return 60.0 / bpm; }
  double seconds() const { return bars * 4 * beat(); }
};

void kick(Buffer& b, double at) {
  size_t from = size_t(at * kRate);
  double phase = 0;
  for (size_t i = 0; i < size_t(0.25 * kRate) && from + i < b.size(); ++i) {
    double t = double(i) / kRate;
    phase += 2 * kPi * (50 + 90 * std::exp(-t / 0.03)) / kRate;
    b[from + i] += float(0.9 * std::sin(phase) * std::exp(-t / 0.09));
  }
}

void hat(Buffer& b, double at, double amp, Noise& n, double decay = 0.025) {
  size_t from = size_t(at * kRate);
  double prev = 0;
  for (size_t i = 0; i < size_t(0.12 * kRate) && from + i < b.size(); ++i) {
    double t = double(i) / kRate, x = n.next();
    b[from + i] += float(amp * (x - prev) * 0.5 * std::exp(-t / decay));   // differenced: bright
    prev = x;
  }
}

// A looped groove: kick on the beats, hats on the offbeats, a snare on 2 and 4, a bass line in
// eighths and an arpeggio in sixteenths over a chord per bar.
Buffer groove(const Song& s, const std::vector<std::vector<double>>& chords, uint32_t seed) {
  Buffer b = silence(s.seconds());
  Noise n(seed);
  double beat = s.beat();
  auto pluck = [](double p) { return std::sin(p) + 0.4 * std::sin(2 * p) + 0.2 * std::sin(3 * p); };
  auto bass = [](double p) { return std::sin(p) + 0.5 * std::sin(2 * p) + 0.3 * std::sin(3 * p); };
  for (int bar = 0; bar < s.bars; ++bar) {
    const std::vector<double>& chord = chords[size_t(bar) % chords.size()];
    double t0 = bar * 4 * beat;
    for (int q = 0; q < 4; ++q) {
      kick(b, t0 + q * beat);
      hat(b, t0 + (q + 0.5) * beat, 0.35, n);
      if (q % 2 == 1) hat(b, t0 + q * beat, 0.7, n, 0.08);
    }
    for (int e = 0; e < 8; ++e)
      note(b, t0 + e * beat / 2, beat / 2, midi(chord[0] - 24 + (e % 4 == 3 ? 7 : 0)), 0.45, 0.005, 0.15, bass, true);
    for (int x = 0; x < 16; ++x) {
      double pitch = chord[size_t(x) % chord.size()] + (x / 8 % 2) * 12;
      note(b, t0 + x * beat / 4, beat / 2, midi(pitch), 0.18, 0.003, 0.08, pluck, true);
    }
  }
  finish(b, 0.7);
  return b;
}

// Slow chords with soft attacks; `pulse` adds a low heartbeat (the tense one).
Buffer pads(double chordSeconds, const std::vector<std::vector<double>>& chords, bool pulse, uint32_t seed) {
  Buffer b = silence(chordSeconds * double(chords.size()));
  Noise n(seed);
  for (size_t c = 0; c < chords.size(); ++c) {
    double t0 = chordSeconds * double(c);
    for (double p : chords[c]) {
      double detune = n.uniform(-0.08, 0.08);
      auto shimmer = [](double ph) { return std::sin(ph) + 0.15 * std::sin(2 * ph); };
      note(b, t0, chordSeconds + 0.6, midi(p + detune), 0.22, 0.6, 3.0, shimmer, true);
    }
    if (pulse)
      for (double t = 0; t < chordSeconds; t += 0.75) {
        note(b, t0 + t, 0.3, midi(chords[c][0] - 24), 0.5, 0.01, 0.08, warm, true);
        note(b, t0 + t + 0.22, 0.3, midi(chords[c][0] - 24), 0.3, 0.01, 0.08, warm, true);
      }
  }
  finish(b, 0.6);
  return b;
}

Buffer menuMusic() {
  Song s{96, 2};
  Buffer b = silence(s.seconds());
  Noise n(31);
  const std::vector<std::vector<double>> chords = {{60, 64, 67, 71}, {57, 60, 64, 67}};
  double beat = s.beat();
  for (int bar = 0; bar < s.bars; ++bar) {
    const auto& chord = chords[size_t(bar)];
    double t0 = bar * 4 * beat;
    for (double p : chord) note(b, t0, 4 * beat, midi(p - 12), 0.12, 0.4, 2.0, warm, true);
    for (int x = 0; x < 8; ++x) note(b, t0 + x * beat / 2, beat, midi(chord[size_t(x * 3) % 4] + 12), 0.2, 0.003, 0.25,
                                     [](double p) { return std::sin(p); }, true);
    for (int q = 0; q < 4; ++q) hat(b, t0 + (q + 0.5) * beat, 0.15, n);
  }
  finish(b, 0.6);
  return b;
}

// ---------------------------------------------------------------- output

bool writeWav(const std::filesystem::path& file, const Buffer& b) {
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i) & 0xff)); };
  auto u16 = [&](uint16_t v) { out.put(char(v & 0xff)), out.put(char(v >> 8)); };
  uint32_t bytes = uint32_t(b.size() * 2);
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVE", 4);
  out.write("fmt ", 4), u32(16), u16(1), u16(1), u32(kRate), u32(kRate * 2), u16(2), u16(16);
  out.write("data", 4), u32(bytes);
  for (float s : b) u16(uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(1.0f, s)) * 32767))));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen-sounds OUTPUT_DIR\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path dir = argv[1];
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "gen-sounds: cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  const double ah[3] = {730, 1090, 2440}, uh[3] = {640, 1190, 2390}, femaleAh[3] = {850, 1220, 2810};
  const std::vector<std::pair<const char*, std::function<Buffer()>>> sounds = {
      {"click_1", [] { return click(1800, 1); }},
      {"click_2", [] { return click(1400, 2); }},
      {"click_3", [] { return click(2200, 3); }},
      {"coin", coin},
      {"level_complete", levelComplete},
      {"level_fail", levelFail},
      {"male_pain_1", [&] { return cry(0.55, 165, 0.45, ah, 11); }},
      {"male_pain_2", [&] { return cry(0.45, 140, 0.4, uh, 12); }},
      {"female_pain", [&] { return cry(0.5, 370, 0.35, femaleAh, 13); }},
      {"cutscene_1", [] { return pads(2.0, {{57, 60, 64}, {53, 57, 60}, {55, 59, 62}}, false, 21); }},
      {"cutscene_2", [] { return pads(1.5, {{50, 53, 57}, {46, 50, 53}, {48, 52, 55}, {45, 49, 52}}, true, 22); }},
      {"music_gameplay_1", [] { return groove({120, 2}, {{64, 67, 71}, {60, 64, 67}}, 41); }},
      {"music_gameplay_2", [] { return groove({128, 2}, {{57, 60, 64}, {55, 59, 62}}, 42); }},
      {"music_menu", menuMusic},
      {"siren", siren},
      {"tornado_wind", tornadoWind},
      {"gunfire", gunfire},
      {"beam_shot", beamShot},
      {"missile", missile},
      {"explosion", explosion},
      {"wind", wind},
      {"typing", typing},
  };
  std::string manifest;
  for (const auto& [name, make] : sounds) {
    std::string file = std::string(name) + ".wav";
    if (!writeWav(dir / file, make())) {
      std::fprintf(stderr, "gen-sounds: cannot write %s\n", (dir / file).c_str());
      return 1;
    }
    manifest += file + "\n";
  }
  std::ofstream(dir / "manifest.txt") << manifest;
  return 0;
}
