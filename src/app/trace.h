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
};
// How the trace names the engine's data directory wherever a log line names it: a replay plays in a
// folder of its own, and the journal does not say where the recording's was (it names no folder of
// the player's machine), so every trace writes this instead of the path.
inline constexpr const char* kTraceDataDir = "<data>";
// `text` with every whole mention of the path `dir` (at the start or after a character that cannot be
// part of a path, followed by '/', the end or such a character) written as kTraceDataDir.
std::string hideDataDir(std::string text, const std::string& dir);
std::string traceLine(fl::Engine& engine, uint64_t frame, const TraceParts& parts = {});

}  // namespace fistlane
