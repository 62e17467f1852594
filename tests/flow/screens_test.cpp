// What the game scene shows beside its play: the result board and the best score, the score and lives
// moved clear of the banner, where the fists hold the choice cubes, the pause and its panel, and the
// word about a video that could not be shown.
#include "flow_fixture.h"

namespace flow_test {
namespace {

// Looks the name up in the current scene on each call, so it follows the game into a newly loaded
// scene. Inactive objects are found too, which the checks for a hidden board, panel or flash rely
// on. The name must exist in the scene, as the result is a reference.
fl::Object& named(FlowGame& game, const char* name) {
  fl::Object* o = game.engine->scene().find(name);
  EXPECT_NE(o, nullptr) << name;
  return *o;
}

// An object without a text component reads as an empty string, so a comparison fails with a
// readable message.
std::string textOf(FlowGame& game, const char* name) {
  const fl::Text* t = named(game, name).get<fl::Text>();
  return t ? t->text : "";
}

// Earns the score through PlusScore, the way hits do, instead of writing it. Both multiplier
// fields are set again before each call, so a score of 7 takes exactly seven calls, and a score of
// 0 makes none. The intro has to be over first, and the last frame lets the screens react to the
// loss.
void scoreThenLose(FlowGame& game, int score) {
  game.finishIntro();
  MovingChar& m = *game.mc();
  for (int i = 0; i < score; ++i) {
    m.Multipler = 1;
    m.scoreToMultipler = 0;  // one point a hit, no rises
    m.PlusScore();
  }
  game.loseTheGame();
  game.frame();
}

struct BestCase {
  const char* name;
  // No value means that the key is absent from the settings, which is not the same as a stored 0.
  std::optional<int> storedBest;
  int score;
  const char* bestLine;
  // -1 stands for a key that was still not written after the game.
  int bestAfter;
};
class ResultBoard : public ::testing::TestWithParam<BestCase> {};

TEST_P(ResultBoard, ShowsTheScoreAndKeepsTheBestInTheSettings) {
  const BestCase& c = GetParam();
  Options o;
  // The old best goes into the settings before the scene loads, so the game finds it there as it
  // would after an earlier run.
  o.beforeLoad = [&](fl::Engine& e) {
    if (c.storedBest) e.settings().setInt(flow::GameScreens::kBestScoreKey, *c.storedBest);
  };
  FlowGame game(o);
  EXPECT_FALSE(named(game, "ResultBoard").activeSelf()) << "no board during play";
  scoreThenLose(game, c.score);
  EXPECT_TRUE(named(game, "ResultBoard").activeInHierarchy());
  EXPECT_EQ(textOf(game, "Score"), "SCORE " + std::to_string(c.score));
  EXPECT_EQ(textOf(game, "Best"), c.bestLine);
  // The default of -1 tells a missing key from a stored 0. With no best and a score of 0 the board
  // reads BEST 0, yet nothing may be written.
  EXPECT_EQ(game.engine->settings().getInt(flow::GameScreens::kBestScoreKey, -1), c.bestAfter);
}

// A best has to be beaten, not matched: 9 against a stored 5 replaces it, while 9 against 9 leaves
// it and shows the plain line.
INSTANTIATE_TEST_SUITE_P(
    Flow, ResultBoard,
    ::testing::Values(BestCase{"FirstGameIsTheBest", std::nullopt, 7, "NEW BEST!", 7},
                      BestCase{"BelowTheBest", 30, 12, "BEST 30", 30},
                      BestCase{"AboveTheBest", 5, 9, "NEW BEST!", 9},
                      BestCase{"EqualIsNoNewBest", 9, 9, "BEST 9", 9},
                      BestCase{"NothingScored", std::nullopt, 0, "BEST 0", -1}),
    [](const auto& i) { return std::string(i.param.name); });

// The board, the banner's clearance and the caption go with the choice cubes: a continue takes them
// all away and puts the score and lives back where they were.
TEST(ResultBoard, GoesWithTheChoiceCubesAndTheScoreAndLivesComeBack) {
  FlowGame game;
  // The rewarded video must be ready before the game is lost, or no continue cube would be there
  // to tap below.
  game.ads.becomeReady("rewardedVideo");
  game.finishIntro();
  MovingChar& m = *game.mc();
  // The home positions are read before the loss, because the game over is what moves both widgets.
  const fl::Vec2 scoreHome = m.scoreTxt->get<fl::UiRect>()->anchoredPosition;
  const fl::Vec2 livesHome = m.LifesImg->get<fl::UiRect>()->anchoredPosition;
  game.loseTheGame();
  game.frame();
  const float drop = game.gm()->screens.hudDrop;
  // A drop of zero would let the two position checks below pass without anything having moved.
  ASSERT_GT(drop, 0.f);
  EXPECT_EQ(m.scoreTxt->get<fl::UiRect>()->anchoredPosition, scoreHome - fl::Vec2(0.f, drop));
  EXPECT_EQ(m.LifesImg->get<fl::UiRect>()->anchoredPosition, livesHome - fl::Vec2(0.f, drop));
  EXPECT_TRUE(m.AdDescription->activeInHierarchy());

  game.tapCube(m.GoOnCubeInst);
  game.ads.finish("rewardedVideo", fl::ShowResult::Finished);
  // The continue comes some frames after the advert's end, so the test waits for it and then gives
  // the screens one more frame to follow.
  ASSERT_TRUE(game.until([&] { return !m.GameOver; }));
  game.frame();
  EXPECT_FALSE(named(game, "ResultBoard").activeSelf());
  EXPECT_EQ(m.scoreTxt->get<fl::UiRect>()->anchoredPosition, scoreHome);
  EXPECT_EQ(m.LifesImg->get<fl::UiRect>()->anchoredPosition, livesHome);
}

// The caption sits on the screen just under the continue cube, and the board under the caption.
TEST(ResultBoard, CaptionHangsUnderTheContinueCubeAndTheBoardUnderTheCaption) {
  FlowGame game;
  game.loseWithAContinueOffered();
  // The rectangles compared below come from the layout, which needs frames to run after the game
  // over has placed the caption and the board.
  game.frames(2);
  MovingChar& m = *game.mc();
  ASSERT_TRUE(m.GoOnCubeInst);
  const fl::Rect caption = m.AdDescription->get<fl::UiRect>()->screenRect;
  const fl::Rect board = named(game, "ResultBoard").get<fl::UiRect>()->screenRect;
  const fl::Vec2 cube = game.screenPointOf(m.GoOnCubeInst->position());
  const float h = game.engine->screenSize().y;
  // Screen y grows upwards, so max.y is the caption's top edge and min.y its bottom edge.
  EXPECT_LT(caption.max.y, cube.y) << "below the cube's centre";
  EXPECT_LT(cube.y - caption.max.y, 0.15f * h) << "and near it";
  EXPECT_NEAR(caption.center().x, cube.x, 2.f);
  // One pixel of slack: the board may touch the caption but not cover it.
  EXPECT_LE(board.max.y, caption.min.y + 1.f);
}

struct HeldCase {
  const char* name;
  bool scenePlace;
  float dt;  // a long frame leaves a thrown fist in flight when the pose completes
};
class HeldChoiceCubes : public ::testing::TestWithParam<HeldCase> {};

// Without a place from the scene the cubes hang at fist-local (-3, -2, 0); with one they sit there once
// their fist is at rest, even when the fist was still flying as the game ended.
TEST_P(HeldChoiceCubes, SitWhereTheSceneSaysOnceTheFistsAreHome) {
  const HeldCase& c = GetParam();
  Options o;
  o.dt = c.dt;
  o.adjust = [&](scenes::GameScene& g) {
    // Emptying the optional is how a scene without a place of its own is played.
    if (!c.scenePlace) g.moving->heldChoiceCubeAt.reset();
  };
  FlowGame game(o);
  game.finishIntro();
  MovingChar& m = *game.mc();
  m.currentFlyTarhetRight = m.rightfistPos + fl::Vec3(0.f, 1.f, 6.f);  // the right fist is thrown
  m.onPunch = true;
  // One frame starts the throw, so that the loss on the next line catches the fist away from home.
  game.frame();
  game.loseTheGame();
  // The cubes ride with the fists, so their places mean something only once the thrown right fist
  // is back at its rest position.
  ASSERT_TRUE(game.until([&] { return fl::approxEqual(m.rightfist->position(), m.rightfistPos); }));
  if (!c.scenePlace) {
    EXPECT_TRUE(fl::approxEqual(m.RetryCubeInst->localPosition(), fl::Vec3(-3.f, -2.f, 0.f)));
    EXPECT_TRUE(fl::approxEqual(m.ExitCubeInst->localPosition(), fl::Vec3(-3.f, -2.f, 0.f)));
    return;
  }
  const fl::Vec3 held = *m.heldChoiceCubeAt;
  // The scene gives one place, for the retry cube in world space. The exit cube is expected at its
  // mirror image, with x negated and y and z the same.
  EXPECT_LT(glm::distance(m.RetryCubeInst->position(), held), 1e-4f);
  EXPECT_LT(glm::distance(m.ExitCubeInst->position(), fl::Vec3(-held.x, held.y, held.z)), 1e-4f);
  // The place must be reached by an offset within the fist; a cube detached and put there would
  // pass the distance checks but stay behind when the fist moves.
  EXPECT_EQ(m.RetryCubeInst->parent(), m.rightfist.get()) << "still held: it rides with the fist";
}

INSTANTIATE_TEST_SUITE_P(Flow, HeldChoiceCubes,
                         ::testing::Values(HeldCase{"SpecPlaceWithoutScene", false, 0.02f},
                                           HeldCase{"ScenePlace", true, 0.02f},
                                           HeldCase{"ScenePlaceFistInFlight", true, 0.1f}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- pause ---------------------------------------------------------------------------------------

fl::Vec2 centreOf(FlowGame& game, const char* name) { return named(game, name).get<fl::UiRect>()->screenRect.center(); }

struct PauseCase {
  const char* name;
  bool byKey;  // the back key instead of the corner control
};
class Pause : public ::testing::TestWithParam<PauseCase> {};

// Both ways in, the corner control and the back key, must lead to the same state, and each is also
// used to get out again.
TEST_P(Pause, StopsGameTimeThrowsNothingAndResumes) {
  const PauseCase& c = GetParam();
  FlowGame game;
  game.finishIntro();
  game.frame();
  MovingChar& m = *game.mc();
  // A throw changes these targets, so keeping their values shows afterwards whether a tap on a
  // control also reached the play.
  const fl::Vec3 rightTarget = m.currentFlyTarhetRight, leftTarget = m.currentFlyTarhetLeft;
  if (c.byKey) {
    game.engine->input().pushBack();
    game.frame();
  } else {
    game.tapAt(centreOf(game, "PauseControl"));
  }
  // Asks for the player's own reason, since the engine can also be paused for others, and a
  // general check could not tell them apart.
  EXPECT_TRUE(game.engine->pausedFor(fl::Engine::PauseReason::Player));
  EXPECT_TRUE(named(game, "PausePanel").activeSelf());
  EXPECT_FALSE(named(game, "PauseControl").activeSelf());
  const double t = game.engine->time().now;
  game.frames(30);
  EXPECT_EQ(game.engine->time().now, t) << "game time stands still";

  if (c.byKey) {
    game.engine->input().pushBack();
    game.frame();
  } else {
    game.tapAt(centreOf(game, "Resume"));
  }
  EXPECT_FALSE(game.engine->pausedFor(fl::Engine::PauseReason::Player));
  EXPECT_FALSE(named(game, "PausePanel").activeSelf());
  // These frames run with the game going again, so time can be seen to move and a throw wrongly
  // caused by the last tap would have shown.
  game.frames(3);
  EXPECT_GT(game.engine->time().now, t);
  EXPECT_EQ(m.currentFlyTarhetRight, rightTarget) << "the taps on the controls threw nothing";
  EXPECT_EQ(m.currentFlyTarhetLeft, leftTarget);
  EXPECT_FALSE(m.onPunch);
}

INSTANTIATE_TEST_SUITE_P(Flow, Pause, ::testing::Values(PauseCase{"CornerControl", false}, PauseCase{"BackKey", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Leaving from the pause panel is neither a loss nor a retry: it goes straight to the menu, and
// the player's pause must not outlive the scene.
TEST(Pause, MenuLeavesWithoutEndingTheGame) {
  FlowGame game;
  game.finishIntro();
  game.tapAt(centreOf(game, "PauseControl"));
  MovingChar& m = *game.mc();
  // Read before the tap on Menu, because the object behind m belongs to the scene that is about to
  // go.
  EXPECT_FALSE(m.GameOver);
  game.tapAt(centreOf(game, "Menu"));
  game.frame();
  EXPECT_EQ(game.sceneName(), "Menu");
  EXPECT_FALSE(game.engine->pausedFor(fl::Engine::PauseReason::Player)) << "the menu runs";
  EXPECT_TRUE(game.ads.shown.empty()) << "no advert on the way out";
  EXPECT_FALSE(game.engine->input().onBack) << "the back key is the game's only while it runs";
}

TEST(Pause, NoControlOnceTheGameIsOver) {
  FlowGame game;
  game.finishIntro();
  EXPECT_TRUE(named(game, "PauseControl").activeInHierarchy());
  game.loseTheGame();
  game.frame();
  EXPECT_FALSE(named(game, "PauseControl").activeSelf());
  // With the control hidden the back key is the other way into the pause, so it has to be refused
  // here as well.
  game.engine->input().pushBack();
  game.frame();
  EXPECT_FALSE(game.engine->pausedFor(fl::Engine::PauseReason::Player)) << "the choice screen is no game to pause";
}

// ---- a lost life ---------------------------------------------------------------------------------

// The screen's edges flash red for a moment and the hearts swell and settle; the camera is left alone.
TEST(LostLife, FlashesTheEdgesRedAndPulsesTheHearts) {
  FlowGame game;
  game.finishIntro();
  MovingChar& m = *game.mc();
  fl::Object& flash = named(game, "DamageFlash");
  EXPECT_FALSE(flash.activeSelf());
  // A frame of layout first, so that the heart's size at rest is a real measure to compare with.
  game.frame();
  const fl::Object& heart = *m.LifesImg->child(3);
  const float heartBefore = heart.get<fl::UiRect>()->screenRect.size().y;
  fl::Object* camera = game.engine->scene().find("Main Camera");
  const fl::Vec3 cameraAt = camera->position();

  m.MinusHP();
  game.frame();
  ASSERT_TRUE(flash.activeSelf());
  ASSERT_EQ(flash.childCount(), 4u);
  // Each of the four edge images must be clearly visible (w is the alpha) and red: high in x, low
  // in y.
  for (const fl::Object* edge : flash.children()) {
    const fl::Image& im = *edge->get<fl::Image>();
    EXPECT_GT(im.color.w, 0.4f);
    EXPECT_GT(im.color.x, 0.9f);
    EXPECT_LT(im.color.y, 0.3f);
  }
  float tallest = 0.f;
  // The swelling rises and falls, so the largest size over twelve frames is kept rather than the
  // size at one chosen moment.
  for (int i = 0; i < 12; ++i) {
    game.frame();
    tallest = std::max(tallest, heart.get<fl::UiRect>()->screenRect.size().y);
  }
  EXPECT_GT(tallest, heartBefore * 1.1f) << "the hearts swell";
  game.run(0.5f);
  EXPECT_FALSE(flash.activeSelf()) << "a short flash";
  EXPECT_NEAR(heart.get<fl::UiRect>()->screenRect.size().y, heartBefore, 0.5f) << "and settle";
  // The position must be exactly the old one, so even a small shake left over would fail.
  EXPECT_EQ(camera->position(), cameraAt);
}

// ---- a video that could not be shown -------------------------------------------------------------

TEST(VideoFailed, SaysSoForTwoSeconds) {
  FlowGame game;
  game.loseWithAContinueOffered();
  MovingChar& m = *game.mc();
  game.tapCube(m.GoOnCubeInst);
  game.ads.finish("rewardedVideo", fl::ShowResult::Failed);
  game.frames(2);
  fl::Object& message = named(game, "Message");
  EXPECT_TRUE(message.activeInHierarchy());
  EXPECT_EQ(message.get<fl::Text>()->text, "The video could not be shown.");
  // The checks after about 1.5 and 2.1 seconds enclose the two seconds from both sides: still
  // shown at the first, gone at the second.
  game.run(1.5f);
  EXPECT_TRUE(message.activeSelf());
  game.run(0.6f);
  EXPECT_FALSE(message.activeSelf());
}

}  // namespace
}  // namespace flow_test
