// The sound device: one-shot clips mixed in SDL's audio callback, under a master volume.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace fistlane::sdl {

// Mixing without a device, so that it can be tested sample by sample.
class Mixer {
 public:
  explicit Mixer(int sampleRate) : rate_(sampleRate) {}
  void play(const fl::ClipRef& clip, float volume);
  // Adds the live voices into `out` (interleaved stereo, `frames` frames) after clearing it.
  void mix(float* out, int frames);
  void setMasterVolume(float v) { master_ = v < 0.f ? 0.f : v > 1.f ? 1.f : v; }
  float masterVolume() const { return master_; }
  void clear() { voices_.clear(); }
  std::size_t voices() const { return voices_.size(); }
  int sampleRate() const { return rate_; }
  static constexpr std::size_t kMaxVoices = 24;  // a burst of breaks must not pile up unbounded

 private:
  struct Voice {
    fl::ClipRef clip;
    double pos = 0.0, step = 1.0;
    float gain = 1.f;
  };
  int rate_;
  float master_ = 1.f;
  std::vector<Voice> voices_;
};

class SdlAudio : public fl::AudioOut {
 public:
  // Opens the default device; null with the reason when there is none (headless without a driver).
  static std::shared_ptr<SdlAudio> open(std::string& error);
  ~SdlAudio() override;
  void play(const fl::ClipRef& clip, float volume) override;
  void setMasterVolume(float v) override;
  float masterVolume() const override;
  void setPaused(bool paused) override;
  void close();  // the device goes away; later calls are silent
  bool paused() const { return paused_; }

 private:
  SdlAudio() : mixer_(48000) {}
  static void callback(void* self, Uint8* stream, int len);
  SDL_AudioDeviceID dev_ = 0;
  Mixer mixer_;
  bool paused_ = false;
};

}  // namespace fistlane::sdl
