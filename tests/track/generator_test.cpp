// The wave generator through the real loop: creation rows, row sizes and pace by score, bonus pacing,
// dressing with and without photos, and the removal of passed cubes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "scenes/assets.h"
#include "scenes/tuning.h"
#include "track_fixture.h"

namespace {

using tracktest::Game;
using tracktest::GameOptions;

constexpr float kEps = 1e-4f;

float depthOf(Game& g, fl::Object& cube) {
  const int lane = cube.get<Enemy>()->lane;
  return cube.position().z - g.moving().accTarget[static_cast<std::size_t>(lane)]->position().z;
}

// Watches every fixed step for the rows the timer spawns: a fresh row still stands at depth 30,
// because a copy's body first moves on the step after it was made.
// Cubes are gone soon after, so what the tests need is taken down here (or checked by `inspect`).
struct RowWatch {
  struct Cube {
    int lane;
    std::string tag;
  };
  struct Row {
    double time;
    std::vector<Cube> cubes;
  };
  std::vector<Row> rows;
  std::function<void(fl::Object&)> inspect;

  explicit RowWatch(Game& g) {
    g.engine->afterFixedStep = [this, &g] {
      if (g.gen().rowsSpawned == seen) return;
      seen = g.gen().rowsSpawned;
      // Game time at the end of this fixed step (a frame's own clock covers several steps).
      Row r{static_cast<double>(g.engine->time().fixedStep) * g.fixedDelta(), {}};
      for (fl::Object* c : g.liveCubes()) {
        if (std::fabs(depthOf(g, *c) - 30.f) >= kEps) continue;
        r.cubes.push_back({c->get<Enemy>()->lane, c->tag()});
        if (inspect) inspect(*c);
      }
      rows.push_back(r);
    };
  }
  int seen = 0;
};

struct CreationCase {
  bool tutorialDone;
  int firstRow;
};

TEST(GeneratorCreation, FirstFiveRowsAndTwoRoadSegments) {
  for (CreationCase c : {CreationCase{false, 9}, CreationCase{true, 1}}) {
    SCOPED_TRACE(c.tutorialDone ? "tutorial done" : "tutorial not done");
    GameOptions o;
    o.tutorialDone = c.tutorialDone;
    Game g(o);

    std::map<int, std::set<int>> lanesByDepth;
    for (fl::Object* cube : g.liveCubes()) {
      EXPECT_EQ(cube->tag(), "Enemy");
      const float d = depthOf(g, *cube);
      const int rounded = static_cast<int>(std::lround(d));
      EXPECT_NEAR(d, static_cast<float>(rounded), kEps);
      lanesByDepth[rounded].insert(cube->get<Enemy>()->lane);
    }
    ASSERT_EQ(lanesByDepth.size(), 5u);
    EXPECT_EQ(lanesByDepth[6].size(), static_cast<std::size_t>(c.firstRow));  // distinct lanes
    for (int d : {12, 18, 24, 30}) EXPECT_EQ(lanesByDepth[d].size(), 1u) << "depth " << d;
    EXPECT_EQ(g.liveCubes().size(), static_cast<std::size_t>(c.firstRow + 4));

    auto roads = g.liveRoads();
    ASSERT_EQ(roads.size(), 2u);
    EXPECT_TRUE(fl::approxEqual(roads[0]->localPosition(), {0.f, 0.f, 40.f}));
    EXPECT_TRUE(fl::approxEqual(roads[1]->localPosition(), {0.f, 0.f, 120.f}));
    EXPECT_FALSE(g.gen().bonusAble);
  }
}

struct PaceCase {
  int score;
  std::set<int> counts;  // every size a row may have, and each must turn up
  float interval;        // timeToSpawn after the first timed row
};

TEST(GeneratorPace, RowSizeAndIntervalFollowTheScore) {
  const PaceCase cases[] = {
      {0, {1}, 2.f},
      {5, {1}, 2.f - (5.f / 6.f) / 20.f},
      {6, {2}, 2.f - 1.f / 20.f},
      {17, {2}, 2.f - (17.f / 9.f) / 20.f},
      {18, {2, 3}, 1.9f},
      {50, {2, 3}, 2.f - (50.f / 17.f) / 20.f},
      {51, {2, 3, 4}, 1.85f},
      {52, {2, 3}, 2.f - (52.f / 18.f) / 20.f},
      {400, {2, 3, 4}, 2.f - (400.f / 105.f) / 20.f},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE("score " + std::to_string(c.score));
    Game g;
    g.moving().Score = c.score;
    g.moving().lifescount = 1 << 30;  // cubes pass unhit; the game must not end
    RowWatch watch(g);
    const float start = g.gen().timeToSpawn;
    g.coarse(start + 40 * 2.05);

    ASSERT_GE(watch.rows.size(), 30u);
    std::set<int> seenCounts;
    for (const auto& row : watch.rows) {
      seenCounts.insert(static_cast<int>(row.cubes.size()));
      std::set<int> lanes;
      for (const auto& cube : row.cubes) lanes.insert(cube.lane);
      EXPECT_EQ(lanes.size(), row.cubes.size()) << "two cubes of a row share a lane";
    }
    // With 4 possible only 1 time in 15, 40 rows may not show one; every other size must turn up.
    std::set<int> must = c.counts;
    must.erase(4);
    for (int n : must) EXPECT_TRUE(seenCounts.count(n)) << "no row of " << n;
    for (int n : seenCounts) EXPECT_TRUE(c.counts.count(n)) << "a row of " << n;

    const double step = g.fixedDelta();
    EXPECT_GE(watch.rows[0].time, start - 1e-6);
    EXPECT_LE(watch.rows[0].time, start + step + 1e-6);
    EXPECT_NEAR(g.gen().timeToSpawn, c.interval, 1e-5f);
    for (std::size_t i = 1; i < watch.rows.size(); ++i) {
      const double gap = watch.rows[i].time - watch.rows[i - 1].time;
      EXPECT_GE(gap, c.interval - 1e-4);
      EXPECT_LE(gap, c.interval + step + 1e-4);
    }
  }
}

TEST(GeneratorPace, FourCubeRowsAreRarerWithoutTheMagnet) {
  // A drawn four survives 1 time in 15 normally and 1 in 5 while the magnet runs.
  double share[2] = {0, 0};
  for (int magnet = 0; magnet < 2; ++magnet) {
    Game g;
    g.moving().Score = 300;
    g.moving().lifescount = 1 << 30;
    g.moving().magneteBonus = magnet == 1;
    RowWatch watch(g);
    g.coarse(2.0 + 150 * 1.83);
    ASSERT_GE(watch.rows.size(), 140u);
    int fours = 0;
    for (const auto& row : watch.rows) fours += row.cubes.size() == 4;
    share[magnet] = static_cast<double>(fours) / static_cast<double>(watch.rows.size());
  }
  EXPECT_LT(share[0], 0.12);
  EXPECT_GT(share[1], 0.12);
}

// Many cubes per row, so a bonus box would turn up early if the 15-second hold were broken.
TEST(GeneratorBonus, NoBoxInTheFirst15SecondsNorWithin15SecondsOfTheLast) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GameOptions o;
    o.seed = seed;
    Game g(o);
    g.moving().Score = 300;
    g.moving().lifescount = 1 << 30;
    for (fl::Object* c : g.liveCubes()) EXPECT_EQ(c->tag(), "Enemy");
    RowWatch watch(g);
    g.seconds(14.9);
    EXPECT_FALSE(g.gen().bonusAble);
    g.coarse(200.0 - 14.9);

    std::vector<double> boxes;
    for (const auto& row : watch.rows) {
      int inRow = 0;
      for (const auto& c : row.cubes) inRow += c.tag == "Bonus";
      EXPECT_LE(inRow, 1);
      if (inRow) boxes.push_back(row.time);
    }
    ASSERT_GE(boxes.size(), 2u) << "no bonus boxes at all";
    EXPECT_GE(boxes[0], 15.0);
    for (std::size_t i = 1; i < boxes.size(); ++i) EXPECT_GE(boxes[i] - boxes[i - 1], 15.0);
  }
}

struct DressCase {
  const char* name;
  bool photoSet;
  int photos;
};

TEST(GeneratorDressing, PhotoOnTheIntactPieceOrOnePaletteColourAllOver) {
  const DressCase cases[] = {
      {"no photo set loaded", false, 0}, {"an empty photo set", true, 0}, {"three photos", true, 3}};
  for (const DressCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameOptions o;
    o.photoSet = c.photoSet;
    for (int i = 0; i < c.photos; ++i) o.photos.push_back(std::make_shared<fl::Texture>(8 + i, 8 + i));
    Game g(o);
    g.moving().Score = 300;
    g.moving().lifescount = 1 << 30;
    const std::vector<fl::Color> palette(std::begin(scenes::assets::palette::cubes), std::end(scenes::assets::palette::cubes));
    std::set<const fl::Texture*> photosUsed;
    std::set<int> coloursUsed;
    int boxes = 0, cubes = 0;
    auto check = [&](fl::Object& cubeObj) {
      fl::Object* cube = &cubeObj;
      ++cubes;
      fl::Object& holder = *cube->child(0);
      if (cube->compareTag("Bonus")) {  // boxes keep their template's look
        ++boxes;
        for (fl::Object* piece : holder.children()) {
          const fl::Material& m = piece->get<fl::MeshRenderer>()->material;
          EXPECT_EQ(m.color, scenes::assets::palette::bonusBox);
          EXPECT_FALSE(m.mainTexture);
          EXPECT_EQ(m.getFloat("_BrightnessAmount"), scenes::tuning::track::bonusBrightness);
        }
        return;
      }
      const fl::Material& whole = holder.child(0)->get<fl::MeshRenderer>()->material;
      const fl::Material& frag = holder.child(1)->get<fl::MeshRenderer>()->material;
      auto it = std::find(palette.begin(), palette.end(), frag.color);
      ASSERT_NE(it, palette.end());
      coloursUsed.insert(static_cast<int>(it - palette.begin()));
      for (std::size_t i = 1; i < holder.childCount(); ++i) {
        const fl::Material& m = holder.child(i)->get<fl::MeshRenderer>()->material;
        EXPECT_EQ(m.color, frag.color);
        EXPECT_EQ(m.getFloat("_BrightnessAmount"), 2.f);
        EXPECT_FALSE(m.mainTexture);
      }
      if (c.photos == 0) {
        EXPECT_EQ(whole.color, frag.color);
        EXPECT_EQ(whole.getFloat("_BrightnessAmount"), 2.f);
        EXPECT_FALSE(whole.mainTexture);
      } else {
        EXPECT_EQ(whole.color, fl::whiteColor);
        ASSERT_TRUE(whole.mainTexture);
        EXPECT_TRUE(std::any_of(o.photos.begin(), o.photos.end(),
                                [&](const fl::TextureRef& t) { return t == whole.mainTexture; }));
        photosUsed.insert(whole.mainTexture.get());
        EXPECT_EQ(whole.mainTextureOffset, fl::Vec2(0.5f, 0.f));
        EXPECT_EQ(whole.mainTextureScale, fl::Vec2(4.f, 4.f));
        // The intact piece's brightness is the template's, untouched by the dressing.
        EXPECT_EQ(whole.getFloat("_BrightnessAmount"), 2.f);
      }
    };
    for (fl::Object* c : g.liveCubes()) check(*c);  // the creation rows
    // The set is read when the game starts; one loaded later belongs to the next game.
    if (DataTransistor::UserData) {
      DataTransistor::UserData = std::make_shared<UserData>();
      DataTransistor::UserData->userTextures = {std::make_shared<fl::Texture>(2, 2)};
    }
    RowWatch watch(g);
    watch.inspect = check;
    g.seconds(60.0);
    EXPECT_GE(cubes, 40);
    EXPECT_GE(boxes, 1);
    EXPECT_GE(coloursUsed.size(), 3u);
    EXPECT_EQ(photosUsed.size(), static_cast<std::size_t>(c.photos));
  }
}

struct RemovalCase {
  float localZ;
  bool removed;
};

TEST(GeneratorRemoval, OldestPassedCubeGoesOnePerTick) {
  for (RemovalCase c : {RemovalCase{-4.9f, false}, RemovalCase{-5.1f, true}}) {
    SCOPED_TRACE("local z " + std::to_string(c.localZ));
    Game g;
    g.quiet();
    g.gen().cubesspeed = 0.f;
    fl::Object& cube = g.placeAt({3.f, 2.f, g.keeper().position().z + c.localZ});
    fl::ObjectRef ref(cube);
    g.steps(1);
    EXPECT_EQ(!ref, c.removed);
  }
  Game g;
  g.quiet();
  g.gen().cubesspeed = 0.f;
  for (int i = 0; i < 3; ++i) g.placeAt({-3.f + 3.f * static_cast<float>(i), 2.f, g.keeper().position().z - 6.f});
  for (int left = 2; left >= 0; --left) {
    g.steps(1);
    EXPECT_EQ(g.liveCubes().size(), static_cast<std::size_t>(left));
  }
}

TEST(GeneratorRemoval, PassedCubesLeaveAndNoneLingersBehind) {
  Game g;
  g.moving().Score = 300;
  g.moving().lifescount = 1 << 30;
  RowWatch watch(g);
  auto inner = g.engine->afterFixedStep;
  g.engine->afterFixedStep = [&] {
    inner();
    for (fl::Object* c : g.liveCubes()) {
      // A row of up to four leaves one per tick, so the last of it may be a few steps' travel late.
      EXPECT_GE(c->localPosition().z, -5.f - 5.f * g.gen().cubesspeed * g.fixedDelta());
    }
  };
  g.seconds(30.0);
  std::size_t spawned = 0;
  for (const auto& row : watch.rows) spawned += row.cubes.size();
  EXPECT_GE(spawned, 30u);
  EXPECT_LT(g.liveCubes().size(), 20u);  // about 8 s of rows travel at once
}

}  // namespace

namespace {

struct SpeedCase {
  float start;
  double seconds;
  float expected;
};

TEST(GeneratorSpeed, GrowsAHundredthPerSecondUpToTen) {
  const SpeedCase cases[] = {{6.f, 10.0, 6.1f}, {9.995f, 1.0, 10.f}, {10.f, 5.0, 10.f}, {12.f, 0.02, 10.f}};
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.start));
    Game g;
    g.quiet();
    g.gen().cubesspeed = c.start;
    g.seconds(c.seconds);
    EXPECT_NEAR(g.gen().cubesspeed, c.expected, 1e-3f);  // 500 float additions of 0.0002 drift a little
  }
}

}  // namespace
