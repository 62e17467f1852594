// The wave generator's creation, timed rows, bonus pacing, dressing, removal and road recycling.
#include "track/generator.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/settings.h"
#include "player/moving_char.h"
#include "track/enemy.h"
#include "track/photo_store_link.h"

namespace {
const fl::Quat kNoRotation{1.f, 0.f, 0.f, 0.f};
constexpr float kRowStep = 6.f;     // creation rows stand at +6, +12, ... +30 beyond the aim points
constexpr float kSpawnDepth = 30.f;  // timed rows appear at the depth of the last creation row
constexpr float kPassedDepth = -5.f;  // a live cube this far behind the container's origin is gone
constexpr float kBrightness = 2.f;
}  // namespace

void Generator::visitFields(fl::FieldVisitor& v) {
  v.field("RoadsKeeper", RoadsKeeper);
  v.field("CubesKeeper", CubesKeeper);
  v.field("Roadpart", Roadpart);
  v.field("cubes", cubes);
  v.field("cubeTimer", cubeTimer);
  v.field("moving", moving.objectRef());
  v.field("deltaDifficult", deltaDifficult);
  v.field("cubesspeed", cubesspeed);
  v.field("timeToSpawn", timeToSpawn);
  v.field("bonusAble", bonusAble);
  v.field("PlatformLimiterStart", PlatformLimiterStart);
  v.field("PlatformLimiterEnd", PlatformLimiterEnd);
  v.field("rowsSpawned", rowsSpawned);
}

void Generator::created() {
  rnd = fl::Random(engine().nextSeed());
  // Read once: a set the menu loads later belongs to the next game.
  photos_ = track::storedPhotos();

  LayRoadPart(true);
  LayRoadPart(false);

  // Before the tutorial has been completed the first row fills all nine lanes for its lesson.
  const bool tutorialDone = engine().settings().getInt("GetTutorial", 0) != 0;
  for (int t = 0; t < 5; ++t) PlaceRow(t == 0 && !tutorialDone ? 9 : 1, kRowStep + kRowStep * t, false);

  startRoutine(EnableBonus());
}

void Generator::LayRoadPart(bool atKeeperPlus40) {
  fl::Object& keeper = *RoadsKeeper;
  if (atKeeperPlus40) {
    scene().copy(*Roadpart, keeper.position() + fl::Vec3(0.f, 0.f, 40.f), kNoRotation, &keeper);
  } else {
    fl::Object& part = scene().copy(*Roadpart, keeper.position(), kNoRotation, &keeper);
    part.setLocalPosition({0.f, 0.f, 120.f});
  }
}

fl::Routine Generator::EnableBonus() {
  co_await fl::wait(15.f);
  bonusAble = true;
}

void Generator::fixedTick() {
  MovingChar& m = *moving;
  if (m.StopMoving) return;
  const float dt = time().fixedDelta;

  deltaDifficult = m.Score / 4 + 5;
  cubesspeed = std::clamp(cubesspeed + dt / 100.f, 0.f, 10.f);

  cubeTimer += dt;
  if (cubeTimer >= timeToSpawn) {
    SpawnRow();
    cubeTimer = 0.f;  // the overshoot is dropped on purpose: intervals never shorten
  }

  // Oldest live cube first. A cube marked for destruction earlier in this frame is still listed until
  // the frame ends; it is already gone as far as the game is concerned.
  fl::Object& keeper = *CubesKeeper;
  for (fl::Object* c : keeper.children()) {
    if (c->isDestroyed()) continue;
    if (c->localPosition().z < kPassedDepth) c->destroy();
    break;
  }
}

void Generator::SpawnRow() {
  MovingChar& m = *moving;
  const int level = m.Score / deltaDifficult;
  timeToSpawn = std::clamp(2.f - (static_cast<float>(m.Score) / static_cast<float>(deltaDifficult)) / 20.f,
                           1.5f, 2.f);
  const int hi = std::clamp(level + 2, 0, 5);
  const int lo = (level + 2) / 3 + 1;

  const int roll = rnd.range(1, 11);
  int count = rnd.range(lo, hi);
  const int redrawBound = m.magneteBonus ? 5 : 9;
  if (roll < redrawBound) {
    while (count == 4) count = rnd.range(lo, hi);
  }
  PlaceRow(count, kSpawnDepth, true);
  ++rowsSpawned;
}

void Generator::PlaceRow(int count, float depth, bool mayBeBonus) {
  bool used[9] = {};
  for (int i = 0; i < count; ++i) {
    int lane = rnd.range(0, 9);
    while (used[lane]) lane = rnd.range(0, 9);
    used[lane] = true;

    const fl::Object* tmpl = cubes[0].get();
    if (mayBeBonus && rnd.range(0, 20) == 8 && bonusAble) {
      bonusAble = false;
      startRoutine(EnableBonus());
      tmpl = cubes[1].get();
    }
    PlaceCube(*tmpl, lane, depth);
  }
}

fl::Object& Generator::PlaceCube(const fl::Object& tmpl, int lane, float depth) {
  const fl::Vec3 p = moving->accTarget[static_cast<std::size_t>(lane)]->position();
  fl::Object& cube = scene().copy(tmpl, {p.x, p.y, p.z + depth}, kNoRotation, CubesKeeper.get());
  if (Enemy* e = cube.get<Enemy>()) e->lane = lane;
  if (!cube.compareTag("Bonus")) DressCube(cube);
  return cube;
}

void Generator::DressCube(fl::Object& cube) {
  fl::Object& holder = *cube.child(0);
  if (!photos_.empty()) {
    const int p = rnd.range(0, static_cast<int>(photos_.size()));
    const int c = rnd.range(0, static_cast<int>(colors.size()));
    for (std::size_t i = 0; i < holder.childCount(); ++i) {
      fl::Material& mat = holder.child(i)->get<fl::MeshRenderer>()->material;
      if (i == 0) {
        if (photoCubeMesh) holder.child(i)->get<fl::MeshRenderer>()->mesh = photoCubeMesh;
        mat.color = fl::whiteColor;
        mat.mainTextureOffset = {0.5f, 0.f};
        mat.mainTextureScale = {4.f, 4.f};
        mat.mainTexture = photos_[static_cast<std::size_t>(p)];
      } else {
        mat.color = colors[static_cast<std::size_t>(c)];
        mat.setFloat("_BrightnessAmount", kBrightness);
      }
    }
  } else {
    const int c = rnd.range(0, static_cast<int>(colors.size()));
    for (fl::Object* piece : holder.children()) {
      fl::Material& mat = piece->get<fl::MeshRenderer>()->material;
      mat.color = colors[static_cast<std::size_t>(c)];
      mat.setFloat("_BrightnessAmount", kBrightness);
    }
  }
}

void Generator::frameTick() {
  // Recycling is not held by StopMoving: a halted belt simply never reaches the line.
  fl::Collider* hit = engine().physics().lineCast(PlatformLimiterStart->position(), PlatformLimiterEnd->position());
  if (!hit || hit->tag() != "Road") return;
  hit->object().destroy();
  LayRoadPart(false);
}
