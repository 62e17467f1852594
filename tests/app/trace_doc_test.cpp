// docs/trace.md lists every path the trace writes: a run through the menu, the photo box, the
// tutorial, a game and its adverts writes none that it does not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "../platform/helpers.h"
#include "exec.h"

namespace {

using nlohmann::json;

struct Documented {
  std::set<std::string> paths;
  std::set<std::string> behaviours;
};

// The first backticked text of each table row, and the backticked names under "## Behaviours".
Documented readDoc() {
  Documented d;
  std::istringstream in(apptest::readFile(std::string(FISTLANE_SOURCE_DIR) + "/docs/trace.md"));
  std::string line;
  bool behaviours = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) behaviours = line == "## Behaviours";
    if (line.rfind("| `", 0) == 0) {
      const std::size_t end = line.find('`', 3);
      if (end != std::string::npos) d.paths.insert(line.substr(3, end - 3));
    }
    if (behaviours)
      for (std::size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
        const std::size_t end = line.find('`', at + 1);
        if (end == std::string::npos) break;
        d.behaviours.insert(line.substr(at + 1, end - at - 1));
        at = end;
      }
  }
  return d;
}

// The documented form of every path in one line: names of objects, behaviours, fields and material
// properties become their placeholders; arrays of values are leaves, arrays of objects "[]".
class Paths {
 public:
  explicit Paths(const Documented& doc) : doc_(doc) {}
  std::set<std::string> seen;

  void line(const json& j) {
    for (const auto& [k, v] : j.items()) {
      seen.insert(k);
      if (k == "objects") {
        for (const auto& [name, o] : v.items()) object("objects.<object>", o);
      } else if (k == "copies") {
        for (const auto& o : v) object("copies[]", o);
      } else if (k == "services") {
        for (const auto& call : v) keys("services[]", call);
      } else if (k == "audio") {
        for (const auto& [a, x] : v.items()) {
          if (a != "oneShots") seen.insert("audio." + a);
          else for (const auto& shot : x) keys("audio.oneShots[]", shot);
        }
      } else if (k == "world") {
        for (const auto& o : v) nested("world[]", o);
      } else if (k == "ads") {
        for (const auto& [a, x] : v.items()) seen.insert("ads." + a);
      }
    }
  }

 private:
  void keys(const std::string& at, const json& o) {
    seen.insert(at);
    for (const auto& [k, v] : o.items()) seen.insert(at + "." + k);
  }
  void object(const std::string& at, const json& o) {
    seen.insert(at);
    for (const auto& [k, v] : o.items()) {
      if (!v.is_object()) {
        seen.insert(at + "." + k);
        continue;
      }
      const std::string type = k.substr(0, k.find('#'));
      const std::string b = doc_.behaviours.count(type) ? "<Behaviour>" : "<undocumented behaviour " + type + ">";
      if (!v.empty()) seen.insert(at + "." + b + ".<field>");
    }
  }
  void nested(const std::string& at, const json& o) {
    seen.insert(at);
    for (const auto& [k, v] : o.items()) {
      seen.insert(at + "." + k);
      if (v.is_object()) nestedObject(at + "." + k, v);
    }
  }
  void nestedObject(const std::string& at, const json& o) {
    for (const auto& [k, v] : o.items()) {
      const std::string p = at + "." + k;
      seen.insert(p);
      if (k == "floats") {
        if (!v.empty()) seen.insert(p + ".<name>");
      } else if (v.is_object()) {
        nestedObject(p, v);
      }
    }
  }
  const Documented& doc_;
};

TEST(TraceDoc, EveryPathTheTraceWritesIsDocumented) {
  const Documented doc = readDoc();
  ASSERT_GT(doc.paths.size(), 50u) << "docs/trace.md lost its table";
  ASSERT_TRUE(doc.behaviours.count("MovingChar"));
  fltest::TempDir d;
  const std::string source = FISTLANE_SOURCE_DIR;
  const auto trace = d.path / "trace.jsonl";
  // The photo box and a picked picture, then the tutorial, a game played by the bot, game over, the
  // adverts of the continue and the retry.
  const apptest::Result r = apptest::exec(
      "--headless --no-draw --size 540x960 --gallery " + source + "/tests/app/data --input " + source +
          "/tests/menu/data/photo_session.jsonl --autoplay-from 200 --autoplay-skill 0.5 --seed 5 --frames 4000 "
          "--data-dir " + (d.path / "data").string() + " --trace " + trace.string(),
      apptest::quiet());
  ASSERT_EQ(r.code, 0) << r.output;
  Paths p(doc);
  std::istringstream in(apptest::readFile(trace));
  std::string line;
  std::size_t lines = 0;
  while (std::getline(in, line)) {
    p.line(json::parse(line));
    ++lines;
  }
  ASSERT_EQ(lines, 4000u);
  for (const std::string& path : p.seen) EXPECT_TRUE(doc.paths.count(path)) << "docs/trace.md does not list " << path;
  // And the run met the parts that only some frames have: what the table promises is really there.
  for (const char* must : {"services[].answer", "audio.oneShots[].clip", "world[].renderer.floats.<name>",
                           "world[].image.texture.id", "world[].particles.plays", "copies[]", "ads.showing"})
    EXPECT_TRUE(p.seen.count(must)) << "the run never wrote " << must;
}

}  // namespace
