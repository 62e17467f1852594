// Score, the multiplier every tenth hit in a row, and the score, multiplier and praise captions.
#include <string>

#include "config.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"

namespace {

const char* praiseFor(int multiplier) {
  if (multiplier <= 2) return "NICE!";
  if (multiplier <= 4) return "PERFECT!";
  if (multiplier <= 7) return "AWESOME!";
  if (multiplier <= 9) return "AMAZING!";
  return "OH MY GOD!";
}

// Turns a caption about its z axis, keeping its x and y angles.
void tiltBy(fl::UiRect& rect, float degrees) {
  fl::Vec3 e = fl::eulerAngles(rect.rotation);
  e.z += degrees;
  rect.rotation = fl::euler(e);
}

}  // namespace

void MovingChar::PlusScore() {
  Score += Multipler;
  scoreToMultipler += 1;
  if (scoreToMultipler == 10) {
    Multipler += 1;
    audioSource->playOneShot(getMultSound);
    // One wobble per game: a later rise resumes it rather than starting a second one.
    if (!multanimCou) multanimCou = startRoutine(multipleranimIE);
    startRoutine(FeedBackAnim());
    MultiplerTxt->setActive(true);
    MultiplerTxt->get<fl::Text>()->text = "x" + std::to_string(Multipler);
    if (Multipler % 3 == 0) initmagBonus = true;
    if (Multipler % 5 == 0) initlifeBonus = true;
    scoreToMultipler = 0;
  }
  if (Score >= 100) {
    if (fl::GameServices* games = engine().services().games)
      games->reportProgress(config::achievement_one_hundred, 100.0, [](bool) {});
  }
  scoreTxt->get<fl::Text>()->text = std::to_string(Score);
  startRoutine(AnimScore());
}

fl::Routine MovingChar::FeedBackAnim() {
  FeedBackTxt->setActive(true);
  fl::Text* text = FeedBackTxt->get<fl::Text>();
  fl::UiRect* rect = FeedBackTxt->get<fl::UiRect>();
  text->text = praiseFor(Multipler);
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 24; ++i) {
      // Held back from the screen while the lesson and its countdown run: it would cover the count.
      text->color.w = tutorial ? 0.f : 1.f;
      const int step = i < 12 ? 1 : -1;
      text->fontSize += step;
      tiltBy(*rect, static_cast<float>(step));
      co_await fl::wait(0.01f);
    }
  }
  FeedBackTxt->setActive(false);
}

fl::Routine MovingChar::AnimScore() {
  fl::Text* text = scoreTxt->get<fl::Text>();
  for (int i = 0; i < 10; ++i) {
    text->fontSize += i < 5 ? 5 : -5;
    co_await fl::wait(0.02f);
  }
}

fl::Routine MovingChar::MultiplerAnim() {
  fl::UiRect* rect = MultiplerTxt->get<fl::UiRect>();
  for (;;) {
    for (int i = 0; i < 12; ++i) {
      tiltBy(*rect, i < 6 ? 2.f : -2.f);
      co_await fl::wait(0.01f);
    }
  }
}
