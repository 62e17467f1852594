// The per-frame trace: one JSON object per line with the public state of every behaviour.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace fistlane {

class LocalAds;
class AudioTap;
class ServiceLog;

// Floats in the trace: at most six decimals, no exponent, no "-0" (the same bytes on every run and
// build); non-finite values are null.
std::string traceNumber(double v);

// One line per frame; docs/trace.md lists every part and field. Takes this frame's log lines.
// The parts of a trace line, in the order they are written; --trace-fields picks some of them.
inline constexpr const char* kTraceParts[] = {"frame", "time", "scene", "objects", "copies", "log",
                                             "ads", "world", "audio", "services", "loads"};
// The parts every trace had before the full scene was written (old readers want exactly these).
inline constexpr const char* kClassicTraceFields = "frame,time,scene,objects,copies,log,ads";

struct TraceSelection {
  bool all = true;
  std::vector<std::string> parts;  // when not all
  bool has(const char* part) const;
};
// "" (all) or a comma-separated list of names of kTraceParts; false with the reason otherwise.
bool parseTraceFields(const std::string& text, TraceSelection& out, std::string& error);

// What the trace remembers from line to line: the numbers it gave to textures and the scene it saw.
struct TraceMemory {
  std::vector<std::pair<std::weak_ptr<const fl::Texture>, int>> textures;  // id by texture, first seen first
  int nextTexture = 1;
  std::vector<std::weak_ptr<fl::Object>> sceneMarks;  // the scene's own top objects; all gone: a new scene
  std::string sceneName;
  bool sceneSeen = false;
};

struct TraceParts {
  const LocalAds* ads = nullptr;                          // the house adverts' own state ("ads")
  const std::vector<std::string>* serviceCalls = nullptr; // the frame's service calls ("services")
  ServiceLog* serviceLog = nullptr;                       // muted while the trace reads the game
  const AudioTap* audio = nullptr;                        // the frame's one-shots ("audio")
  TraceMemory* memory = nullptr;                          // texture ids and scene loads ("world", "loads")
  TraceSelection fields;
  // A replay plays in a data directory of its own: its log lines name the recording's instead, so
  // that the two traces are the same bytes.
  std::string pathFrom, pathTo;
};
std::string traceLine(fl::Engine& engine, uint64_t frame, const TraceParts& parts = {});

}  // namespace fistlane
