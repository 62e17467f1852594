// One-shot clips through an audio source, and the master volume.
#pragma once

#include <map>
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
  virtual void beginFrame() {}                 // the engine starts a frame (before any game code)
};

// Plays nothing. It keeps the names of the current frame's clips and a count per clip name, never
// the whole run's list: a long headless run would hold every sound it ever asked for.
class NullAudio : public AudioOut {
 public:
  void play(const ClipRef& clip, float volume) override;
  void setMasterVolume(float v) override { volume_ = v; }
  float masterVolume() const override { return volume_; }
  void setPaused(bool p) override { paused = p; }
  void beginFrame() override { played.clear(); }
  int count(const std::string& clip) const;  // times played since the device was made
  std::vector<std::string> played;           // clip names of the current frame, in order
  bool paused = false;

 private:
  float volume_ = 1.f;
  std::map<std::string, int> counts_;
};

class AudioSource final : public ComponentOf<AudioSource> {
 public:
  float volume = 1.f;
  void playOneShot(const ClipRef& clip);  // through the engine's AudioOut
};

}  // namespace fl
