// One-shot clips through an audio source, and the master volume.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene.h"

namespace fl {

struct AudioClip {
  std::string name;
  int sampleRate = 48000;
  std::vector<float> samples;  // mono, -1..1
};
using ClipRef = std::shared_ptr<const AudioClip>;

// The sound device. A backend plays mixed clips; the null one only records.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual void play(const ClipRef& clip, float volume) = 0;
  virtual void setMasterVolume(float v) = 0;  // 0..1
  virtual float masterVolume() const = 0;
  virtual void setPaused(bool paused) = 0;     // focus loss silences everything
};

class NullAudio : public AudioOut {
 public:
  void play(const ClipRef& clip, float volume) override { played.push_back(clip ? clip->name : ""); }
  void setMasterVolume(float v) override { volume_ = v; }
  float masterVolume() const override { return volume_; }
  void setPaused(bool p) override { paused = p; }
  std::vector<std::string> played;  // clip names, in order
  bool paused = false;

 private:
  float volume_ = 1.f;
};

class AudioSource : public ComponentOf<AudioSource> {
 public:
  float volume = 1.f;
  void playOneShot(const ClipRef& clip);  // through the engine's AudioOut
};

}  // namespace fl
