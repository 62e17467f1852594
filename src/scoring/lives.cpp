// Lives with their four icons, the loss of the last one that ends the game, and the icon pulse.
#include <cstdint>

#include "config.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "track/fist.h"

namespace {

void setIconAlpha(const fl::ObjectRef& row, int icon, float alpha) {
  row->child(static_cast<std::size_t>(icon))->get<fl::Image>()->color.w = alpha;
}

}  // namespace

void MovingChar::MinusHP() {
  if (lifescount - 1 < 0) {
    StopMoving = true;
    leftfist->get<Fist>()->ChangeColor(startColor, startColor);
    fl::GameServices* games = engine().services().games;
    if (games && games->isSignedIn())
      games->reportScore(static_cast<int64_t>(Score), config::leaderboard_ratings, [](bool) {});
    GameOver = true;
    magneteBonus = false;
  } else {
    lifescount -= 1;
    // The lit icons are always the last `lifescount` ones: losses dim from icon 0 upward.
    for (int k = 0; k <= 3 - lifescount; ++k) setIconAlpha(LifesImg, k, 0.5f);
  }
  MultiplerTxt->setActive(false);
  Multipler = 1;
  scoreToMultipler = 0;
  if (multanimCou) {
    stopRoutine(multanimCou);
    multanimCou.reset();
  }
  startRoutine(AnimLifes());
  if (damageFlash) {
    if (damageFlashCou.running()) stopRoutine(damageFlashCou);
    damageFlashCou = startRoutine(DamageFlash());
  }
}

void MovingChar::PlusHP() {
  if (lifescount <= 3) {
    lifescount += 1;
    for (int k = 3; k >= 4 - lifescount; --k) setIconAlpha(LifesImg, k, 1.f);
  }
  startRoutine(AnimLifes());
}

void MovingChar::GetFullHP() {
  if (lifescount <= 3) {
    lifescount = 4;
    for (int k = 3; k >= 0; --k) setIconAlpha(LifesImg, k, 1.f);
  }
  startRoutine(AnimLifes());
}

// The screen's edges glow red and fade out over about a third of a second.
fl::Routine MovingChar::DamageFlash() {
  constexpr int kSteps = 20;
  constexpr float kStrongest = 0.7f;
  damageFlash->setActive(true);
  for (int i = 0; i <= kSteps; ++i) {
    const float a = kStrongest * (1.f - static_cast<float>(i) / kSteps);
    for (fl::Object* edge : damageFlash->children())
      if (fl::Image* im = edge->get<fl::Image>()) im->color.w = a;
    co_await fl::wait(0.016f);
  }
  damageFlash->setActive(false);
}

fl::Routine MovingChar::AnimLifes() {
  fl::UiRect* rect = LifesImg->get<fl::UiRect>();
  for (int i = 0; i < 10; ++i) {
    // Width and height together; the anchors stay, so the change goes to the size delta.
    rect->sizeDelta += fl::Vec2(i < 5 ? 4.f : -4.f);
    co_await fl::wait(0.02f);
  }
}
