// Scripted pointer input for replays: JSON Lines {"frame": F, "pointer": "down"|"up"|"move", "x": X, "y": Y}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input.h"

namespace fistlane {

struct ScriptedEvent {
  uint64_t frame = 0;  // pushed just before this frame (0 = the first) runs
  fl::PointerEvent event;
};

// Parses the whole text; false with "line N: reason" on the first malformed line. Blank lines are
// allowed. Events keep their file order within a frame.
bool parseInputScript(const std::string& text, std::vector<ScriptedEvent>& out, std::string& error);

// A replay file is read whole, so it is bounded: a million events take about 60 MB.
inline constexpr std::uintmax_t kMaxInputScriptBytes = std::uintmax_t(64) << 20;

// Reads (only a regular file, see fl::openOutsideFile) and parses a replay file. false with the
// reason, without the path, in `error`: "a folder, not a file", "line 3: not valid JSON".
bool readInputScript(const std::string& path, std::vector<ScriptedEvent>& out, std::string& error);

}  // namespace fistlane
