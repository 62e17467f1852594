// The sound device as the trace sees it: forwards everything, keeps the names of this frame's one-shots.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"

namespace fistlane {

class AudioTap : public fl::AudioOut {
 public:
  // Takes the engine's sound device and puts itself in its place.
  static AudioTap& install(fl::Engine& engine) {
    auto owned = std::make_unique<AudioTap>();
    AudioTap& tap = *owned;
    tap.inner_ = engine.exchangeAudio(std::move(owned));
    return tap;
  }
  void play(const fl::ClipRef& clip, float volume) override {
    played_.push_back({clip ? clip->name : "", volume});
    inner_->play(clip, volume);
  }
  void setMasterVolume(float v) override { inner_->setMasterVolume(v); }
  float masterVolume() const override { return inner_->masterVolume(); }
  void setPaused(bool paused) override { inner_->setPaused(paused); }

  struct Shot {
    std::string clip;
    float volume;
  };
  // What played since the last take.
  std::vector<Shot> take() { return std::exchange(played_, {}); }
  const std::vector<Shot>& played() const { return played_; }
  void clear() { played_.clear(); }

 private:
  std::unique_ptr<fl::AudioOut> inner_;
  std::vector<Shot> played_;
};

}  // namespace fistlane
