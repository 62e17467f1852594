// The opening: the hands' intro pose, the fade-in with the fog, the hand-over to the lesson, and the
// controller's fields as the trace sees them.
#include <sstream>

#include "fixture.h"

namespace player_test {
namespace {

TEST(Intro, HandsSlideThenTurnThenInputOpens) {
  Options o;
  o.finishIntro = false;
  PlayerGame game(o);
  MovingChar& mc = *game.mc;
  fl::Object& leftHand = *game.left().child(0);
  fl::Object& rightHand = *game.right().child(0);
  const fl::Quat facing = fl::euler(0.f, 180.f, 0.f);
  const fl::Quat startRot = leftHand.localRotation();
  // Each frame runs one fixed tick here. For the expected total, 13.4 units take 14 ticks with a
  // short last step, 60 degrees take 12, and the shared tick is counted once: 25.
  int ticks = 0;
  bool turnedBeforeSlid = false;
  while (mc.initPlayer && ticks < 400) {
    game.frame();
    ++ticks;
    // Both hands must have arrived: a turn that starts while either of them is still sliding
    // counts as too early.
    const bool slid = fl::approxEqual(leftHand.localPosition(), fl::Vec3(0.f)) &&
                      fl::approxEqual(rightHand.localPosition(), fl::Vec3(0.f));
    if (!slid && !fl::approxEqual(leftHand.localRotation(), startRot)) turnedBeforeSlid = true;
  }
  // Fails when the loop above stopped at its limit of 400 ticks instead of at the end of the
  // intro.
  EXPECT_FALSE(mc.initPlayer);
  EXPECT_FALSE(turnedBeforeSlid);
  EXPECT_TRUE(fl::approxEqual(leftHand.localRotation(), facing));
  EXPECT_TRUE(fl::approxEqual(rightHand.localRotation(), facing));
  // 1 unit and 5 degrees a tick over the scene's offset of about 13.4 units and 60 degrees; the
  // first turn step comes on the tick the slide ends.
  EXPECT_EQ(ticks, 14 + 12 - 1);
  EXPECT_FALSE(mc.tutorial) << "the lesson was done before";
  EXPECT_FALSE(mc.StopMoving);
}

// StopMoving is set together with tutorial when the intro ends; alone it would close the gate, but
// the lesson flag keeps it open.
TEST(Intro, FirstRunHandsOverToTheLesson) {
  Options o;
  o.tutorialDone = false;
  PlayerGame game(o);
  EXPECT_TRUE(game.mc->tutorial);
  EXPECT_TRUE(game.mc->StopMoving);
  // The gate is open during the lesson: its first gesture, the tap, throws.
  game.tap({540.f, 1000.f});
  game.frame();
  EXPECT_EQ(game.mc->currentFlyTarhetLeft, game.aim(0));
  EXPECT_TRUE(game.lesson().Tappin());
}

TEST(Intro, EraseSettingsAtCreationBringsTheLessonBack) {
  Options o;
  // Erasing wins over the setting asked for in the options: GetTutorial is gone once the scene is
  // up, which reads as a lesson not yet done.
  o.adjust = [](scenes::GameScene& g) { g.moving->DeletePreferences = true; };
  o.tutorialDone = true;
  PlayerGame game(o);
  EXPECT_FALSE(game.engine->settings().has("GetTutorial"));
  EXPECT_TRUE(game.mc->tutorial);
}

TEST(Intro, HandsAlreadyInPlaceEndOnTheFirstTick) {
  Options o;
  o.finishIntro = false;
  o.adjust = [](scenes::GameScene& g) {
    for (const fl::ObjectRef& f : {g.moving->leftfist, g.moving->rightfist}) {
      f->child(0)->setLocalPosition(fl::Vec3(0.f));
      f->child(0)->setLocalRotation(fl::euler(0.f, 180.f, 0.f));
    }
  };
  PlayerGame game(o);
  game.frame();
  EXPECT_FALSE(game.mc->initPlayer);
  EXPECT_FALSE(game.mc->initsound);
  // One step of the fade is 0.02, so a single frame brings the icon from 0 to 0.02 even though the
  // intro ended in that same frame.
  EXPECT_NEAR(game.icon(0).color.w, 0.02f, 1e-6f) << "the fade-in still starts";
}

TEST(Intro, IconsAndScoreFadeInWhileTheFogClears) {
  Options o;
  o.finishIntro = false;
  PlayerGame game(o);
  MovingChar& mc = *game.mc;
  ASSERT_EQ(game.icon(0).color.w, 0.f);
  ASSERT_EQ(game.text(mc.scoreTxt).color.w, 0.f);
  ASSERT_EQ(mc.occlusionFog->FogColor.w, 1.f);
  const fl::Vec4 fog = mc.occlusionFog->FogColor;
  game.frame();
  EXPECT_FALSE(mc.initsound);
  // At 0.02 a frame, the icons stand at 0.98 and the fog at 0.02 by now, both still short of the
  // limits below.
  game.frames(48);  // 49 frames: one step still to go
  EXPECT_LT(game.icon(3).color.w, 0.999f);
  EXPECT_GT(mc.occlusionFog->FogColor.w, 0.001f);
  const double before = game.engine->time().now;
  // Far more than the one step missing, so the checks also show that the values stop at 1 and 0
  // instead of running on.
  game.frames(20);
  EXPECT_GE(before, 0.5 - 0.03);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(game.icon(k).color.w, 1.f, 1e-5f);
  EXPECT_NEAR(game.text(mc.scoreTxt).color.w, 1.f, 1e-5f);
  EXPECT_NEAR(mc.occlusionFog->FogColor.w, 0.f, 1e-5f);
  EXPECT_EQ(fl::Vec3(mc.occlusionFog->FogColor), fl::Vec3(fog)) << "only the fade amount changes";
  EXPECT_EQ(fl::Vec3(game.icon(0).color), fl::Vec3(1.f, 0.2f, 0.3f));
}

// Writes every field it is shown, by name, in order.
class Dump : public fl::FieldVisitor {
 public:
  // Names are kept apart from the values so that the order of the fields can be compared by
  // itself.
  std::vector<std::string> names;
  std::ostringstream out;
  void field(const char* n, bool& v) override { put(n) << v; }
  void field(const char* n, int& v) override { put(n) << v; }
  void field(const char* n, float& v) override { put(n) << v; }
  void field(const char* n, std::string& v) override { put(n) << v; }
  void field(const char* n, fl::Vec2& v) override { put(n) << v.x << ',' << v.y; }
  void field(const char* n, fl::Vec3& v) override { put(n) << v.x << ',' << v.y << ',' << v.z; }
  void field(const char* n, fl::Vec4& v) override { put(n) << v.x << ',' << v.y << ',' << v.z << ',' << v.w; }
  // References are written by name and, in the list below, by count alone, so a swap between
  // objects of equal name or inside a list leaves no trace in the text.
  void field(const char* n, fl::ObjectRef& v) override { put(n) << (v ? v->name() : "none"); }
  void field(const char* n, std::vector<fl::ObjectRef>& v) override { put(n) << v.size(); }
  void field(const char* n, fl::RoutineHandle& v) override { put(n) << static_cast<bool>(v) << v.running(); }

 private:
  // Starts a line with the field's name and hands back the stream, to which the overloads append
  // the value.
  std::ostream& put(const char* n) {
    names.emplace_back(n);
    return out << '\n' << n << '=';
  }
};

// The list is compared as a whole, so adding, removing, renaming or moving a visited field has to
// be matched here.
TEST(Fields, EveryPublicFieldInOrderPlusCaptions) {
  const std::vector<std::string> expected = {
      "leftPunchAnim", "rightPunchAnim", "Targets", "cubekeeper", "accTarget", "leftfist", "rightfist",
      "leftfistPos", "rightfistPos", "oldradius", "startpos", "endPos", "direction", "deltaDir", "onPunch",
      "currentFlyTarhetRight", "currentFlyTarhetLeft", "initpunch", "angle", "FistSpeed", "cometoEnemyDist",
      "magneteBonus", "magneteBonusIE", "magneteBonusCOU", "bigFistBonusIE", "bigFistBonusCou", "alphaHandCou",
      "restartMagneteBonus", "restartBigFist", "initmagBonus", "initlifeBonus", "tutorial", "animColorIE",
      "animColorCOU", "multanimCou", "multipleranimIE", "audioSource", "swishSound", "destroySound",
      "bonusPickSound", "lifesPickSound", "damageSound", "getMultSound", "ExitCube", "RetryCube", "AdDescription",
      "ExitCubeInst", "RetryCubeInst", "GoOnCubeInst", "GoOnCube", "LifesImg", "scoreTxt", "emission", "holo",
      "Score", "lifescount", "StopMoving", "initPlayer", "startColor", "leftFistBonusColor",
      "rightFistBonusColor", "GameOver", "initMenu", "initsound", "occlusionFog", "initAds", "rewardAdd", "GoOn",
      "MultiplerTxt", "FeedBackTxt", "Multipler", "scoreToMultipler", "LightingBoltEffect", "DeletePreferences",
      "FistThatPunch", "oldLeftFistPos", "oldRightFistPos", "scoreText", "multiplierText", "feedbackText"};
  PlayerGame game;
  Dump d;
  game.mc->visitFields(d);
  EXPECT_EQ(d.names, expected);
}

TEST(Fields, GamePauseChangesNothing) {
  PlayerGame game;
  game.tap({540.f, 1000.f});
  game.frames(3);
  // The fist is in flight and a restart is asked for before the first dump, so that a reset by
  // GamePause would show up as a difference.
  game.mc->restartMagneteBonus = true;
  game.frame();
  Dump before, after;
  game.mc->visitFields(before);
  game.mc->GamePause();
  game.mc->visitFields(after);
  EXPECT_EQ(before.out.str(), after.out.str());
}

TEST(Diagnostics, TestovCountsAgainFromOneAfterTheRestart) {
  PlayerGame game;
  game.mc->startRoutine(game.mc->ForTestov());
  game.run(10.f);
  std::vector<int> counts;
  // Calling rfind with position 0 tests for the prefix, whose 10 characters are then cut off to
  // leave the number.
  for (const fl::LogLine& l : game.engine->log().lines())
    if (l.text.rfind("TEST CORO ", 0) == 0) counts.push_back(std::stoi(l.text.substr(10)));
  ASSERT_GE(counts.size(), 6u);
  // The loop starts at the second entry, so the opening 1 is not taken for a restart. A run such
  // as 1 2 3 1 2 3 4 passes: one restart, reached after at least 3, and a last count of 4.
  int restarts = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (counts[i] == 1) {
      ++restarts;
      EXPECT_GE(counts[i - 1], 3);
    } else {
      EXPECT_EQ(counts[i], counts[i - 1] + 1);
    }
  }
  EXPECT_EQ(counts.front(), 1);
  EXPECT_EQ(restarts, 1);
  EXPECT_GE(counts.back(), 4) << "the restarted run goes on without end";
}

}  // namespace
}  // namespace player_test
