// Fist flight: tags and punch pose on the way out and home, the chase of further cubes, the speed.
#include "fixture.h"

namespace player_test {
namespace {

constexpr fl::Vec2 kAt{540.f, 1000.f};

// State of the left fist right after one fixed tick. The target is the one standing at the end of
// that tick and may have been replaced on arrival, so the target a move was made towards is found
// in the record before it.
struct TickRecord {
  fl::Vec3 position, target;
  std::string tag;
  bool fistIn;
};

// Runs fixed ticks until the left fist is idle again, recording it after each.
std::vector<TickRecord> flyLeftHome(PlayerGame& game, int limit = 400) {
  std::vector<TickRecord> ticks;
  // The hook fills a local vector by reference, so it has to be taken off before returning; a
  // later frame would otherwise write to a dead object.
  game.engine->afterFixedStep = [&] {
    ticks.push_back({game.left().position(), game.mc->currentFlyTarhetLeft, game.left().tag(),
                     game.mc->leftPunchAnim->getBool("FistIn")});
  };
  for (int i = 0; i < limit; ++i) {
    game.frame();
    // A short frame may not have run the hook yet, hence the check for an empty list. The limit
    // ends the loop too, so an idle last tag is not guaranteed.
    if (!ticks.empty() && ticks.back().tag == "IdleFist") break;
  }
  game.engine->afterFixedStep = nullptr;
  return ticks;
}

TEST(Flight, OutToAnEmptyLaneAndHomeWithTags) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  const fl::Vec3 rest = mc.leftfistPos, aim = game.aim(0);
  game.tap(kAt);
  const std::vector<TickRecord> ticks = flyLeftHome(game);
  ASSERT_GT(ticks.size(), 3u);
  ASSERT_EQ(ticks.back().tag, "IdleFist") << "never came home";
  EXPECT_EQ(ticks.back().position, rest);

  std::size_t arrival = ticks.size();
  fl::Vec3 previous = rest;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    const TickRecord& t = ticks[i];
    SCOPED_TRACE(i);
    const float step = glm::distance(previous, t.position);
    EXPECT_LE(step, mc.FistSpeed + 1e-5f);
    if (i + 1 < ticks.size()) { EXPECT_EQ(t.tag, "Player"); }
    // Pose measured before the move: off only near rest with rest as the target.
    const bool home = glm::distance(previous, rest) < 1.f && fl::approxEqual(i == 0 ? aim : ticks[i - 1].target, rest);
    // On the first tick the fist starts from rest, at distance 0, but its target is the aim point,
    // so home is false and FistIn is expected to be set.
    EXPECT_EQ(t.fistIn, !home);
    if (arrival == ticks.size() && t.position == aim) {
      arrival = i;
      EXPECT_EQ(t.target, rest) << "no cube in reach: home at once";
    }
    previous = t.position;
  }
  EXPECT_LT(arrival, ticks.size()) << "never reached the aim point";
  EXPECT_EQ(game.right().tag(), "IdleFist");
  EXPECT_EQ(game.right().position(), mc.rightfistPos);
  EXPECT_FALSE(mc.rightPunchAnim->getBool("FistIn"));
}

// Cube-like objects under the container; they do not move or break here.
struct Cube {
  fl::Vec3 offset;  // from lane 0's aim point
};

struct ChaseCase {
  const char* name;
  std::vector<Cube> cubes;  // in spawn order
  bool magnet;
  bool colliderOff;
  int expected;  // index of the cube chased, -1: home
};

// Index 1 in both two-cube lane rows shows that spawn order decides, not distance: 4 then 9 ahead
// and 9 then 4 ahead both give the second cube. Reach ends somewhere between 9 and 14.5 ahead, a
// sideways 1.8 counts only with the magnet, and a height difference of 0.0001 already puts a cube
// outside the lane.
const ChaseCase kChases[] = {
    {"empty lane", {}, false, false, -1},
    {"one in reach", {{{0.f, 0.f, 6.f}}}, false, false, 0},
    {"two in the lane: the later one", {{{0.f, 0.f, 4.f}}, {{0.f, 0.f, 9.f}}}, false, false, 1},
    {"later spawned but nearer still wins", {{{0.f, 0.f, 9.f}}, {{0.f, 0.f, 4.f}}}, false, false, 1},
    {"beyond reach", {{{0.f, 0.f, 14.5f}}}, false, false, -1},
    {"neighbour lane without magnet", {{{0.f, 0.f, 5.f}}, {{1.8f, 0.f, 6.f}}}, false, false, 0},
    {"neighbour lane with magnet", {{{0.f, 0.f, 5.f}}, {{1.8f, 0.f, 6.f}}}, true, false, 1},
    {"a hair off the lane", {{{0.f, 1e-4f, 5.f}}}, false, false, -1},
    {"collider off: straight home", {{{0.f, 0.f, 5.f}}}, false, true, -1},
};

TEST(Flight, ChaseOfAFurtherCube) {
  for (const ChaseCase& c : kChases) {
    SCOPED_TRACE(c.name);
    PlayerGame game;
    MovingChar& mc = *game.mc;
    std::vector<fl::Object*> cubes;
    for (const Cube& cube : c.cubes) {
      fl::Object& o = game.engine->scene().create("Cube", mc.cubekeeper.get());
      // An aim point, which is a world position, is used as a local one, so the offsets hold
      // exactly while the container adds no transform.
      o.setLocalPosition(game.aim(0) + cube.offset);
      cubes.push_back(&o);
    }
    mc.magneteBonus = c.magnet;
    game.tap(kAt);
    game.frame();  // thrown
    // Done after the throw, because a fist whose collider is off would not take the tap.
    if (c.colliderOff) game.left().get<fl::SphereCollider>()->enabled = false;
    int guard = 0;
    while (game.left().position() != game.aim(0) && guard++ < 200) game.frame();
    ASSERT_EQ(game.left().position(), game.aim(0));
    const fl::Vec3 expect = c.expected < 0 ? mc.leftfistPos : cubes[static_cast<std::size_t>(c.expected)]->position();
    EXPECT_EQ(mc.currentFlyTarhetLeft, expect);
  }
}

TEST(Flight, ChasedCubeGoneMeansHome) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  fl::Object& cube = game.engine->scene().create("Cube", mc.cubekeeper.get());
  cube.setLocalPosition(game.aim(0) + fl::Vec3(0.f, 0.f, 3.f));
  game.tap(kAt);
  for (int i = 0; i < 200 && game.left().position() != cube.position(); ++i) game.frame();
  ASSERT_EQ(game.left().position(), cube.position());
  // A broken cube leaves the container; the fist finds nothing more and turns home.
  cube.setParent(nullptr);
  game.frame();
  EXPECT_EQ(mc.currentFlyTarhetLeft, mc.leftfistPos);
  const std::vector<TickRecord> ticks = flyLeftHome(game);
  ASSERT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.back().position, mc.leftfistPos);
}

struct SpeedCase {
  float scene;
  float afterFirstTick;
};

// Growth is 0.02 per 3000 ticks, and the range is 0 to 0.6. A scene value of 0.35 ends near 0.37,
// -1 is raised to 0 and ends near 0.02, and 0.9 is cut to 0.6 and stays there.
TEST(Flight, SpeedGrowsSlowlyAndIsClamped) {
  const SpeedCase cases[] = {
      {0.9f, 0.6f},
      {-1.f, 0.f},
      {0.35f, 0.35f + 0.02f / 3000.f},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(c.scene);
    Options o;
    // With the intro left running, the first frame below is the first tick; finishing it
    // beforehand would already have let the speed grow.
    o.finishIntro = false;
    o.adjust = [&](scenes::GameScene& g) { g.moving->FistSpeed = c.scene; };
    PlayerGame game(o);
    game.frame();
    EXPECT_FLOAT_EQ(game.mc->FistSpeed, c.afterFirstTick);
    game.frames(3000);  // one minute of fixed ticks
    EXPECT_NEAR(game.mc->FistSpeed, std::min(0.6f, c.afterFirstTick + 0.02f), 1e-4f);
  }
}

TEST(Flight, MovedRestPositionCallsAnIdleFistOver) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  game.tap({10.f, 10.f});
  game.frame();
  (void)flyLeftHome(game);
  ASSERT_EQ(game.right().tag(), "IdleFist");
  const fl::Vec3 newRest = mc.rightfistPos + fl::Vec3(0.15f, 0.f, 0.5f);
  mc.rightfistPos = newRest;
  // No gesture is made here: the gap of about 0.52 units between the fist and its new rest
  // position is what sets it moving.
  game.frame();
  EXPECT_EQ(game.right().tag(), "Player");
  for (int i = 0; i < 20 && game.right().position() != newRest; ++i) game.frame();
  EXPECT_EQ(game.right().position(), newRest);
  game.frame();
  EXPECT_EQ(mc.currentFlyTarhetRight, newRest);
  EXPECT_EQ(game.right().tag(), "IdleFist");
}

}  // namespace
}  // namespace player_test
