// Gestures through scripted pointer input: the table rows, the sector bounds, the fist choice, the
// input gate and requests that arrive faster than the fixed tick.
#include <cmath>

#include "fixture.h"

namespace player_test {
namespace {

// The sector-bound offsets below depend on this point: they are multiples of the float spacing at
// kFrom plus offset, so adding and then subtracting kFrom gives them back unchanged. Moving it can
// round the release position and push a bound case into the next sector.
constexpr fl::Vec2 kFrom{540.f, 1000.f};

enum class Side { Left, Right };

struct GestureCase {
  const char* name;
  fl::Vec2 offset;  // release - press, pixels (y up)
  int lane;
  Side fist;
  // Getter of the lesson flag the gesture must raise, held as a pointer to member so that the
  // table can name it.
  bool (Tutorial::*flag)() const;
  // Counted in degrees away from straight up, 0 to 180, without a side: left and right both give
  // 90.
  float angle;  // expected angle, or NaN when not checked exactly
};

bool (Tutorial::*const kTap)() const = &Tutorial::Tappin;
bool (Tutorial::*const kUp)() const = &Tutorial::SwipeVerticalUp;
bool (Tutorial::*const kUpRight)() const = &Tutorial::SwipeUpRight;
bool (Tutorial::*const kRight)() const = &Tutorial::SwipeHorizRight;
bool (Tutorial::*const kDownRight)() const = &Tutorial::SwipeDownRight;
bool (Tutorial::*const kDown)() const = &Tutorial::SwipeVerticalDown;
bool (Tutorial::*const kDownLeft)() const = &Tutorial::SwipeDownLeft;
bool (Tutorial::*const kLeft)() const = &Tutorial::SwipeHorizLeft;
bool (Tutorial::*const kUpLeft)() const = &Tutorial::SwipeUpLeft;

// NaN differs from everything, itself included, so rows holding it are sorted out with isnan
// rather than by comparison.
const float kAny = std::nanf("");

// Offsets that make the stored 32-bit angle exactly a sector bound, or the next float above it.
// Mirrored in x they give the same angle on the left-hand side.
constexpr fl::Vec2 k22{117.101135f, 282.707153f}, k22up{115.953064f, 279.935425f};
// 278.09 / 115.19 is about 2.4142, the tangent of 67.5 degrees; x is the numerator because the
// angle is counted from the vertical.
constexpr fl::Vec2 k67{278.087769f, 115.187744f}, k67up{281.783264f, 116.718384f};
// The two differ by about 0.00006 in y alone, one float step at the release height of about 885,
// which is enough to lift the angle past 112.5.
constexpr fl::Vec2 k112{277.163818f, -114.804993f}, k112up{277.163818f, -114.805054f};
constexpr fl::Vec2 k157{114.805054f, -277.164001f}, k157up{114.804932f, -277.163879f};
fl::Vec2 mirror(fl::Vec2 v) { return {-v.x, v.y}; }
// The second argument just gives the direction; any value larger than b would do.
float above(float b) { return std::nextafter(b, 1000.f); }

// With both fists resting, lanes 0 to 4 take the left and 5 to 8 the right. Up to 22.5 degrees is
// up on both sides; beyond it the sign of x picks lane 2 or 8. Past 157.5 the sides join again:
// 157.5 on the right is lane 4, on the left lane 6, and the next float above is lane 5 for both.
const GestureCase kGestures[] = {
    {"tap", {0.f, 0.f}, 0, Side::Left, kTap, 0.f},
    {"up", {0.f, 300.f}, 1, Side::Left, kUp, 0.f},
    {"up-right", {250.f, 250.f}, 2, Side::Left, kUpRight, kAny},
    {"right", {300.f, 0.f}, 3, Side::Left, kRight, 90.f},
    {"down-right", {250.f, -250.f}, 4, Side::Left, kDownRight, kAny},
    {"down", {0.f, -300.f}, 5, Side::Right, kDown, 180.f},
    {"down-left", {-250.f, -250.f}, 6, Side::Right, kDownLeft, kAny},
    {"left", {-300.f, 0.f}, 7, Side::Right, kLeft, 90.f},
    {"up-left", {-250.f, 250.f}, 8, Side::Right, kUpLeft, kAny},
    // One pixel is already a swipe.
    {"one pixel right", {1.f, 0.f}, 3, Side::Left, kRight, 90.f},
    {"one pixel left", {-1.f, 0.f}, 7, Side::Right, kLeft, 90.f},
    {"one pixel up", {0.f, 1.f}, 1, Side::Left, kUp, 0.f},
    {"one pixel down", {0.f, -1.f}, 5, Side::Right, kDown, 180.f},
    // Sector bounds: upper bounds inclusive.
    {"22.5 right", k22, 1, Side::Left, kUp, 22.5f},
    {"22.5 left", mirror(k22), 1, Side::Left, kUp, 22.5f},
    {"above 22.5 right", k22up, 2, Side::Left, kUpRight, above(22.5f)},
    {"above 22.5 left", mirror(k22up), 8, Side::Right, kUpLeft, above(22.5f)},
    {"67.5 right", k67, 2, Side::Left, kUpRight, 67.5f},
    {"67.5 left", mirror(k67), 8, Side::Right, kUpLeft, 67.5f},
    {"above 67.5 right", k67up, 3, Side::Left, kRight, above(67.5f)},
    {"above 67.5 left", mirror(k67up), 7, Side::Right, kLeft, above(67.5f)},
    {"112.5 right", k112, 3, Side::Left, kRight, 112.5f},
    {"112.5 left", mirror(k112), 7, Side::Right, kLeft, 112.5f},
    {"above 112.5 right", k112up, 4, Side::Left, kDownRight, above(112.5f)},
    {"above 112.5 left", mirror(k112up), 6, Side::Right, kDownLeft, above(112.5f)},
    {"157.5 right", k157, 4, Side::Left, kDownRight, 157.5f},
    {"157.5 left", mirror(k157), 6, Side::Right, kDownLeft, 157.5f},
    {"above 157.5 right", k157up, 5, Side::Right, kDown, above(157.5f)},
    {"above 157.5 left", mirror(k157up), 5, Side::Right, kDown, above(157.5f)},
};

bool anyFlag(const Tutorial& t) {
  return t.Tappin() || t.SwipeVerticalUp() || t.SwipeUpRight() || t.SwipeHorizRight() || t.SwipeDownRight() ||
         t.SwipeVerticalDown() || t.SwipeDownLeft() || t.SwipeHorizLeft() || t.SwipeUpLeft();
}

TEST(Gestures, EachGestureSendsItsFistToItsLane) {
  for (const GestureCase& c : kGestures) {
    SCOPED_TRACE(c.name);
    PlayerGame game;
    MovingChar& mc = *game.mc;
    // A resting fist has its rest position as target, so these copies are what the fist not chosen
    // must still show after the throw.
    const fl::Vec3 leftRest = mc.leftfistPos, rightRest = mc.rightfistPos;
    ASSERT_FALSE(anyFlag(game.lesson()));

    game.gesture(kFrom, kFrom + c.offset);
    EXPECT_TRUE(mc.initpunch);
    EXPECT_TRUE(mc.onPunch);
    if (!std::isnan(c.angle)) { EXPECT_EQ(mc.angle, c.angle); }
    // Zero counts as positive: a swipe straight down, (0, -300), gives the signs (1, -1, 1).
    // Lengths are kept apart from the signs, so its direction is (0, 300, 0).
    EXPECT_EQ(mc.deltaDir.x, c.offset.x >= 0.f ? 1.f : -1.f);
    EXPECT_EQ(mc.deltaDir.y, c.offset.y >= 0.f ? 1.f : -1.f);
    EXPECT_EQ(mc.deltaDir.z, 1.f);
    EXPECT_EQ(mc.direction, fl::Vec3(std::fabs(c.offset.x), std::fabs(c.offset.y), 0.f));
    EXPECT_EQ(game.count("swish"), 1);

    game.frame();  // the next fixed tick throws
    EXPECT_FALSE(mc.initpunch);
    const fl::Vec3 moved = c.fist == Side::Left ? mc.currentFlyTarhetLeft : mc.currentFlyTarhetRight;
    const fl::Vec3 unmoved = c.fist == Side::Left ? mc.currentFlyTarhetRight : mc.currentFlyTarhetLeft;
    EXPECT_EQ(moved, game.aim(c.lane));
    EXPECT_EQ(unmoved, c.fist == Side::Left ? rightRest : leftRest);
    // The outer parentheses are needed because a call binds tighter than the .* operator.
    EXPECT_TRUE((game.lesson().*c.flag)()) << "outside the lesson the flag is still set";
  }
}

// A tap and a swipe straight up share the angle 0 and the signs, so the zero length is what tells
// lane 0 from lane 1.
TEST(Gestures, TapIsZeroLengthWithUpwardSigns) {
  PlayerGame game;
  game.tap({300.f, 700.f});
  EXPECT_EQ(game.mc->startpos, fl::Vec3(300.f, 700.f, 0.f));
  EXPECT_EQ(game.mc->endPos, fl::Vec3(300.f, 700.f, 0.f));
  EXPECT_EQ(game.mc->angle, 0.f);
  EXPECT_EQ(game.mc->deltaDir, fl::Vec3(1.f));
  EXPECT_EQ(game.mc->direction, fl::Vec3(0.f));
}

// The 300 by 800 pixels between the two events are lost: start and end come out as one point when
// both fall in a single frame.
TEST(Gestures, PressAndReleaseInOneFrameIsATap) {
  PlayerGame game;
  game.press({100.f, 100.f});
  game.release({400.f, 900.f});
  game.frame();
  game.frame();
  EXPECT_EQ(game.mc->direction, fl::Vec3(0.f));
  EXPECT_EQ(game.mc->currentFlyTarhetLeft, game.aim(0));
}

// Fist choice: which fist takes a gesture depends on which one rests, and a fist without its collider
// never takes one.
struct ChoiceCase {
  const char* name;
  std::vector<fl::Vec2> before;  // gestures thrown first (one frame apart), to send fists away
  bool leftColliderOff, rightColliderOff;
  fl::Vec2 offset;
  int lane;
  Side fist;
};

// A fist at rest is preferred over one in flight, even against the side the direction would
// suggest; with both away the direction decides, up for the left and left for the right. A
// disabled collider outranks this: with the left collider off, the right fist is redirected even
// when it is already flying and the left one rests.
const ChoiceCase kChoices[] = {
    {"left away: right swipe goes right", {{0.f, 0.f}}, false, false, {300.f, 0.f}, 3, Side::Right},
    {"right away: down swipe goes left", {{0.f, -300.f}}, false, false, {0.f, -300.f}, 5, Side::Left},
    {"both away: up redirects the left", {{0.f, 0.f}, {300.f, 0.f}}, false, false, {0.f, 300.f}, 1, Side::Left},
    {"both away: left redirects the right", {{0.f, 0.f}, {300.f, 0.f}}, false, false, {-300.f, 0.f}, 7,
     Side::Right},
    {"left collider off: tap goes right", {}, true, false, {0.f, 0.f}, 0, Side::Right},
    {"left collider off, right away: still right", {{0.f, -300.f}}, true, false, {0.f, 300.f}, 1, Side::Right},
    {"right collider off: down goes left", {}, false, true, {0.f, -300.f}, 5, Side::Left},
    {"right collider off, left away: still left", {{0.f, 0.f}}, false, true, {-300.f, 0.f}, 7, Side::Left},
};

TEST(Gestures, FistChoiceByRestAndCollider) {
  for (const ChoiceCase& c : kChoices) {
    SCOPED_TRACE(c.name);
    PlayerGame game;
    MovingChar& mc = *game.mc;
    for (fl::Vec2 b : c.before) game.gesture(kFrom, kFrom + b);
    if (!c.before.empty()) game.frame();  // throw the last of them
    // Set after the earlier gestures, so that those are thrown with both colliders on.
    game.left().get<fl::SphereCollider>()->enabled = !c.leftColliderOff;
    game.right().get<fl::SphereCollider>()->enabled = !c.rightColliderOff;
    const fl::Vec3 otherBefore = c.fist == Side::Left ? mc.currentFlyTarhetRight : mc.currentFlyTarhetLeft;

    game.gesture(kFrom, kFrom + c.offset);
    game.frame();
    const fl::Vec3 chosen = c.fist == Side::Left ? mc.currentFlyTarhetLeft : mc.currentFlyTarhetRight;
    const fl::Vec3 other = c.fist == Side::Left ? mc.currentFlyTarhetRight : mc.currentFlyTarhetLeft;
    EXPECT_EQ(chosen, game.aim(c.lane));
    // The other fist flew on (its target may have been replaced on arrival, not by this gesture).
    if (!fl::approxEqual(otherBefore, other)) { EXPECT_NE(other, game.aim(c.lane)); }
  }
}

// The gate: input is read only in play and during the lesson.
struct GateCase {
  const char* name;
  bool introRunning, stopMoving, tutorial;
  bool open;
};

// The gate is open when tutorial is set, or when neither the intro runs nor StopMoving is set; the
// lesson flag wins over both.
const GateCase kGates[] = {
    {"intro", true, false, false, false},
    {"game over", false, true, false, false},
    {"continue", false, true, false, false},
    {"tutorial", false, true, true, true},
    {"intro with tutorial flag", true, false, true, true},
    {"play", false, false, false, true},
};

TEST(Gestures, InputGateInEachPhase) {
  for (const GateCase& c : kGates) {
    SCOPED_TRACE(c.name);
    Options o;
    o.finishIntro = !c.introRunning;
    PlayerGame game(o);
    MovingChar& mc = *game.mc;
    mc.StopMoving = c.stopMoving;
    mc.tutorial = c.tutorial;
    // The name is a plain char pointer, so one side is made a std::string to compare the text and
    // not the addresses.
    if (c.name == std::string("continue")) {
      // The fists are still turned aside from the game over while they come back.
      mc.leftfist->setLocalRotation(fl::euler(0.f, -70.f, 90.f));
      mc.rightfist->setLocalRotation(fl::euler(0.f, 70.f, -90.f));
      mc.GoOn = true;
    }
    // Stage 1 awaits an upward swipe, the gesture made below, so the lesson accepts it.
    if (c.tutorial) game.lesson().tutorialStage = 1;
    const fl::Vec3 leftTarget = mc.currentFlyTarhetLeft;
    game.gesture(kFrom, kFrom + fl::Vec2(0.f, 300.f));
    EXPECT_EQ(mc.initpunch, c.open);
    EXPECT_EQ(mc.onPunch, c.open);
    EXPECT_EQ(game.count("swish"), c.open ? 1 : 0);
    EXPECT_EQ(mc.endPos, c.open ? fl::Vec3(kFrom.x, kFrom.y + 300.f, 0.f) : fl::Vec3(0.f));
    game.frame();
    EXPECT_EQ(mc.currentFlyTarhetLeft, c.open ? game.aim(1) : leftTarget);
  }
}

TEST(Gestures, BeforeTheFirstReleaseFistsStayUntouched) {
  PlayerGame game;
  game.frames(30);
  EXPECT_FALSE(game.mc->onPunch);
  EXPECT_EQ(game.left().position(), game.mc->leftfistPos);
  EXPECT_EQ(game.left().tag(), "IdleFist");
  EXPECT_EQ(game.right().tag(), "IdleFist");
}

// The press falls in the intro and the release in play, so the gate lets the release through alone
// and startpos keeps its initial zero.
TEST(Gestures, PressWhileClosedIsNotRecorded) {
  Options o;
  o.finishIntro = false;
  PlayerGame game(o);
  game.press({200.f, 200.f});  // during the intro
  game.frame();
  for (int i = 0; i < 400 && game.mc->initPlayer; ++i) game.frame();
  ASSERT_FALSE(game.mc->initPlayer);
  EXPECT_EQ(game.mc->startpos, fl::Vec3(0.f));
  game.release({200.f, 200.f});
  game.frame();
  // Measured from (0, 0): a long swipe up and to the right, not a tap.
  EXPECT_EQ(game.mc->direction, fl::Vec3(200.f, 200.f, 0.f));
  EXPECT_FLOAT_EQ(game.mc->angle, 45.f);
}

TEST(Gestures, RejectedLessonGestureStillSwishes) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  mc.tutorial = true;
  mc.StopMoving = true;
  game.lesson().tutorialStage = 3;  // right is awaited
  const fl::Vec3 left = mc.currentFlyTarhetLeft, right = mc.currentFlyTarhetRight;
  game.gesture(kFrom, kFrom + fl::Vec2(0.f, -300.f));
  game.frame();
  EXPECT_EQ(game.count("swish"), 1);
  // A granted request would be used up by this tick as well, so the unchanged targets below are
  // the firmer sign that nothing was thrown.
  EXPECT_FALSE(mc.initpunch);
  EXPECT_EQ(mc.currentFlyTarhetLeft, left);
  EXPECT_EQ(mc.currentFlyTarhetRight, right);
  EXPECT_FALSE(anyFlag(game.lesson()));

  game.gesture(kFrom, kFrom + fl::Vec2(300.f, 0.f));
  game.frame();
  EXPECT_EQ(mc.currentFlyTarhetLeft, game.aim(3));
  EXPECT_TRUE(game.lesson().SwipeHorizRight());
}

// Tap and up share the angle 0, and in stage 1 the zero length is let pass: the fist goes to lane
// 1, not 0.
TEST(Gestures, TapDuringTheUpStageCountsAsUp) {
  PlayerGame game;
  game.mc->tutorial = true;
  game.lesson().tutorialStage = 1;
  game.tap(kFrom);
  game.frame();
  EXPECT_EQ(game.mc->currentFlyTarhetLeft, game.aim(1));
  EXPECT_TRUE(game.lesson().SwipeVerticalUp());
  EXPECT_FALSE(game.lesson().Tappin());
}

TEST(Gestures, TwoReleasesBeforeOneFixedTickThrowOnlyTheLater) {
  PlayerGame game;
  MovingChar& mc = *game.mc;
  // A quarter of the 0.02 second tick, so about one frame in four runs a fixed step and the three
  // frames of input below fit in between.
  const float shortFrame = 0.005f;
  // Line up just after a fixed step, so that the next three short frames run none.
  const uint64_t start = game.engine->time().fixedStep;
  for (int i = 0; i < 10 && game.engine->time().fixedStep == start; ++i) game.frame(shortFrame);
  const uint64_t step = game.engine->time().fixedStep;
  ASSERT_GT(step, start);
  const fl::Vec3 leftTarget = mc.currentFlyTarhetLeft;

  game.press(kFrom);
  game.release(kFrom);  // a tap
  game.frame(shortFrame);
  game.press(kFrom);
  game.frame(shortFrame);
  game.release(kFrom + fl::Vec2(0.f, -300.f));  // then a swipe down
  game.frame(shortFrame);
  ASSERT_EQ(game.engine->time().fixedStep, step) << "a fixed step ran between the releases";
  // Both releases were read and heard, but there is one pending request, and the later gesture has
  // replaced the earlier in it.
  EXPECT_EQ(game.count("swish"), 2);
  EXPECT_EQ(mc.angle, 180.f);

  for (int i = 0; i < 10 && game.engine->time().fixedStep == step; ++i) game.frame(shortFrame);
  EXPECT_EQ(mc.currentFlyTarhetRight, game.aim(5));
  EXPECT_EQ(mc.currentFlyTarhetLeft, leftTarget);
  // The tap's flag stays down as well: flags are raised by the throw, not by the release.
  EXPECT_FALSE(game.lesson().Tappin());
}

}  // namespace
}  // namespace player_test
