// Web Audio for the clips: one AudioBuffer per clip, played through a master gain.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/audio.h"

namespace fistlane::web {

class WebAudio : public fl::AudioOut {
 public:
  WebAudio();
  void play(const fl::ClipRef& clip, float volume) override;
  void setMasterVolume(float v) override;
  float masterVolume() const override { return master_; }
  void setPaused(bool paused) override;
  // Call inside a touch or click handler: browsers start an AudioContext only from a user gesture.
  static void unlock();

 private:
  struct Uploaded {
    std::weak_ptr<const fl::AudioClip> clip;  // a new clip at a freed address is uploaded anew
    int id = -1;                              // buffer id on the page
  };
  std::unordered_map<const fl::AudioClip*, Uploaded> buffers_;
  float master_ = 1.f;
  bool paused_ = false;
};

}  // namespace fistlane::web
