// The first-run lesson as a player sees it at the four phone sizes: the hand's fingertip on the
// middle cube, where a tap throws, and every line of the lesson readable over the glowing sun.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "render_fixture.h"
#include "scenes/scenes.h"
#include "tutorial/tutorial.h"

namespace rendertest {
namespace {

class LessonScreen : public RenderTest, public ::testing::WithParamInterface<PhoneSize> {
 protected:
  void startLesson() {
    const PhoneSize s = GetParam();
    run([](fl::Scene&) {}, 0, s.w, s.h);  // the engine and the drawing; the real scenes come next
    scenes::registerAll(*engine);
    engine->loadScene("Game");
    for (int i = 0; i < 200 && !mc(); ++i) engine->frame(1.f / 60.f);
    for (int i = 0; i < 400 && !mc()->tutorial; ++i) engine->frame(1.f / 60.f);
    ASSERT_TRUE(mc()->tutorial) << "the lesson never started";
    lesson = mc()->object().get<Tutorial>();
  }
  MovingChar* mc() const {
    fl::Object* ch = engine->hasSceneLoaded() ? engine->scene().find("Char") : nullptr;
    return ch ? ch->get<MovingChar>() : nullptr;
  }
  void expectReadable(const fl::Object& line) {
    const fl::Text& t = *line.get<fl::Text>();
    SCOPED_TRACE("\"" + t.text + "\"");
    std::size_t glyphs = 0;
    EXPECT_GE(textContrast(line.get<fl::UiRect>()->screenRect, t.color, glyphs), 4.5f);
    EXPECT_GT(glyphs, 100u);
  }
  Tutorial* lesson = nullptr;
};

TEST_P(LessonScreen, TheHandPointsWhereATapThrowsAndEveryLineReads) {
  startLesson();
  frame();
  // The fingertip: the hand's topmost white pixel.
  const fl::Rect hand = lesson->tutorial->child(8)->get<fl::UiRect>()->screenRect;
  int tipX = -1, tipY = -1;
  for (int y = std::min(h - 1, int(hand.max.y)); y >= std::max(0, int(hand.min.y)) && tipY < 0; --y)
    for (int x = std::max(0, int(hand.min.x)); x < std::min(w, int(hand.max.x)); ++x) {
      const Pixel p = at(x, y);
      if (p.r > 230 && p.g > 230 && p.b > 230) {
        tipX = x;
        tipY = y;
        break;
      }
    }
  ASSERT_GE(tipY, 0) << "no hand drawn";
  // A tap throws at lane 0: the middle cube's square around its aim point.
  const fl::Vec3 aim = mc()->accTarget[0]->position();
  const fl::Vec2 lo = project(aim - fl::Vec3(0.45f, 0.45f, 0.f)), hi = project(aim + fl::Vec3(0.45f, 0.45f, 0.f));
  EXPECT_GE(tipX, lo.x);
  EXPECT_LE(tipX, hi.x);
  EXPECT_GE(tipY, lo.y) << "the fingertip is below the middle cube";
  EXPECT_LE(tipY, hi.y) << "the fingertip is above the middle cube";

  const fl::Object* tapLine = lesson->tutorial->findChild("TapInstruction");
  ASSERT_TRUE(tapLine && tapLine->activeInHierarchy());
  expectReadable(*tapLine);

  // The first swipe stage's line sits where the sun glows.
  mc()->object().get<Tutorial>()->Tappin(true);
  for (int i = 0; i < 3; ++i) frame();
  ASSERT_EQ(lesson->tutorialStage, 1);
  expectReadable(*lesson->tutorial->child(0));
}

INSTANTIATE_TEST_SUITE_P(Phones, LessonScreen, phoneSizes(), [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rendertest
