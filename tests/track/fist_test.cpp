// Fist hits through the real loop: scoring, the rewards a hit arms and grants at once, bonus boxes
// with their captions and grants, particle colours and the camera shake.
#include <map>

#include "platform/ui.h"
#include "track_fixture.h"

namespace {

using tracktest::Game;
using tracktest::GameOptions;

// A fist in flight, held where it is: before the first release the flight step does not run, so
// the tag set here stays.
void arm(fl::Object& fist) { fist.setTag("Player"); }

struct RewardCase {
  const char* name;
  int multiplier;  // before the hit; nine hits of the run already made
  bool magnet;
  bool lives;
};

TEST(FistHit, RewardsArmedByAHitAreGrantedInThatHit) {
  const RewardCase cases[] = {
      {"no rise reward", 1, false, false},
      {"rise to 3: magnet", 2, true, false},
      {"rise to 5: lives", 4, false, true},
      {"rise to 15: both, magnet first", 14, true, true},
  };
  for (const RewardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game g;
    g.quiet();
    MovingChar& m = g.moving();
    m.Multipler = c.multiplier;
    m.scoreToMultipler = 9;
    m.lifescount = 1;
    fl::Object& fist = g.leftFist();
    arm(fist);
    const fl::Vec3 cam = g.scene().mainCamera()->object().position();
    g.placeAt(fist.position());
    bool checked = false;
    g.engine->afterFixedStep = [&] {
      if (checked || g.moving().Score == 0) return;
      checked = true;
      // Right after the hit, before the controller's frame tick serves the requests.
      EXPECT_EQ(m.Score, c.multiplier);
      EXPECT_EQ(m.Multipler, c.multiplier + 1);
      EXPECT_EQ(m.restartMagneteBonus, c.magnet);
      EXPECT_FALSE(m.initmagBonus);
      EXPECT_FALSE(m.initlifeBonus);
      EXPECT_EQ(m.lifescount, c.lives ? 4 : 1);
      EXPECT_EQ(m.FistThatPunch, &fist);
      auto* p = fist.get<fl::ParticleEmitter>();
      EXPECT_EQ(p->isPlaying(), c.magnet || c.lives);
      if (c.lives) {
        EXPECT_EQ(p->startColor, fl::redColor);
      } else if (c.magnet) {
        EXPECT_EQ(p->startColor, fl::blueColor);
      }
      EXPECT_EQ(g.count("bonus"), c.magnet ? 1 : 0);
      EXPECT_EQ(g.count("lifes"), c.lives ? 1 : 0);
      EXPECT_EQ(g.count("break"), 2);
      EXPECT_FALSE(cam == g.scene().mainCamera()->object().position()) << "no shake";
    };
    g.steps(3);
    ASSERT_TRUE(checked) << "no hit";
    g.engine->afterFixedStep = nullptr;
    g.seconds(0.5);
    EXPECT_TRUE(fl::approxEqual(g.scene().mainCamera()->object().position(), cam)) << "the shake did not return";
    if (c.magnet) {
      EXPECT_TRUE(m.magneteBonus);  // served by the controller's next frame tick
    }
  }
}

TEST(FistHit, OverlappingShakesStillEndWhereTheyStarted) {
  Game g;
  g.quiet();
  arm(g.leftFist());
  arm(g.rightFist());
  const fl::Vec3 cam = g.scene().mainCamera()->object().position();
  g.placeAt(g.leftFist().position());
  g.steps(2);
  g.placeAt(g.rightFist().position());
  g.steps(1);
  g.placeAt(g.leftFist().position());
  g.seconds(0.5);
  EXPECT_EQ(g.moving().Score, 3);
  EXPECT_TRUE(fl::approxEqual(g.scene().mainCamera()->object().position(), cam));
}

TEST(FistHit, AFistAtRestOrAShatteredCubeScoresNothing) {
  Game g;
  g.quiet();
  fl::Object& cube = g.placeAt(g.leftFist().position());  // the fist rests: "IdleFist"
  g.steps(3);
  EXPECT_EQ(g.moving().Score, 0);
  EXPECT_FALSE(Game::shattered(cube));
  arm(g.rightFist());
  fl::Object& broken = g.placeAt(g.rightFist().position() + fl::Vec3(0.f, 0.f, 3.f));
  Enemy::Shatter(broken);
  g.seconds(1.0);
  EXPECT_EQ(g.moving().Score, 0);
}

const std::map<Fist::BonusType, std::string> kCaption = {
    {Fist::BonusType::BigFist, "BIG!"},      {Fist::BonusType::PlusHP, "+HP!"},
    {Fist::BonusType::FullHP, "+4 HP!"},     {Fist::BonusType::Magnet, "MAGNET!"},
    {Fist::BonusType::AlphaHand, "ONE-ARMED!"},
};

TEST(FistBonus, EachBoxGrantsItsBonusWithItsCaptionAndColour) {
  std::map<Fist::BonusType, int> seen;
  for (uint32_t seed = 1; seed <= 40 && seen.size() < 5; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    GameOptions o;
    o.seed = seed;
    Game g(o);
    g.quiet();
    MovingChar& m = g.moving();
    m.lifescount = 2;
    fl::Object& fist = g.leftFist();
    arm(fist);
    Fist& f = *fist.get<Fist>();
    fl::Object& box = g.placeAt(fist.position(), true);
    fl::ObjectRef boxRef(box);
    bool hit = false;
    uint64_t hitFrame = 0;
    g.engine->afterFixedStep = [&] {
      if (hit || !g.moving().FistThatPunch) return;
      hit = true;
      hitFrame = g.engine->time().frame;
      const Fist::BonusType t = f.bonusType;
      ++seen[t];
      EXPECT_EQ(f.bonusDesc, kCaption.at(t));
      ASSERT_TRUE(f.bonusesText);
      EXPECT_TRUE(f.bonusesText->activeSelf());
      EXPECT_EQ(f.bonusesText->get<fl::Text>()->text, kCaption.at(t));
      const fl::Color colour = t == Fist::BonusType::BigFist  ? fl::yellowColor
                               : t == Fist::BonusType::Magnet ? fl::blueColor
                               : t == Fist::BonusType::AlphaHand ? fl::whiteColor
                                                                 : fl::redColor;
      EXPECT_EQ(fist.get<fl::ParticleEmitter>()->startColor, colour);
      EXPECT_TRUE(fist.get<fl::ParticleEmitter>()->isPlaying());
      EXPECT_EQ(m.restartBigFist, t == Fist::BonusType::BigFist);
      EXPECT_EQ(m.restartMagneteBonus, t == Fist::BonusType::Magnet);
      EXPECT_EQ(m.lifescount, t == Fist::BonusType::PlusHP ? 3 : t == Fist::BonusType::FullHP ? 4 : 2);
      EXPECT_EQ(g.count("lifes"), t == Fist::BonusType::FullHP ? 1 : 0);
      EXPECT_EQ(g.count("bonus"), t == Fist::BonusType::Magnet ? 1 : 0);
      EXPECT_EQ(fist.get<fl::SphereCollider>()->enabled, t != Fist::BonusType::AlphaHand);
      EXPECT_EQ(m.FistThatPunch, &fist);
      // A box scores nothing; the only break sound is the box's own.
      EXPECT_EQ(m.Score, 0);
      EXPECT_EQ(g.count("break"), 1);
      EXPECT_TRUE(Game::shattered(*boxRef));
      EXPECT_EQ(boxRef->tag(), "Breaks");
    };
    g.steps(3);
    ASSERT_TRUE(hit);
    g.engine->afterFixedStep = nullptr;
    // Two pulses and the spin: 72 waits of one frame each, then the caption is hidden again.
    while (f.bonusesText->activeSelf() && g.engine->time().frame < hitFrame + 200) g.steps(1);
    // time().frame counts the frames finished, so the frame just run is frame - 1.
    EXPECT_EQ(g.engine->time().frame - 1 - hitFrame, 72u);
    EXPECT_FALSE(f.bonusesText->activeSelf());
    EXPECT_EQ(f.bonusesText->get<fl::Text>()->fontSize, 28);
  }
  EXPECT_EQ(seen.size(), 5u) << "not every bonus turned up";
}

}  // namespace
