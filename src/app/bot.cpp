// The autoplay bot: picks the nearest threatening cube whose fist is free and gestures at its lane.
#include "app/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "app/input_source.h"
#include "app/options.h"
#include "flow/game_manager.h"
#include "platform/render.h"
#include "player/moving_char.h"
#include "track/enemy.h"
#include "track/generator.h"
#include "tutorial/tutorial.h"

namespace fistlane {

namespace {

// Swipe vectors in pixels (y up) for lanes 1..8: up, then clockwise. Whole pixels, so that the
// straight swipes have an exact zero component and land mid-sector.
const fl::Vec2 kSwipe[9] = {{0, 0},     {0, 200},    {141, 141}, {200, 0},  {141, -141},
                            {0, -200},  {-141, -141}, {-200, 0},  {-141, 141}};

// How far beyond its aim point a cube may be for a throw now: an arrived fist goes on to the cubes
// of its lane within reach, so a throw may come early; one that comes late still meets the cube on
// its way out.
constexpr float kNearestDepth = -4.f;
constexpr float kFarthestDepth = 11.f;

bool isLive(const fl::Object& c) {
  return !c.isDestroyed() && (c.compareTag("Enemy") || c.compareTag("Bonus"));
}

}  // namespace

Bot::Bot(fl::Engine& engine, BotOptions options)
    : engine_(engine), options_(options), rnd_(options.seed * 2654435761u + 0xB07u) {
  for (double& t : laneThrownAt_) t = -1e9;
}

fl::Vec2 Bot::screenCentre() const {
  const fl::Vec2 s = engine_.screenSize();
  return {std::floor(s.x * 0.5f), std::floor(s.y * 0.45f)};
}

void Bot::tapWorld(fl::Vec3 world) {
  fl::Camera* cam = engine_.scene().mainCamera();
  if (!cam) return;
  const fl::Vec2 size = engine_.screenSize();
  const fl::Vec4 clip = cam->viewProjection(size) * fl::Vec4(world, 1.f);
  if (clip.w <= 0.f) return;
  const fl::Vec2 ndc{clip.x / clip.w, clip.y / clip.w};
  const fl::Vec2 at{std::round((ndc.x + 1.f) * 0.5f * size.x), std::round((ndc.y + 1.f) * 0.5f * size.y)};
  engine_.input().push({fl::PointerEvent::Kind::Down, at});
  pending_ = {true, at};
}

void Bot::gesture(int lane) {
  const fl::Vec2 c = screenCentre();
  const fl::Vec2 half = kSwipe[lane] * 0.5f;
  const fl::Vec2 from{std::round(c.x - half.x), std::round(c.y - half.y)};
  engine_.input().push({fl::PointerEvent::Kind::Down, from});
  pending_ = {true, from + kSwipe[lane]};
}

// Mirrors the controller's choice of fist: true for the left fist.
bool Bot::leftTakes(const MovingChar& m, int lane) const {
  const bool leftRest = fl::approxEqual(m.leftfist->position(), m.leftfistPos);
  const bool rightRest = fl::approxEqual(m.rightfist->position(), m.rightfistPos);
  bool left = lane <= 4 ? (leftRest || !rightRest) : (!rightRest && leftRest);
  const auto* lc = m.leftfist->get<fl::SphereCollider>();
  const auto* rc = m.rightfist->get<fl::SphereCollider>();
  if (lc && !lc->enabled) left = false;
  if (rc && !rc->enabled) left = true;
  return left;
}

void Bot::beforeFrame() {
  if (!engine_.hasSceneLoaded()) return;
  fl::Scene& scene = engine_.scene();
  if (scene.loadSerial() != sceneSeen_) {  // a new scene: forget the last one's bookkeeping
    sceneSeen_ = scene.loadSerial();
    for (double& t : laneThrownAt_) t = -1e9;
    fistBusyUntil_[0] = fistBusyUntil_[1] = -1e9;
    tutorialLaneThrown_ = -1;
    tutorialThrownAt_ = -1e9;
    waitFrames_ = 0;
  }
  if (pending_.up) {
    engine_.input().push({fl::PointerEvent::Kind::Move, pending_.at});
    engine_.input().push({fl::PointerEvent::Kind::Up, pending_.at});
    pending_.up = false;
    waitFrames_ = 1;
    return;
  }
  if (waitFrames_ > 0) {
    --waitFrames_;
    return;
  }

  if (scene.name() == "Menu") {
    if (!options_.retry) return;
    fl::Object* play = nullptr;
    scene.forEach([&](fl::Object& o) {
      if (!play && o.compareTag("PlayButton") && o.activeInHierarchy()) play = &o;
    });
    if (play) tapWorld(play->position());
    waitFrames_ = 120;
    return;
  }

  fl::Object* ch = scene.find("Char");
  MovingChar* m = ch ? ch->get<MovingChar>() : nullptr;
  if (!m) return;
  if (m->GameOver) {
    // Continue through the rewarded advert while one is offered, else retry; nothing while a choice
    // is being carried out (an advert on screen must not take a stray tap).
    fl::Object* flowObject = scene.find("GameManager");
    const GameManager* flow = flowObject ? flowObject->get<GameManager>() : nullptr;
    if (options_.retry && !m->initMenu && !(flow && flow->choose)) {
      auto intact = [](const fl::ObjectRef& cube) -> fl::Object* {
        fl::Object* piece = cube && cube->child(0) ? cube->child(0)->child(0) : nullptr;
        return piece && piece->activeInHierarchy() ? piece : nullptr;
      };
      if (fl::Object* goOn = intact(m->GoOnCubeInst)) {
        tapWorld(goOn->position());
      } else if (fl::Object* retry = intact(m->RetryCubeInst)) {
        tapWorld(retry->position());
      }
    }
    waitFrames_ = 60;
    return;
  }
  if (m->tutorial) {
    // One gesture per stage, each with a fist that is home: a fist called away in mid-flight would
    // leave the lesson's cube of its lane standing, to arrive with the others when play starts.
    const Tutorial* t = ch->get<Tutorial>();
    if (!t || m->accTarget.size() < 9) return;
    const int lane = t->tutorialStage;
    const bool left = leftTakes(*m, lane);
    const bool home = left ? fl::approxEqual(m->leftfist->position(), m->leftfistPos)
                           : fl::approxEqual(m->rightfist->position(), m->rightfistPos);
    if (!home || lane == tutorialLaneThrown_) {
      // The stage moves on once its gesture is taken; a gesture the lesson did not take is made again.
      if (engine_.time().now - tutorialThrownAt_ < 1.5) return;
    }
    tutorialLaneThrown_ = lane;
    tutorialThrownAt_ = engine_.time().now;
    gesture(lane);
    waitFrames_ = 2;
    return;
  }
  if (m->StopMoving || m->initPlayer) return;
  playGame(*m);
}

void Bot::playGame(MovingChar& m) {
  if (!m.cubekeeper || m.accTarget.size() < 9) return;
  const double now = engine_.time().now;
  const float tick = engine_.time().fixedDelta;
  const float fistPerSecond = m.FistSpeed / tick;
  // Out to the aim grid, on to a cube and home again: the lane is left alone that long.
  const float outTime = glm::distance(m.leftfistPos, m.accTarget[0]->position()) / std::max(fistPerSecond, 1e-3f);
  const double cooldown = 2.5 * outTime + 0.15;

  const fl::Object* best = nullptr;
  int bestLane = -1;
  float bestDepth = 1e9f;
  for (const fl::Object* c : m.cubekeeper->children()) {
    if (!isLive(*c)) continue;
    const Enemy* e = c->get<Enemy>();
    int lane = e ? e->lane : -1;
    if (lane < 0 || lane > 8) continue;
    const float depth = c->position().z - m.accTarget[static_cast<std::size_t>(lane)]->position().z;
    if (depth < kNearestDepth || depth > kFarthestDepth || depth >= bestDepth) continue;
    if (now - laneThrownAt_[lane] < cooldown) continue;
    // A fist the bot sent out a moment ago is left alone; one that chases on by itself (or comes
    // home) may be called to a nearer cube.
    if (now < fistBusyUntil_[leftTakes(m, lane) ? 0 : 1]) continue;
    best = c;
    bestLane = lane;
    bestDepth = depth;
  }
  if (!best) return;

  laneThrownAt_[bestLane] = now;
  fistBusyUntil_[leftTakes(m, bestLane) ? 0 : 1] = now + outTime + 0.1;
  int lane = bestLane;
  if (rnd_.value() > options_.skill) {
    lane = (bestLane + 1 + rnd_.range(0, 8)) % 9;  // a slip of the finger: some other lane
    ++misses_;
  }
  ++throws_;
  gesture(lane);
}

namespace {
bool parseSkill(const std::string& text, float& skill, std::string& error) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || !(v >= 0.0 && v <= 1.0)) {
    error = "\"" + text + "\" is not a number from 0 to 1";
    return false;
  }
  skill = static_cast<float>(v);
  return true;
}
}  // namespace

void addBotFlags(AppHooks& hooks) {
  hooks.extraFlags.push_back({"--autoplay", "Let the bot play (it taps and swipes like a player)", false, nullptr});
  hooks.extraFlags.push_back({"--autoplay-skill", "The bot's skill from 0 to 1 (default 0.85); implies --autoplay", true,
                              [](const std::string& v, std::string& error) {
                                float s = 0.f;
                                return parseSkill(v, s, error);
                              }});
  hooks.extraFlags.push_back({"--autoplay-from", "The first frame the bot plays (after a scripted start); implies --autoplay",
                              true, [](const std::string& v, std::string& error) {
                                char* end = nullptr;
                                std::strtoull(v.c_str(), &end, 10);
                                if (!v.empty() && v[0] != '-' && end && *end == '\0') return true;
                                error = "\"" + v + "\" is not a frame number";
                                return false;
                              }});
  hooks.setups.push_back([](fl::Engine& engine, const AppOptions& o, RunParts& run, std::string& error) {
    const auto skill = o.extra.find("--autoplay-skill");
    if (!o.extra.count("--autoplay") && !o.extra.count("--autoplay-from") && skill == o.extra.end()) return true;
    BotOptions bo;
    bo.seed = o.seed;
    if (skill != o.extra.end() && !parseSkill(skill->second, bo.skill, error)) return false;
    uint64_t from = 1;
    if (auto f = o.extra.find("--autoplay-from"); f != o.extra.end()) from = std::strtoull(f->second.c_str(), nullptr, 10);
    run.inputs.push_back(std::make_unique<BotInput>(engine, bo, std::max<uint64_t>(from, 1)));
    return true;
  });
}

}  // namespace fistlane
