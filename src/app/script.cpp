// Reads a replay file strictly: one event object per line, nothing unknown, nothing missing.
#include "app/script.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/files.h"

namespace fistlane {

// Turns JSON Lines into pointer events ordered by frame. readInputScript loads the file within a
// size limit and hands its text to parseInputScript, which appends an event only once its whole
// line has passed. The first bad line ends the parse with its number in `error`; `out` then still
// holds the earlier events, unsorted, so it is usable only after true. Empty text succeeds with no
// events.
bool parseInputScript(const std::string& text, std::vector<ScriptedEvent>& out, std::string& error) {
  out.clear();
  std::size_t pos = 0, lineNo = 0;
  while (pos < text.size()) {
    ++lineNo;
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    // Blank lines are skipped after being counted, so the numbers in errors match the file.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    auto bad = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    // With exceptions switched off, bad JSON comes back as a discarded value.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) return bad("not valid JSON");
    if (!j.is_object()) return bad("not a JSON object");
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "frame" && it.key() != "pointer" && it.key() != "x" && it.key() != "y")
        return bad("unknown key \"" + it.key() + "\"");
    // The type is tested before the value is read, as get throws on a wrong type. 1.0 is refused,
    // being a float in JSON.
    if (!j.contains("frame") || !j["frame"].is_number_integer() || j["frame"].get<int64_t>() < 0)
      return bad("\"frame\" must be a whole number from 0");
    if (!j.contains("pointer") || !j["pointer"].is_string()) return bad("\"pointer\" must be \"down\", \"up\" or \"move\"");
    const std::string kind = j["pointer"].get<std::string>();
    ScriptedEvent e;
    if (kind == "down")
      e.event.kind = fl::PointerEvent::Kind::Down;
    else if (kind == "up")
      e.event.kind = fl::PointerEvent::Kind::Up;
    else if (kind == "move")
      e.event.kind = fl::PointerEvent::Kind::Move;
    else
      return bad("\"pointer\" must be \"down\", \"up\" or \"move\", not \"" + kind + "\"");
    for (const char* k : {"x", "y"}) {
      if (!j.contains(k) || !j[k].is_number()) return bad(std::string("\"") + k + "\" must be a number");
      const double v = j[k].get<double>();
      if (!std::isfinite(v) || std::fabs(v) > 1e7) return bad(std::string("\"") + k + "\" is out of range");
    }
    e.frame = j["frame"].get<uint64_t>();
    e.event.position = {static_cast<float>(j["x"].get<double>()), static_cast<float>(j["y"].get<double>())};
    out.push_back(e);
  }
  // Stable, so events of the same frame keep their order in the file: a down followed by an up in
  // frame 5 stays that way.
  std::stable_sort(out.begin(), out.end(), [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
  return true;
}

bool readInputScript(const std::string& path, std::vector<ScriptedEvent>& out, std::string& error) {
  auto bytes = fl::readFile(path, kMaxInputScriptBytes, error);
  if (!bytes) {
    // The caller names the file itself.
    if (const std::string prefix = path + ": "; error.rfind(prefix, 0) == 0) error.erase(0, prefix.size());
    return false;
  }
  return parseInputScript(std::string(bytes->begin(), bytes->end()), out, error);
}

}  // namespace fistlane
