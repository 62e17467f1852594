// One-shot clips through the engine's sound device.
#include "platform/audio.h"

#include "platform/engine.h"

namespace fl {

void AudioSource::playOneShot(const ClipRef& clip) {
  // A missing clip is a fault of the scene data: nothing to play, nothing to report per call.
  if (!clip) return;
  Object* o = objectOrNull();
  if (!o) return;
  o->engine().audio().play(clip, volume);
}

}  // namespace fl

namespace fl {

void NullAudio::play(const ClipRef& clip, float) {
  std::string name = clip ? clip->name : "";
  ++counts_[name];
  played.push_back(std::move(name));
}

int NullAudio::count(const std::string& clip) const {
  auto it = counts_.find(clip);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace fl
