// The Web Audio side lives in EM_JS blocks; the context is made at once but runs only after a gesture.
#include "backend/web/web_audio.h"

#include <emscripten/emscripten.h>

#include <algorithm>

// clang-format off
EM_JS(void, fl_audio_init, (), {
  var AC = window.AudioContext || window.webkitAudioContext;
  Module.flAudio = { ctx: null, gain: null, buffers: [], paused: false, volume: 1 };
  if (!AC) return;
  try {
    var a = Module.flAudio;
    a.ctx = new AC();
    a.gain = a.ctx.createGain();
    a.gain.connect(a.ctx.destination);
  } catch (e) {
    Module.flAudio.ctx = null;
  }
});

EM_JS(void, fl_audio_unlock, (), {
  var a = Module.flAudio;
  if (a && a.ctx && !a.paused && a.ctx.state === "suspended") a.ctx.resume();
});

EM_JS(int, fl_audio_upload, (const float* samples, int count, int rate), {
  var a = Module.flAudio;
  if (!a || !a.ctx || count <= 0) return -1;
  var buf;
  try {
    buf = a.ctx.createBuffer(1, count, rate);
  } catch (e) {
    return -1;
  }
  buf.getChannelData(0).set(HEAPF32.subarray(samples >> 2, (samples >> 2) + count));
  a.buffers.push(buf);
  return a.buffers.length - 1;
});

EM_JS(void, fl_audio_play, (int id, float volume), {
  var a = Module.flAudio;
  if (!a || !a.ctx || a.paused || a.ctx.state !== "running" || !a.buffers[id]) return;
  var src = a.ctx.createBufferSource();
  src.buffer = a.buffers[id];
  var g = a.ctx.createGain();
  g.gain.value = volume;
  src.connect(g);
  g.connect(a.gain);
  src.start();
  Module.flAudio.played = (Module.flAudio.played || 0) + 1;
});

EM_JS(void, fl_audio_master, (float v), {
  var a = Module.flAudio;
  if (!a) return;
  a.volume = v;
  if (a.gain) a.gain.gain.value = v;
});

EM_JS(void, fl_audio_pause, (int paused), {
  var a = Module.flAudio;
  if (!a) return;
  a.paused = !!paused;
  if (!a.ctx) return;
  // Suspending stops what is playing too; resume is allowed again because the page was used before.
  if (paused) a.ctx.suspend(); else if (a.ctx.state === "suspended") a.ctx.resume();
});
// clang-format on

namespace fistlane::web {

WebAudio::WebAudio() { fl_audio_init(); }

void WebAudio::unlock() { fl_audio_unlock(); }

void WebAudio::play(const fl::ClipRef& clip, float volume) {
  if (!clip || clip->samples.empty() || paused_) return;
  Uploaded& u = buffers_[clip.get()];
  if (u.id < 0 || u.clip.expired()) {
    u.id = fl_audio_upload(clip->samples.data(), static_cast<int>(clip->samples.size()), clip->sampleRate);
    u.clip = clip;
    if (u.id < 0) return;  // no audio on this page: silence, like the native build without a device
  }
  const int id = u.id;
  fl_audio_play(id, std::clamp(volume, 0.f, 1.f));
}

void WebAudio::setMasterVolume(float v) {
  master_ = std::clamp(v, 0.f, 1.f);
  fl_audio_master(master_);
}

void WebAudio::setPaused(bool paused) {
  paused_ = paused;
  fl_audio_pause(paused ? 1 : 0);
}

}  // namespace fistlane::web
