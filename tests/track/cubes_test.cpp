// Cubes, the base line, the body volume and the road belt through the real loop.
#include <cmath>

#include "platform/physics.h"
#include "scenes/tuning.h"
#include "track_fixture.h"

namespace {

using tracktest::Game;
using tracktest::GameOptions;

// A still "Player"-tagged sphere: shatters what runs into it, scores nothing.
fl::Object& probe(Game& g, fl::Vec3 at, const char* tag = "Player") {
  fl::Object& p = g.scene().create("Probe");
  p.setTag(tag);
  p.setLocalPosition(at);
  p.add<fl::SphereCollider>().radius = 0.3f;
  return p;
}

void tap(Game& g) {
  const fl::Vec2 c = g.engine->screenSize() * 0.5f;
  g.engine->input().push({fl::PointerEvent::Kind::Down, c});
  g.steps(1);
  g.engine->input().push({fl::PointerEvent::Kind::Up, c});
  g.steps(1);
}

TEST(CubeShatter, AFlyingFistShattersDetachesRetagsAndRemovesAfterTwoSeconds) {
  Game g;
  g.quiet();
  g.skipIntro();
  fl::Object& cube = g.place(0, 6.f);
  fl::ObjectRef ref(cube);
  double shatteredAt = -1;
  g.engine->afterFixedStep = [&] {
    if (shatteredAt < 0 && ref && ref->compareTag("Breaks")) shatteredAt = g.now();
  };
  tap(g);  // lane 0, the left fist
  for (int i = 0; i < 200 && shatteredAt < 0; ++i) g.steps(1);
  ASSERT_GE(shatteredAt, 0) << "the fist never hit";

  EXPECT_EQ(ref->parent(), nullptr);
  EXPECT_TRUE(Game::shattered(*ref));
  EXPECT_EQ(Game::intact(*ref).tag(), "Enemy");  // only the root is re-tagged
  EXPECT_EQ(g.moving().Score, 1);
  EXPECT_EQ(g.count("break"), 2);  // the fist's and the cube's own
  EXPECT_TRUE(g.liveCubes().empty());

  // Still travelling, and still there just before two seconds have passed.
  const float z = ref->position().z;
  while (g.now() < shatteredAt + 1.95) g.steps(1);
  ASSERT_TRUE(ref);
  EXPECT_LT(ref->position().z, z - 1.f);
  while (g.now() < shatteredAt + 2.0 + g.fixedDelta() + 1e-9) g.steps(1);
  EXPECT_FALSE(ref);
}

TEST(CubeShatter, AFistAtRestChangesNothing) {
  Game g;
  g.quiet();
  g.skipIntro();
  const fl::Vec3 rest = g.leftFist().position();
  ASSERT_EQ(g.leftFist().tag(), "IdleFist");
  fl::Object& cube = g.placeAt(rest + fl::Vec3(0.f, 0.f, 2.f));
  fl::ObjectRef ref(cube);
  g.seconds(1.0);  // right through the resting fist
  ASSERT_TRUE(ref);
  EXPECT_LT(ref->position().z, rest.z - 1.f);
  EXPECT_EQ(ref->tag(), "Enemy");
  EXPECT_FALSE(Game::shattered(*ref));
  EXPECT_EQ(g.moving().Score, 0);
  EXPECT_EQ(g.count("break"), 0);
}

TEST(CubeShatter, ShatterTwiceChangesNothing) {
  Game g;
  fl::Object& cube = *g.liveCubes().front();
  Enemy::Shatter(cube);
  Enemy::Shatter(cube);
  EXPECT_TRUE(Game::shattered(cube));
}

// What crossing the player's line costs: one life for an unbroken ordinary cube, whichever lane it
// comes down (the centre lane meets the body volume first, the others the base line), and nothing
// for a cube shattered before it, nor for a bonus box.
enum class Kind { Unbroken, ShatteredBefore, BonusBox };

struct LineCase {
  Kind kind;
  int livesLost;
};

TEST(BaseLine, EveryLaneCostsExactlyOneLifeForAnUnbrokenCubeAndNothingOtherwise) {
  const LineCase cases[] = {{Kind::Unbroken, 1}, {Kind::ShatteredBefore, 0}, {Kind::BonusBox, 0}};
  for (const LineCase& c : cases) {
    for (int lane = 0; lane < 9; ++lane) {
      SCOPED_TRACE("lane " + std::to_string(lane) + " kind " + std::to_string(static_cast<int>(c.kind)));
      Game g;
      g.quiet();
      const fl::Vec3 aim = g.moving().accTarget[static_cast<std::size_t>(lane)]->position();
      // Past the fists' reach, before the body and the base line.
      if (c.kind == Kind::ShatteredBefore) probe(g, {aim.x, aim.y, 3.5f});
      fl::Object& cube = g.place(lane, 2.f, c.kind == Kind::BonusBox);
      fl::ObjectRef ref(cube);
      const int lives = g.moving().lifescount;
      int lowest = lives;
      g.engine->afterFixedStep = [&] { lowest = std::min(lowest, g.moving().lifescount); };
      for (int i = 0; i < 400 && ref && ref->position().z > -6.f; ++i) g.steps(1);
      g.seconds(0.5);
      EXPECT_EQ(lives - g.moving().lifescount, c.livesLost);
      EXPECT_EQ(lives - lowest, c.livesLost);
      EXPECT_EQ(g.count("damage"), c.livesLost);
      EXPECT_FALSE(g.moving().GameOver);
    }
  }
}

TEST(BaseLine, TheFifthUnbrokenCubeEndsTheGameAndHaltsTheWorld) {
  Game g;
  g.quiet();
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(g.moving().GameOver);
    g.place(3, 2.f);
    g.seconds(2.0);
    EXPECT_EQ(g.moving().lifescount, std::max(0, 3 - i));
  }
  EXPECT_TRUE(g.moving().GameOver);
  EXPECT_TRUE(g.moving().StopMoving);
}

TEST(StopMoving, TheWorldStandsStillAndResumesAtTheCurrentSpeed) {
  Game g;
  g.moving().lifescount = 1 << 30;
  g.seconds(5.0);
  Generator& gen = g.gen();
  g.moving().StopMoving = true;
  g.steps(1);  // bodies take the halt on their next fixed tick

  struct Snap {
    std::vector<fl::Vec3> cubes, roads;
    float timer, speed;
    int rows;
  };
  auto snap = [&] {
    Snap s;
    for (fl::Object* c : g.liveCubes()) s.cubes.push_back(c->position());
    for (fl::Object* r : g.liveRoads()) s.roads.push_back(r->position());
    s.timer = gen.cubeTimer;
    s.speed = gen.cubesspeed;
    s.rows = gen.rowsSpawned;
    return s;
  };
  const Snap before = snap();
  ASSERT_FALSE(before.cubes.empty());
  g.seconds(3.0);
  const Snap after = snap();
  EXPECT_EQ(after.cubes, before.cubes);
  EXPECT_EQ(after.roads, before.roads);
  EXPECT_EQ(after.timer, before.timer);
  EXPECT_EQ(after.speed, before.speed);
  EXPECT_EQ(after.rows, before.rows);

  g.moving().StopMoving = false;
  g.steps(1);
  for (fl::Object* c : g.liveCubes()) EXPECT_EQ(c->get<fl::Body>()->velocity, fl::Vec3(0.f, 0.f, -gen.cubesspeed));
  for (fl::Object* r : g.liveRoads()) EXPECT_EQ(r->get<fl::Body>()->velocity, fl::Vec3(0.f, 0.f, -gen.cubesspeed));
  EXPECT_NEAR(gen.cubesspeed, before.speed + g.fixedDelta() / 100.f, 1e-6f);
}

TEST(Road, RecycledAtTheLimiterWithoutAGap) {
  Game g;
  g.quiet();
  g.moving().lifescount = 1 << 30;
  g.gen().cubesspeed = 10.f;
  int recycles = 0;
  std::vector<fl::Object*> last = g.liveRoads();
  const float step = 10.f * g.fixedDelta();
  for (int i = 0; i < 1500; ++i) {
    g.steps(1);
    std::vector<fl::Object*> now = g.liveRoads();
    ASSERT_EQ(now.size(), 2u);
    if (now != last) {
      ++recycles;
      EXPECT_EQ(now[0], last[1]) << "more than one segment replaced";
      EXPECT_TRUE(fl::approxEqual(now[1]->localPosition(), {0.f, 0.f, 120.f - step}) ||
                  fl::approxEqual(now[1]->localPosition(), {0.f, 0.f, 120.f}));
      // The gap left by the last step's overshoot is hidden by the drawn overlap.
      const float gap = (now[1]->localPosition().z - now[0]->localPosition().z) - 80.f;
      EXPECT_GE(gap, -1e-3f);
      EXPECT_LE(gap, 80.f * (scenes::tuning::track::roadOverlap - 1.f) + 1e-3f);
    }
    last = now;
  }
  EXPECT_GE(recycles, 3);
}

TEST(Road, NotRecycledWhileSomethingElseIsFirstOnTheLine) {
  Game g;
  g.quiet();
  g.gen().cubesspeed = 10.f;
  const fl::Vec3 start = g.gen().PlatformLimiterStart->position();
  fl::Object& blocker = probe(g, start + fl::Vec3(0.5f, 0.f, 0.f), "Enemy");
  blocker.get<fl::SphereCollider>()->radius = 0.4f;
  fl::Object* first = g.liveRoads()[0];
  fl::ObjectRef firstRef(first);
  g.seconds(12.0);  // the first segment has long reached the line
  EXPECT_TRUE(firstRef);
  blocker.destroy();
  g.steps(2);
  EXPECT_FALSE(firstRef);
  EXPECT_EQ(g.liveRoads().size(), 2u);
}

}  // namespace
