// One frame of a scene with 1,000 objects, 300 ticking behaviours and 200 moving trigger colliders.
#include <benchmark/benchmark.h>

#include "platform/behaviour.h"
#include "platform/engine.h"
#include "platform/physics.h"

namespace {

// Light work in both ticks, like the game's cubes: read the hub, move a little, compare positions.
class Ticker : public fl::BehaviourOf<Ticker> {
 public:
  const char* typeName() const override { return "Ticker"; }
  void fixedTick() override {
    fl::Object& o = object();
    if (o.position().z < -10.f) o.setPosition(o.position() + fl::Vec3(0, 0, 90));
    ++fixed;
  }
  void frameTick() override {
    if (fl::approxEqual(object().position(), fl::Vec3(0.f))) ++frames;
  }
  void triggerEntered(fl::Collider&) override { ++hits; }
  int fixed = 0, frames = 0, hits = 0;
};

void buildBusyScene(fl::Scene& s) {
  fl::Object& cubes = s.create("cubekeeper");
  int made = 1;
  // 200 moving cubes: root with body and behaviour, piece holder, collider piece, a fragment.
  for (int i = 0; i < 200; ++i) {
    fl::Object& root = s.create("cube", &cubes);
    root.setLocalPosition({static_cast<float>(i % 9 - 4), 0.f, static_cast<float>(i / 9) * 4.f});
    root.add<fl::Body>().velocity = {0, 0, -8};
    root.add<Ticker>();
    fl::Object& holder = s.create("holder", &root);
    fl::Object& piece = s.create("piece", &holder);
    piece.add<fl::BoxCollider>().size = fl::Vec3(0.9f);
    s.create("frag", &holder).setActive(false);
    made += 4;
  }
  // 100 more behaviours on still objects, and scenery up to 1,000 objects.
  for (int i = 0; i < 100; ++i) {
    fl::Object& o = s.create("prop");
    o.setLocalPosition({static_cast<float>(i % 20) - 10.f, 3.f, static_cast<float>(i)});
    o.add<Ticker>();
    ++made;
  }
  fl::Object& scenery = s.create("scenery");
  ++made;
  while (made < 999) {
    s.create("tree", &scenery).setLocalPosition({static_cast<float>(made % 30), 0, static_cast<float>(made % 70)});
    ++made;
  }
  // The player's two fists and body volume: still colliders that the cubes run into.
  fl::Object& body = s.create("Char");
  body.add<fl::BoxCollider>().size = {9, 2, 1};
}

void BM_FrameOfABusyScene(benchmark::State& state) {
  fl::EngineDesc d;
  d.dataDir = "/tmp/fistlane-bench-data";
  d.echoLog = false;
  fl::Engine engine(d);
  engine.registerScene("Busy", buildBusyScene);
  engine.loadScene("Busy");
  for (int i = 0; i < 10; ++i) engine.frame(0.02f);
  for (auto _ : state) engine.frame(0.02f);  // exactly one fixed step per frame
  state.counters["objects"] = static_cast<double>(engine.scene().objectCount());
  state.counters["behaviours"] = static_cast<double>(engine.scene().behaviours().size());
  state.counters["colliders"] = static_cast<double>(engine.scene().colliders().size());
}
BENCHMARK(BM_FrameOfABusyScene)->Unit(benchmark::kMicrosecond);

}  // namespace
