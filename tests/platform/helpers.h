// Shared pieces of the engine tests: a quiet engine on a temporary data directory, a recording behaviour.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace fltest {

// A fresh directory under the system's temporary directory, removed with the value.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "fistlane-test-XXXXXX").string();
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back('\0');
    path = mkdtemp(buf.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
};

inline fl::EngineDesc quietDesc(const std::filesystem::path& dir, uint32_t seed = 1) {
  fl::EngineDesc d;
  d.seed = seed;
  d.dataDir = dir;
  d.echoLog = false;
  return d;
}

// An engine with its own data directory, quiet log.
struct TestEngine {
  TempDir dir;
  fl::Engine engine{quietDesc(dir.path / "data")};
  fl::Scene& scene() { return engine.scene(); }
};

// Writes "name:hook" into a shared journal at each engine call; optional actions per hook.
class Recorder : public fl::BehaviourOf<Recorder> {
 public:
  Recorder() = default;
  Recorder(std::vector<std::string>* j, std::string n) : journal(j), name(std::move(n)) {}
  const char* typeName() const override { return "Recorder"; }
  void created() override { note("created"); if (onCreated) onCreated(*this); }
  void fixedTick() override { note("fixed"); if (onFixed) onFixed(*this); }
  void triggerEntered(fl::Collider& other) override {
    note("trigger:" + other.object().name());
    if (onTrigger) onTrigger(*this, other);
  }
  void frameTick() override { note("frame"); if (onFrame) onFrame(*this); }
  void pictureRendered(fl::Picture&, fl::Picture&) override { note("picture"); }
  void destroyed() override { note("destroyed"); }
  void visitFields(fl::FieldVisitor& v) override {
    v.field("target", target);
    v.field("targets", targets);
    v.field("count", count);
  }

  std::vector<std::string>* journal = nullptr;
  std::string name;
  std::function<void(Recorder&)> onCreated, onFixed, onFrame;
  std::function<void(Recorder&, fl::Collider&)> onTrigger;
  fl::ObjectRef target;
  std::vector<fl::ObjectRef> targets;
  int count = 0;

  void note(const std::string& what) {
    if (journal) journal->push_back(name + ":" + what);
  }
};

inline std::vector<std::string> only(const std::vector<std::string>& j, const std::string& suffix) {
  std::vector<std::string> out;
  for (const auto& s : j)
    if (s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0) out.push_back(s);
  return out;
}

}  // namespace fltest
