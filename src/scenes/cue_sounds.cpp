#include "scenes/cue_sounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Seeded, so that every build of a cue is the same clip.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed ? seed : 1) {}
  float Next() {  // uniform in [-1, 1)
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ >> 8) / static_cast<float>(1 << 23) - 1.0f;
  }
  float Range(float lo, float hi) { return lo + (Next() + 1.0f) * 0.5f * (hi - lo); }

 private:
  std::uint32_t state_;
};

// Zero-delay state-variable filter: stays well-behaved while its centre moves.
class Filter {
 public:
  struct Out {
    float low, band;
  };
  Out Step(float in, float hz, float q) {
    const double g = std::tan(kPi * std::min(hz, kRate * 0.45f) / kRate);
    const double k = 1.0 / q;
    const double a1 = 1.0 / (1.0 + g * (g + k));
    const double a2 = g * a1;
    const double a3 = g * a2;
    const double v3 = in - ic2_;
    const double v1 = a1 * ic1_ + a2 * v3;
    const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {static_cast<float>(v2), static_cast<float>(v1)};
  }

 private:
  double ic1_ = 0, ic2_ = 0;
};

// Raised-cosine attack, exponential fall, raised-cosine release: no steps, so no clicks.
struct Envelope {
  float attack = 0.005f;
  float decay = 0;  // time constant of the fall after the attack; 0 holds the level
  float release = 0.01f;
  float At(float t, float length, float decay_scale = 1.0f) const {
    float level = 1.0f;
    if (t < attack) level = 0.5f - 0.5f * static_cast<float>(std::cos(kPi * t / attack));
    if (decay > 0 && t > attack) level *= std::exp(-(t - attack) / (decay * decay_scale));
    const float left = length - t;
    if (left < release)
      level *= 0.5f - 0.5f * static_cast<float>(std::cos(kPi * std::max(left, 0.0f) / release));
    return level;
  }
};

struct Partial {
  float ratio;
  float gain;
  float decay = 1.0f;  // scales the note's decay: upper partials die sooner, as struck metal does
};

struct Note {
  float start = 0;
  float length = 0.1f;
  float hz = 440;
  float hzEnd = 0;  // glides (exponentially) to this by the end; 0 keeps the pitch
  float amp = 1;
  Envelope env;
  float vibrato = 0;  // depth, as a fraction of the frequency
  float vibratoHz = 0;
};

struct NoiseBurst {
  float start = 0;
  float length = 0.1f;
  float amp = 1;
  Envelope env;
  float hz = 1000;  // band centre (or low-pass corner), gliding to hzEnd
  float hzEnd = 0;
  float q = 1;
  bool lowpass = false;
};

class Mix {
 public:
  explicit Mix(float seconds) : s_(static_cast<std::size_t>(seconds * kRate), 0.0f) {}

  void Add(const Note& n, std::initializer_list<Partial> partials) {
    const float end_hz = n.hzEnd > 0 ? n.hzEnd : n.hz;
    double phase = 0;
    ForSpan(n.start, n.length, [&](std::size_t i, float t) {
      const float glide = n.hz * std::pow(end_hz / n.hz, t / n.length);
      const float vib = 1.0f + n.vibrato * static_cast<float>(std::sin(2 * kPi * n.vibratoHz * t));
      const float hz = glide * vib;
      float v = 0;
      for (const Partial& p : partials) {
        if (hz * p.ratio > kRate * 0.4f) continue;  // would alias, and sounds harsh anyway
        v +=
            p.gain * n.env.At(t, n.length, p.decay) * static_cast<float>(std::sin(phase * p.ratio));
      }
      s_[i] += n.amp * v;
      phase += 2 * kPi * hz / kRate;
    });
  }

  void Add(const NoiseBurst& b, Noise& noise) {
    Filter f;
    const float end_hz = b.hzEnd > 0 ? b.hzEnd : b.hz;
    ForSpan(b.start, b.length, [&](std::size_t i, float t) {
      const float hz = b.hz * std::pow(end_hz / b.hz, t / b.length);
      const auto out = f.Step(noise.Next(), hz, b.q);
      s_[i] += b.amp * b.env.At(t, b.length) * (b.lowpass ? out.low : out.band);
    });
  }

  // Stick-slip pulses through two wooden resonances: a hinge that has not moved in a while.
  void AddCreak(float start, float length, float rate, float rate_end, Noise& noise) {
    Filter body, crack;
    const Envelope env{0.04f, 0, 0.07f};
    float next_pulse = 0;
    ForSpan(start, length, [&](std::size_t i, float t) {
      float in = 0;
      if (t >= next_pulse) {
        in = noise.Range(0.5f, 1.0f);
        const float r = rate * std::pow(rate_end / rate, t / length);
        next_pulse = t + noise.Range(0.85f, 1.15f) / r;
      }
      const float bend = 1.0f + 0.12f * t / length;
      const float v =
          body.Step(in, 640 * bend, 14).band + 0.6f * crack.Step(in, 1480 * bend, 11).band;
      s_[i] += env.At(t, length) * v;
    });
  }

  void Add(const Mix& other, float gain) {
    for (std::size_t i = 0; i < s_.size() && i < other.s_.size(); ++i) s_[i] += gain * other.s_[i];
  }

  void Normalize(float peak) {
    float top = 0;
    for (float v : s_) top = std::max(top, std::abs(v));
    if (top > 0)
      for (float& v : s_) v *= peak / top;
  }

  // The clip, unnamed: MakeCueClip names it after its cue.
  std::shared_ptr<engine::AudioClip> Finish(float peak) {
    // The very ends are brought to zero so the clip can start and stop anywhere without a click.
    const std::size_t fade_in = kRate / 1000, fade_out = kRate * 8 / 1000;
    for (std::size_t i = 0; i < fade_in && i < s_.size(); ++i)
      s_[i] *= static_cast<float>(i) / fade_in;
    for (std::size_t i = 0; i < fade_out && i < s_.size(); ++i)
      s_[s_.size() - 1 - i] *= static_cast<float>(i) / fade_out;
    Normalize(peak);
    auto clip = std::make_shared<engine::AudioClip>();
    clip->sampleRate = kRate;
    clip->samples.reserve(s_.size());
    for (float v : s_)
      clip->samples.push_back(
          static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
    return clip;
  }

 private:
  template <class F>
  void ForSpan(float start, float length, F&& f) {
    const auto first = static_cast<std::size_t>(std::max(start, 0.0f) * kRate);
    const auto count = static_cast<std::size_t>(length * kRate);
    for (std::size_t j = 0; j < count && first + j < s_.size(); ++j)
      f(first + j, static_cast<float>(j) / kRate);
  }

  std::vector<float> s_;
};

// A soft tick, high and short, so that menus feel light.
std::shared_ptr<engine::AudioClip> Button() {
  Noise noise(0xB077u);
  Mix m(0.07f);
  m.Add(Note{.length = 0.06f, .hz = 2100, .hzEnd = 1700, .env = {0.0015f, 0.012f, 0.01f}},
        {{1, 1}, {2.4f, 0.3f, 0.5f}});
  m.Add(NoiseBurst{.length = 0.02f,
                   .amp = 0.5f,
                   .env = {0.0008f, 0.004f, 0.005f},
                   .hz = 3500,
                   .hzEnd = 2500,
                   .q = 1.5f},
        noise);
  return m.Finish(0.45f);
}

// A struck pin: a clean A5 with a brief metallic strike on top. The game raises its pitch for each
// hit in a row (up to nearly four times), so the body stays a near-pure tone.
std::shared_ptr<engine::AudioClip> Pick() {
  Noise noise(0x9111u);
  Mix m(0.2f);
  m.Add(Note{.length = 0.2f, .hz = 880, .env = {0.001f, 0.06f, 0.03f}},
        {{1, 1}, {2, 0.22f, 0.6f}, {2.76f, 0.08f, 0.4f}, {3, 0.35f, 0.07f}});
  m.Add(
      NoiseBurst{
          .length = 0.006f, .amp = 0.25f, .env = {0.0005f, 0.0015f, 0.003f}, .hz = 3000, .q = 1.5f},
      noise);
  return m.Finish(0.7f);
}

// A dull thud that falls away under a short buzz: something went wrong.
std::shared_ptr<engine::AudioClip> HeartLost() {
  Noise noise(0x4EA7u);
  Mix m(0.38f);
  m.Add(Note{.length = 0.3f, .hz = 140, .hzEnd = 50, .env = {0.003f, 0.08f, 0.04f}},
        {{1, 1}, {2, 0.25f, 0.6f}});
  m.Add(Note{.length = 0.36f,
             .hz = 75,
             .hzEnd = 65,
             .amp = 0.5f,
             .env = {0.006f, 0.12f, 0.05f},
             .vibrato = 0.04f,
             .vibratoHz = 18},
        {{1, 1}, {3, 0.33f}, {5, 0.2f}, {7, 0.14f}, {9, 0.1f}});
  m.Add(
      NoiseBurst{
          .length = 0.06f, .amp = 0.6f, .env = {0.001f, 0.02f, 0.02f}, .hz = 300, .lowpass = true},
      noise);
  return m.Finish(0.8f);
}

// Three soft bells rising through a major chord.
std::shared_ptr<engine::AudioClip> HeartGained() {
  Mix m(0.55f);
  const std::array<float, 3> hz{783.99f, 1046.5f, 1318.51f};
  for (std::size_t i = 0; i < hz.size(); ++i) {
    const float start = 0.075f * static_cast<float>(i);
    m.Add(Note{.start = start,
               .length = 0.55f - start,
               .hz = hz[i],
               .hzEnd = hz[i] * 1.012f,
               .amp = 0.7f + 0.1f * static_cast<float>(i),
               .env = {0.015f, 0.16f, 0.04f}},
          {{1, 1}, {2, 0.18f, 0.6f}, {3, 0.06f, 0.4f}});
  }
  return m.Finish(0.6f);
}

// C-E-G up to a ringing C major chord, with a glint on top.
std::shared_ptr<engine::AudioClip> Win() {
  Mix m(0.85f);
  const std::initializer_list<Partial> timbre = {
      {1, 1}, {2, 0.3f, 0.7f}, {3, 0.12f, 0.5f}, {4, 0.05f, 0.4f}};
  const std::array<float, 3> run{523.25f, 659.25f, 783.99f};
  for (std::size_t i = 0; i < run.size(); ++i)
    m.Add(Note{.start = 0.09f * static_cast<float>(i),
               .length = 0.26f,
               .hz = run[i],
               .amp = 0.8f,
               .env = {0.006f, 0.12f, 0.04f}},
          timbre);
  const float chord = 0.27f, hold = 0.58f;
  m.Add(Note{.start = chord,
             .length = hold,
             .hz = 1046.5f,
             .env = {0.006f, 0.28f, 0.12f},
             .vibrato = 0.004f,
             .vibratoHz = 6},
        timbre);
  m.Add(Note{.start = chord,
             .length = hold,
             .hz = 783.99f,
             .amp = 0.45f,
             .env = {0.006f, 0.3f, 0.12f}},
        timbre);
  m.Add(
      Note{
          .start = chord, .length = hold, .hz = 659.25f, .amp = 0.4f, .env = {0.006f, 0.3f, 0.12f}},
      timbre);
  m.Add(
      Note{.start = chord, .length = 0.3f, .hz = 2093, .amp = 0.15f, .env = {0.003f, 0.08f, 0.05f}},
      {{1, 1}});
  return m.Finish(0.8f);
}

// Four falling semitones, the last one held and wavering: the lock got away.
std::shared_ptr<engine::AudioClip> Lose() {
  Mix m(0.72f);
  const std::initializer_list<Partial> timbre = {
      {1, 1}, {2, 0.45f, 0.8f}, {3, 0.22f, 0.6f}, {4, 0.1f, 0.5f}, {5, 0.05f, 0.4f}};
  const std::array<float, 3> steps{392.0f, 369.99f, 349.23f};
  for (std::size_t i = 0; i < steps.size(); ++i)
    m.Add(Note{.start = 0.16f * static_cast<float>(i),
               .length = 0.15f,
               .hz = steps[i],
               .amp = 0.8f,
               .env = {0.02f, 0.4f, 0.03f}},
          timbre);
  m.Add(Note{.start = 0.48f,
             .length = 0.24f,
             .hz = 329.63f,
             .hzEnd = 311.13f,
             .amp = 0.85f,
             .env = {0.02f, 0, 0.1f},
             .vibrato = 0.012f,
             .vibratoHz = 7},
        timbre);
  return m.Finish(0.55f);
}

// Air rising through a band, then a small pop as the thing lands.
std::shared_ptr<engine::AudioClip> Spawn() {
  Noise noise(0x5BA3u);
  Mix m(0.26f);
  m.Add(
      NoiseBurst{
          .length = 0.24f, .env = {0.07f, 0.08f, 0.05f}, .hz = 500, .hzEnd = 4500, .q = 2.5f},
      noise);
  Mix pop(0.26f);
  pop.Add(Note{.start = 0.09f,
               .length = 0.07f,
               .hz = 380,
               .hzEnd = 1100,
               .env = {0.002f, 0.025f, 0.02f}},
          {{1, 1}, {2, 0.15f}});
  m.Normalize(0.6f);
  pop.Normalize(0.5f);
  m.Add(pop, 1.0f);
  return m.Finish(0.6f);
}

// B5 then a ringing E6: a coin.
std::shared_ptr<engine::AudioClip> Collect() {
  Mix m(0.4f);
  const std::initializer_list<Partial> timbre = {
      {1, 1}, {2, 0.08f}, {3, 0.22f, 0.5f}, {5, 0.07f, 0.3f}};
  m.Add(Note{.length = 0.075f, .hz = 987.77f, .amp = 0.75f, .env = {0.002f, 0.2f, 0.008f}}, timbre);
  m.Add(Note{.start = 0.07f, .length = 0.33f, .hz = 1318.51f, .env = {0.002f, 0.11f, 0.05f}},
        timbre);
  return m.Finish(0.55f);
}

// The lid creaks up, then the treasure glints.
std::shared_ptr<engine::AudioClip> Open() {
  Noise noise(0x0BE4u);
  constexpr float kLength = 0.55f;
  Mix m(kLength);
  Mix creak(kLength);
  creak.AddCreak(0, 0.34f, 38, 62, noise);
  creak.Normalize(0.9f);
  m.Add(creak, 1.0f);
  Mix sparkle(kLength);
  const std::array<float, 5> scale{2093.0f, 2349.32f, 2637.02f, 3135.96f, 3520.0f};
  for (int i = 0; i < 6; ++i) {
    const float start = 0.2f + 0.048f * static_cast<float>(i) + noise.Range(-0.01f, 0.01f);
    const auto pick = static_cast<std::size_t>(noise.Range(0, 4.999f));
    sparkle.Add(Note{.start = start,
                     .length = std::min(0.16f, kLength - start),
                     .hz = scale[pick],
                     .amp = noise.Range(0.3f, 0.45f),
                     .env = {0.002f, 0.035f, 0.02f}},
                {{1, 1}, {2, 0.12f, 0.5f}});
  }
  sparkle.Normalize(0.35f);
  m.Add(sparkle, 1.0f);
  return m.Finish(0.7f);
}

}  // namespace

std::shared_ptr<const engine::AudioClip> MakeCueClip(std::string_view cue) {
  // The builder of each cue, in the order of kCueNames.
  using Builder = std::shared_ptr<engine::AudioClip> (*)();
  static constexpr std::array<Builder, kCueNames.size()> kBuilders{
      Button, Pick, HeartLost, HeartGained, Win, Lose, Spawn, Collect, Open};
  for (std::size_t i = 0; i < kCueNames.size(); ++i) {
    if (kCueNames[i] != cue) continue;
    auto clip = kBuilders[i]();
    clip->name.assign(cue.data(), cue.size());
    return clip;
  }
  return nullptr;
}

std::vector<std::string_view> CueNames() {
  return {kCueNames.begin(), kCueNames.end()};
}
