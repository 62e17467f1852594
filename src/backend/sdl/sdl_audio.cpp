// Mixing one-shot clips: resampled per voice, summed, master volume, then a soft limiter so that
// several breaks at once get louder without clipping harshly.
#include "backend/sdl/sdl_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace fistlane::sdl {

void Mixer::play(const fl::ClipRef& clip, float volume) {
  if (!clip || clip->samples.empty() || volume <= 0.f) return;
  if (voices_.size() >= kMaxVoices) voices_.erase(voices_.begin());  // the oldest gives way
  Voice v;
  v.clip = clip;
  v.step = double(clip->sampleRate > 0 ? clip->sampleRate : rate_) / double(rate_);
  v.gain = volume;
  voices_.push_back(std::move(v));
}

void Mixer::mix(float* out, int frames) {
  for (int i = 0; i < frames * 2; ++i) out[i] = 0.f;
  for (Voice& v : voices_) {
    const auto& s = v.clip->samples;
    const double n = double(s.size());
    for (int i = 0; i < frames && v.pos < n; ++i) {
      size_t k = size_t(v.pos);
      float frac = float(v.pos - double(k));
      float a = s[k], b = k + 1 < s.size() ? s[k + 1] : 0.f;
      float x = (a + (b - a) * frac) * v.gain;
      out[2 * i] += x;
      out[2 * i + 1] += x;
      v.pos += v.step;
    }
  }
  for (size_t i = 0; i < voices_.size();) {
    if (voices_[i].pos >= double(voices_[i].clip->samples.size()))
      voices_.erase(voices_.begin() + long(i));
    else
      ++i;
  }
  for (int i = 0; i < frames * 2; ++i) {
    float x = out[i] * master_;
    out[i] = std::fabs(x) < 0.5f ? x : std::tanh(x);  // quiet sound passes untouched
  }
}

namespace {
// The sound libraries under SDL print their own lines while they look for a device; the game says in
// one warning of its own when none opens.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};
}  // namespace

std::shared_ptr<SdlAudio> SdlAudio::open(std::string& error) {
  QuietStderr quiet;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("audio: ") + SDL_GetError();
    return nullptr;
  }
  std::shared_ptr<SdlAudio> a(new SdlAudio());
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;  // ~11 ms: a punch is heard with the hit
  want.callback = &SdlAudio::callback;
  want.userdata = a.get();
  a->dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!a->dev_) {
    error = std::string("audio: ") + SDL_GetError();
    return nullptr;
  }
  a->mixer_ = Mixer(have.freq);
  SDL_PauseAudioDevice(a->dev_, 0);
  return a;
}

SdlAudio::~SdlAudio() { close(); }

void SdlAudio::close() {
  if (dev_) SDL_CloseAudioDevice(dev_);
  dev_ = 0;
}

void SdlAudio::callback(void* self, Uint8* stream, int len) {
  auto* a = static_cast<SdlAudio*>(self);
  a->mixer_.mix(reinterpret_cast<float*>(stream), len / int(2 * sizeof(float)));
}

void SdlAudio::play(const fl::ClipRef& clip, float volume) {
  if (!dev_ || paused_) return;  // a paused game makes no sound, not even one queued for later
  SDL_LockAudioDevice(dev_);
  mixer_.play(clip, volume);
  SDL_UnlockAudioDevice(dev_);
}

void SdlAudio::setMasterVolume(float v) {
  if (dev_) SDL_LockAudioDevice(dev_);
  mixer_.setMasterVolume(v);
  if (dev_) SDL_UnlockAudioDevice(dev_);
}

float SdlAudio::masterVolume() const { return mixer_.masterVolume(); }

void SdlAudio::setPaused(bool p) {
  paused_ = p;
  if (!dev_) return;
  SDL_LockAudioDevice(dev_);
  if (p) mixer_.clear();  // what was sounding stops at once
  SDL_UnlockAudioDevice(dev_);
  SDL_PauseAudioDevice(dev_, p ? 1 : 0);
}

}  // namespace fistlane::sdl
