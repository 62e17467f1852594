// The game's sound clips, synthesised from oscillators and filtered noise.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/random.h"
#include "scenes/assets.h"

namespace scenes::assets {

namespace {

constexpr int kRate = 48000;

struct Synth {
  std::vector<float> s;
  explicit Synth(float seconds) : s(size_t(seconds * kRate), 0.f) {}
  float t(size_t i) const { return float(i) / kRate; }
  // A partial with its own pitch curve and envelope, added in.
  void tone(float start, float len, const std::function<float(float)>& freq, const std::function<float(float)>& env,
            float amp, const std::function<float(float)>& wave = [](float ph) { return std::sin(ph); }) {
    double ph = 0.0;
    size_t i0 = size_t(start * kRate), n = size_t(len * kRate);
    for (size_t k = 0; k < n && i0 + k < s.size(); ++k) {
      float tt = float(k) / kRate;
      ph += 2.0 * kPi * freq(tt) / kRate;
      s[i0 + k] += amp * env(tt) * wave(float(ph));
    }
  }
  // Band-passed noise with a moving centre (state-variable filter).
  void noise(float start, float len, const std::function<float(float)>& cutoff, float q, const std::function<float(float)>& env,
             float amp, uint32_t seed, bool lowpass = false) {
    fl::Random rng(seed);
    float low = 0.f, band = 0.f;
    size_t i0 = size_t(start * kRate), n = size_t(len * kRate);
    for (size_t k = 0; k < n && i0 + k < s.size(); ++k) {
      float tt = float(k) / kRate;
      // The filter turns unstable as its cutoff nears a quarter of the rate: keep well below.
      float f = 2.f * std::sin(kPi * std::min(cutoff(tt), 0.16f * kRate) / kRate);
      float x = rng.value() * 2.f - 1.f;
      low += f * band;
      float high = x - low - q * band;
      band += f * high;
      s[i0 + k] += amp * env(tt) * (lowpass ? low : band);
    }
  }
  // Peak to `level`, with a short fade at both ends so no clip starts or stops with a click.
  std::vector<float> finish(float level) {
    float peak = 1e-6f;
    for (float x : s) peak = std::max(peak, std::abs(x));
    const size_t fade = kRate / 400;
    for (size_t i = 0; i < s.size(); ++i) {
      float g = level / peak;
      if (i < fade) g *= float(i) / fade;
      if (i + fade > s.size()) g *= float(s.size() - i) / fade;
      s[i] *= g;
    }
    return s;
  }
};

auto decay(float tau) {
  return [tau](float t) { return std::exp(-t / tau); };
}
auto attackDecay(float a, float tau) {
  return [a, tau](float t) { return t < a ? t / a : std::exp(-(t - a) / tau); };
}
auto glide(float f0, float f1, float len) {
  return [f0, f1, len](float t) { return f0 * std::pow(f1 / f0, std::min(t / len, 1.f)); };
}
float bell(float ph) { return std::sin(ph) + 0.35f * std::sin(ph * 2.76f) + 0.12f * std::sin(ph * 5.4f); }
float warm(float ph) { return std::sin(ph) + 0.11f * std::sin(3.f * ph) + 0.05f * std::sin(5.f * ph); }
float buzz(float ph) { return std::tanh(3.f * std::sin(ph)); }

std::vector<float> synthesise(const std::string& name) {
  if (name == "swish") {  // the throw: air torn by a fast hand
    Synth s(0.24f);
    s.noise(0.f, 0.24f, glide(4200.f, 650.f, 0.22f), 0.9f, attackDecay(0.02f, 0.07f), 1.f, 11);
    s.noise(0.f, 0.2f, glide(1800.f, 400.f, 0.2f), 1.4f, attackDecay(0.03f, 0.06f), 0.5f, 12);
    return s.finish(0.55f);
  }
  if (name == "break") {  // a thump, a crunch and a few bright chips
    Synth s(0.5f);
    s.tone(0.f, 0.3f, glide(150.f, 48.f, 0.14f), decay(0.09f), 0.9f);
    s.noise(0.f, 0.35f, glide(3200.f, 500.f, 0.25f), 0.7f, decay(0.07f), 0.8f, 21, true);
    const float chip[4] = {2150.f, 3320.f, 4710.f, 2790.f}, at[4] = {0.f, 0.025f, 0.05f, 0.08f};
    // plain sines: a bell's upper partials would pass the Nyquist limit and alias
    for (int k = 0; k < 4; ++k) s.tone(at[k], 0.2f, [f = chip[k]](float) { return f; }, decay(0.035f), 0.14f);
    return s.finish(0.8f);
  }
  if (name == "bonus") {  // a rising four-note bell arpeggio
    Synth s(0.75f);
    const float notes[4] = {1046.5f, 1318.5f, 1568.f, 2093.f};
    for (int k = 0; k < 4; ++k)
      s.tone(0.065f * k, 0.75f - 0.065f * k, [f = notes[k]](float) { return f; }, attackDecay(0.004f, 0.16f), 0.3f, bell);
    return s.finish(0.6f);
  }
  if (name == "lifes") {  // a warm major chord swelling in, with a sparkle on top
    Synth s(0.85f);
    const float chord[3] = {440.f, 554.4f, 659.3f};
    for (int k = 0; k < 3; ++k)
      s.tone(0.03f * k, 0.8f, [f = chord[k]](float t) { return f * (1.f + 0.004f * std::sin(2.f * kPi * 5.5f * t)); },
             attackDecay(0.06f, 0.28f), 0.3f, warm);
    s.tone(0.1f, 0.6f, glide(1760.f, 3520.f, 0.4f), attackDecay(0.02f, 0.15f), 0.07f, bell);
    return s.finish(0.6f);
  }
  if (name == "damage") {  // a falling buzz that shudders
    Synth s(0.5f);
    s.tone(0.f, 0.5f, glide(190.f, 62.f, 0.4f),
           [](float t) { return std::exp(-t / 0.16f) * (0.7f + 0.3f * std::sin(2.f * kPi * 28.f * t)); }, 0.7f, buzz);
    s.noise(0.f, 0.15f, glide(1500.f, 300.f, 0.15f), 0.8f, decay(0.04f), 0.4f, 31, true);
    return s.finish(0.7f);
  }
  if (name == "mult") {  // power-up: a bright sweep that lands on a chime
    Synth s(0.6f);
    s.tone(0.f, 0.34f, [](float t) { return 320.f * std::pow(4.f, t / 0.32f) * (1.f + 0.02f * std::sin(2.f * kPi * 14.f * t)); },
           attackDecay(0.02f, 0.5f), 0.35f, [](float ph) { return std::sin(ph) + 0.4f * std::sin(2.f * ph) + 0.2f * std::sin(3.f * ph); });
    s.tone(0.3f, 0.3f, [](float) { return 1568.f; }, attackDecay(0.003f, 0.1f), 0.35f, bell);
    s.tone(0.3f, 0.3f, [](float) { return 2349.f; }, attackDecay(0.003f, 0.08f), 0.18f, bell);
    return s.finish(0.6f);
  }
  if (name == "tap") {  // a soft wooden pop for buttons
    Synth s(0.09f);
    s.tone(0.f, 0.09f, glide(1300.f, 620.f, 0.03f), decay(0.018f), 1.f);
    s.noise(0.f, 0.01f, [](float) { return 6000.f; }, 1.f, decay(0.002f), 0.3f, 41);
    return s.finish(0.5f);
  }
  if (name == "whoosh") {  // the menu's scene change: a wide sweep up and back down
    Synth s(0.8f);
    auto hump = [](float t) { return std::pow(std::sin(kPi * std::min(t / 0.8f, 1.f)), 1.5f); };
    s.noise(0.f, 0.8f, [](float t) { return 300.f + 2400.f * std::sin(kPi * std::min(t / 0.8f, 1.f)); }, 0.6f, hump, 1.f, 51);
    s.noise(0.f, 0.8f, [](float t) { return 180.f + 600.f * std::sin(kPi * std::min(t / 0.8f, 1.f)); }, 1.0f, hump, 0.6f, 52);
    return s.finish(0.5f);
  }
  return {};
}
}  // namespace

std::vector<std::string> clipNames() { return {"swish", "break", "bonus", "lifes", "damage", "mult", "tap", "whoosh"}; }

fl::ClipRef clip(const std::string& name) {
  static std::map<std::string, fl::ClipRef> clips;
  auto& c = clips[name];
  if (!c) {
    auto a = std::make_shared<fl::AudioClip>();
    a->name = name;
    a->sampleRate = kRate;
    a->samples = synthesise(name);
    if (a->samples.empty()) a->samples.assign(kRate / 100, 0.f);  // unknown: a short silence
    c = a;
  }
  return c;
}

}  // namespace scenes::assets
