// The first-run lesson: the nine stages taken with scripted gestures, wrong gestures, the hand, the
// countdown, and the stored setting that skips or brings back the lesson.
#include <string>

#include "flow/flow_fixture.h"

namespace tutorial_test {
namespace {

using flow_test::FlowGame;
using flow_test::Options;

// Gesture k of the lesson (0 tap, 1..8 the swipes clockwise from up), in pixels with y up. Whole
// pixels, so the straight swipes have an exact zero component.
const fl::Vec2 kSwipe[9] = {{0, 0},    {0, 240},     {170, 170}, {240, 0},   {170, -170},
                            {0, -240}, {-170, -170}, {-240, 0},  {-170, 170}};
// Same order as kSwipe, so one index picks both. The names also become test name suffixes, which
// gtest limits to letters and digits.
const char* const kGestureName[9] = {"Tap", "Up", "UpRight", "Right", "DownRight", "Down", "DownLeft", "Left", "UpLeft"};

// Centres the gesture on (540, 900): k = 1 runs from (540, 780) to (540, 1020). A tap has zero
// length, so it starts and ends on the centre itself.
void make(FlowGame& game, int k) {
  const fl::Vec2 from{540.f - kSwipe[k].x / 2, 900.f - kSwipe[k].y / 2};
  game.gesture(from, from + kSwipe[k]);
}

// Ties a gesture index to the lesson's own flag for it. The cases must follow the order of kSwipe;
// callers pass 0 to 8, and 8 is taken by the default.
bool flagOf(const Tutorial& t, int k) {
  switch (k) {
    case 0: return t.Tappin();
    case 1: return t.SwipeVerticalUp();
    case 2: return t.SwipeUpRight();
    case 3: return t.SwipeHorizRight();
    case 4: return t.SwipeDownRight();
    case 5: return t.SwipeVerticalDown();
    case 6: return t.SwipeDownLeft();
    case 7: return t.SwipeHorizLeft();
    default: return t.SwipeUpLeft();
  }
}

// Leaves the lesson marked as not done, so the game opens with it instead of going straight into
// play.
Options firstRun() {
  Options o;
  o.tutorialDone = false;
  return o;
}

// Returns void because gtest's fatal assertions need it. Every test calls this before its first
// gesture, since the lesson has not begun when the game is created.
void startLesson(FlowGame& game) {
  ASSERT_TRUE(game.until([&] { return game.mc()->tutorial; })) << "the lesson never started";
}

// Takes stages 0..upTo-1 and waits for the fists to come home, so flight targets are at rest.
void takeStages(FlowGame& game, int upTo) {
  Tutorial& t = *game.lesson();
  for (int k = 0; k < upTo; ++k) {
    make(game, k);
    // Stages 0 to 7 show their end by raising tutorialStage. The last one leaves it at 8, so there
    // the overlay going away is the sign.
    ASSERT_TRUE(game.until([&] { return k < 8 ? t.tutorialStage == k + 1 : !t.tutorial->activeSelf(); }, 10))
        << "stage " << k;
  }
  game.run(1.f);
}

TEST(Lesson, TheWholeLessonWithTheCountdown) {
  FlowGame game(firstRun());
  startLesson(game);
  MovingChar& m = *game.mc();
  Tutorial& t = *game.lesson();
  fl::Object& overlay = *t.tutorial;
  EXPECT_TRUE(m.StopMoving);
  EXPECT_TRUE(overlay.activeSelf());
  EXPECT_TRUE(overlay.child(8)->activeSelf()) << "the hand";
  // Children 0 to 7 belong to the swipe stages, shifted by one: child k is shown in stage k + 1.
  // The tap stage therefore has none of them, and child 8 is the hand.
  for (std::size_t k = 0; k < 8; ++k) EXPECT_FALSE(overlay.child(k)->activeSelf()) << "the tap stage shows only the hand";
  EXPECT_EQ(t.tutorialStage, 0);

  for (int k = 0; k <= 8; ++k) {
    SCOPED_TRACE(kGestureName[k]);
    make(game, k);
    if (k < 8) {
      ASSERT_TRUE(game.until([&] { return t.tutorialStage == k + 1; }, 10));
      EXPECT_TRUE(overlay.child(static_cast<std::size_t>(k))->activeSelf());
      if (k >= 1) {
        // From stage 2 on, the previous stage's child must have been switched off, so that one
        // shows at a time.
        EXPECT_FALSE(overlay.child(static_cast<std::size_t>(k - 1))->activeSelf());
      }
      // A flag left set from an earlier gesture would finish the next stage without the player
      // doing anything.
      EXPECT_FALSE(flagOf(t, k + 1)) << "cleared before it is awaited";
      EXPECT_TRUE(m.StopMoving && m.tutorial);
    }
  }
  ASSERT_TRUE(game.until([&] { return !overlay.activeSelf(); }, 10));
  EXPECT_EQ(t.tutorialStage, 8);

  // The countdown: "3", "2", "1", half a second each, the world halted until it ends.
  fl::Object& timer = *t.timer;
  ASSERT_TRUE(timer.activeSelf());
  const double start = game.engine->time().now;
  // The first text is on screen already when the clock starts, so it is entered at 0.0; the loop
  // adds a text only when it differs from the last one.
  std::vector<std::pair<std::string, double>> texts{{timer.get<fl::Text>()->text, 0.0}};
  // The limit of 3 seconds, twice the expected 1.5, ends the loop even if the timer stays up.
  while (timer.activeSelf() && game.engine->time().now - start < 3.0) {
    EXPECT_TRUE(m.StopMoving && m.tutorial);
    // The setting may be written only once the count has ended; LeaveEarly depends on the same
    // rule.
    EXPECT_FALSE(game.engine->settings().has("GetTutorial"));
    game.frame();
    const std::string& now = timer.get<fl::Text>()->text;
    // The timer can close during this frame, so its text counts only while it is still active.
    if (timer.activeSelf() && now != texts.back().first) texts.emplace_back(now, game.engine->time().now - start);
  }
  const double ended = game.engine->time().now - start;
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].first, "3");
  EXPECT_EQ(texts[1].first, "2");
  EXPECT_EQ(texts[2].first, "1");
  // Times are read once a frame, so a change is seen up to a frame late; the tolerances widen from
  // 0.03 to 0.07 as the count goes on.
  EXPECT_NEAR(texts[1].second, 0.5, 0.03);
  EXPECT_NEAR(texts[2].second, 1.0, 0.05);
  EXPECT_NEAR(ended, 1.5, 0.07);
  EXPECT_FALSE(timer.activeSelf());
  EXPECT_FALSE(m.StopMoving);
  EXPECT_FALSE(m.tutorial);
  EXPECT_EQ(game.engine->settings().getInt("GetTutorial", 0), 1);
}

// The parameter is the stage under test, reached by taking all the stages before it.
class WrongGestures : public ::testing::TestWithParam<int> {};

TEST_P(WrongGestures, ThrowNothingAndAdvanceNothing) {
  const int stage = GetParam();
  FlowGame game(firstRun());
  startLesson(game);
  takeStages(game, stage);
  MovingChar& m = *game.mc();
  Tutorial& t = *game.lesson();
  auto hand = [&]() -> fl::UiRect& { return *t.tutorial->child(8)->get<fl::UiRect>(); };
  ASSERT_EQ(t.tutorialStage, stage);
  for (int k = 0; k <= 8; ++k) {
    // The stage's own gesture is left for the end. Stage 1 thus tries seven wrong gestures, and
    // the other stages eight.
    if (k == stage || (stage == 1 && k == 0)) continue;  // a tap counts as the upward swipe
    SCOPED_TRACE(kGestureName[k]);
    // Copies of both fists' targets: a throw by either hand would change one of them. takeStages
    // has let earlier throws finish, so nothing else should move them.
    const fl::Vec3 left = m.currentFlyTarhetLeft, right = m.currentFlyTarhetRight;
    const int swishes = game.played("swish");
    make(game, k);
    game.frames(3);
    EXPECT_EQ(t.tutorialStage, stage);
    EXPECT_FALSE(flagOf(t, stage));
    EXPECT_EQ(m.currentFlyTarhetLeft, left);
    EXPECT_EQ(m.currentFlyTarhetRight, right);
    EXPECT_EQ(game.played("swish"), swishes + 1) << "the swish still plays";
    // Read three frames after the gesture, while the shake is still under way; the identity
    // rotation is the upright hand.
    EXPECT_FALSE(fl::approxEqual(hand().rotation, fl::Quat(1.f, 0.f, 0.f, 0.f))) << "the hand shakes";
  }
  game.run(0.4f);
  EXPECT_TRUE(fl::approxEqual(hand().rotation, fl::Quat(1.f, 0.f, 0.f, 0.f))) << "and stops upright";
  make(game, stage);
  // Stops as soon as the flag is up. The stage itself is checked after one more frame, in which
  // the lesson acts on the flag.
  ASSERT_TRUE(game.until([&] { return flagOf(t, stage); }, 10)) << "the stage's own gesture still counts";
  game.frame();
  if (stage < 8) {
    EXPECT_EQ(t.tutorialStage, stage + 1);
  }
  // There is no stage 9, so finishing stage 8 shows in the overlay closing.
  if (stage == 8) {
    EXPECT_FALSE(t.tutorial->activeSelf());
  }
}

// The tap, the stage that also accepts a tap, a diagonal swipe in the middle, and the last stage,
// which ends differently.
INSTANTIATE_TEST_SUITE_P(Lesson, WrongGestures, ::testing::Values(0, 1, 4, 8),
                         [](const auto& info) { return std::string(kGestureName[info.param]); });

// The tap stage has a line of its own beside the hand; the first swipe stage puts its own up instead.
TEST(Lesson, TheTapStageSaysWhatToDo) {
  FlowGame game(firstRun());
  startLesson(game);
  Tutorial& t = *game.lesson();
  fl::Object* line = t.tutorial->findChild("TapInstruction");
  ASSERT_NE(line, nullptr);
  // Checks the parents as well: the line could be active itself and still be hidden by an inactive
  // overlay.
  EXPECT_TRUE(line->activeInHierarchy());
  EXPECT_EQ(line->get<fl::Text>()->text, "TAP TO THROW");
  make(game, 0);
  ASSERT_TRUE(game.until([&] { return t.tutorialStage == 1; }, 10));
  game.frame();
  EXPECT_FALSE(line->activeSelf());
  EXPECT_TRUE(t.tutorial->child(0)->activeSelf());
}

// A praise caption earned during the countdown keeps its time on the trace but stays off the screen
// until the count is over: it would cover the numbers.
TEST(Lesson, PraiseWaitsOffScreenWhileTheCountdownRuns) {
  FlowGame game(firstRun());
  startLesson(game);
  takeStages(game, 8);
  make(game, 8);
  Tutorial& t = *game.lesson();
  MovingChar& m = *game.mc();
  ASSERT_TRUE(game.until([&] { return t.timer->activeSelf(); }, 120));
  // At 1.2 of the countdown's 1.5 seconds about 0.3 remain, so the caption can start during the
  // count and still be up after it.
  game.run(1.2f);
  ASSERT_TRUE(m.tutorial) << "still counting";
  for (int i = 0; i < 10; ++i) m.PlusScore();  // a rise: "NICE!"
  game.frame();
  fl::Text& praise = *m.FeedBackTxt->get<fl::Text>();
  // The caption is hidden by alpha alone. The object stays active, as it would for a visible
  // caption.
  EXPECT_TRUE(m.FeedBackTxt->activeSelf());
  EXPECT_EQ(praise.text, "NICE!");
  EXPECT_EQ(praise.color.w, 0.f) << "not over the countdown";
  ASSERT_TRUE(game.until([&] { return !m.tutorial; }, 60));
  game.frames(2);
  ASSERT_TRUE(m.FeedBackTxt->activeSelf());
  EXPECT_EQ(praise.color.w, 1.f) << "shown once the count is over";
}

TEST(Lesson, ATapCountsAsTheUpwardSwipe) {
  FlowGame game(firstRun());
  startLesson(game);
  takeStages(game, 1);
  MovingChar& m = *game.mc();
  make(game, 0);
  ASSERT_TRUE(game.until([&] { return game.lesson()->tutorialStage == 2; }, 10));
  // Lane targets share the gesture numbering, so index 1 is up. An exact match shows that the tap
  // was aimed there and not at the centre lane, index 0.
  EXPECT_EQ(m.currentFlyTarhetLeft, m.accTarget[1]->position()) << "thrown at the up lane";
}

TEST(Lesson, TheHandPulsesThenSlidesFromHome) {
  FlowGame game(firstRun());
  startLesson(game);
  Tutorial& t = *game.lesson();
  fl::UiRect& hand = *t.tutorial->child(8)->get<fl::UiRect>();
  const fl::Vec2 home = hand.anchoredPosition;
  const fl::Vec2 size0 = hand.sizeDelta;
  // Smallest and largest size are kept for each axis separately, so the check below demands a
  // swing of 25 in both width and height. The 120 frames must contain a whole cycle.
  fl::Vec2 lo = size0, hi = size0;
  for (int i = 0; i < 120; ++i) {
    game.frame();
    lo = glm::min(lo, hand.sizeDelta);
    hi = glm::max(hi, hand.sizeDelta);
  }
  EXPECT_EQ(hi - lo, fl::Vec2(25.f)) << "swells by 25 and shrinks back each cycle";
  EXPECT_EQ(hand.anchoredPosition, home) << "the tap stage does not move it";

  make(game, 0);  // stage 1: up
  ASSERT_TRUE(game.until([&] { return t.tutorialStage == 1; }, 10));
  // Taken at the moment the stage changes, at whatever point the pulse had reached; the swipe
  // stages must not resize the hand any more.
  const fl::Vec2 kept = hand.sizeDelta;
  EXPECT_EQ(hand.anchoredPosition, home) << "each swipe stage starts at home";
  float top = home.y;
  for (int i = 0; i < 120; ++i) {
    game.frame();
    EXPECT_EQ(hand.anchoredPosition.x, home.x);
    // The slide goes upward only and restarts at home, so the hand is never below it, and x stays
    // fixed for a straight swipe.
    EXPECT_GE(hand.anchoredPosition.y, home.y);
    top = std::max(top, hand.anchoredPosition.y);
  }
  EXPECT_FLOAT_EQ(top - home.y, 147.f) << "49 steps of 3";
  EXPECT_EQ(hand.sizeDelta, kept) << "keeps the size it had when the tap came";

  make(game, 1);  // stage 2: up-right, from home again
  ASSERT_TRUE(game.until([&] { return t.tutorialStage == 2; }, 10));
  EXPECT_EQ(hand.anchoredPosition, home);
  game.frames(10);
  const fl::Vec2 d = hand.anchoredPosition - home;
  EXPECT_GT(d.x, 0.f);
  // Exact equality holds because a diagonal slide advances both axes by the same amount each
  // frame.
  EXPECT_EQ(d.x, d.y);
}

TEST(Lesson, TheNextGameSkipsItAndErasingSettingsBringsItBack) {
  bool erase = false;
  Options o = firstRun();
  // Captures erase by reference, so changing it later affects the next scene load. It is declared
  // before game and so outlives it.
  o.adjust = [&erase](scenes::GameScene& g) { g.moving->DeletePreferences = erase; };
  FlowGame game(o);
  startLesson(game);
  takeStages(game, 9);
  // takeStages has already run one second of the countdown; this waits out the rest, after which
  // the setting is stored.
  ASSERT_TRUE(game.until([&] { return !game.mc()->tutorial; }, 200));
  ASSERT_EQ(game.engine->settings().getInt("GetTutorial", 0), 1);

  game.engine->loadScene("Game");
  game.finishIntro();
  EXPECT_FALSE(game.mc()->tutorial);
  EXPECT_FALSE(game.mc()->StopMoving) << "straight from the intro into play";
  EXPECT_FALSE(game.lesson()->tutorial->activeSelf());

  erase = true;
  game.engine->loadScene("Game");
  startLesson(game);
  // The stored 1 was there before this load, so its absence shows that the erase took place, and
  // the new lesson has not yet written it again.
  EXPECT_FALSE(game.engine->settings().has("GetTutorial"));
  EXPECT_TRUE(game.lesson()->tutorial->activeSelf());
}

// Leaving before the countdown has ended records nothing: the lesson comes again next time.
class LeaveEarly : public ::testing::TestWithParam<int> {};

TEST_P(LeaveEarly, LeavesTheSettingUnchanged) {
  const int stagesTaken = GetParam();  // 9: all gestures made, during the countdown
  FlowGame game(firstRun());
  startLesson(game);
  // Does not use takeStages, whose closing one-second run would use up most of the 1.5-second
  // countdown before the scene is left.
  for (int k = 0; k < stagesTaken; ++k) {
    make(game, k);
    ASSERT_TRUE(game.until([&] { return k < 8 ? game.lesson()->tutorialStage == k + 1 : game.lesson()->timer->activeSelf(); }, 10));
  }
  if (stagesTaken == 9) {
    ASSERT_TRUE(game.mc()->tutorial) << "the countdown is still on";
  }
  game.engine->loadScene("Menu");
  game.frame();
  EXPECT_FALSE(game.engine->settings().has("GetTutorial"));
  game.engine->loadScene("Game");
  startLesson(game);
  // The lesson starts over from the tap; the stages taken before leaving are not remembered.
  EXPECT_EQ(game.lesson()->tutorialStage, 0);
}

INSTANTIATE_TEST_SUITE_P(Lesson, LeaveEarly, ::testing::Values(3, 9),
                         [](const auto& info) { return info.param == 9 ? std::string("DuringTheCountdown")
                                                                       : std::string("DuringTheLesson"); });

TEST(Lesson, FieldsInTheTrace) {
  FlowGame game(firstRun());
  startLesson(game);
  // Notes the name of each visited field and leaves its value alone. The three overloads cover the
  // field types the lesson passes: flags, the stage number and object references.
  struct Names : fl::FieldVisitor {
    std::vector<std::string> names;
    void field(const char* n, bool&) override { names.push_back(n); }
    void field(const char* n, int&) override { names.push_back(n); }
    void field(const char* n, fl::ObjectRef&) override { names.push_back(n); }
  } seen;
  game.lesson()->visitFields(seen);
  const std::vector<std::string> want{"tutorial",          "timer",         "moving",          "tappin",
                                      "swipeHorizLeft",    "swipeHorizRight", "swipeVerticalUp", "swipeVerticalDown",
                                      "swipeUpRight",      "swipeDownRight",  "swipeUpLeft",     "swipeDownLeft",
                                      "tutorialStage"};
  // Compares order as well as names, so adding, renaming or moving a visited field means changing
  // this list too.
  EXPECT_EQ(seen.names, want);
}

}  // namespace
}  // namespace tutorial_test
