// The game-over choices: the tap on a choice cube, the fade out of the scene, the continue.
#include "flow/game_manager.h"

#include <utility>

#include "config.h"
#include "platform/engine.h"
#include "player/moving_char.h"
#include "track/enemy.h"
#include "track/occlusion_fog.h"

GameManager::GameManager() : gameId(config::gameId) {}

// A copy keeps the scene values; its listener registration is its own, made at its creation.
GameManager::GameManager(const GameManager& o)
    : fl::BehaviourOf<GameManager>(o),
      fl::AdsListener(o),
      gameId(o.gameId),
      testMode(o.testMode),
      BannerId(o.BannerId),
      RewardId(o.RewardId),
      InterId(o.InterId),
      moving(o.moving),
      occlusionFog(o.occlusionFog),
      choose(o.choose),
      award(o.award) {}

// A scene torn down without its destruction hook must not leave the service calling into freed
// memory.
GameManager::~GameManager() {
  if (registeredWith_) registeredWith_->removeListener(this);
}

void GameManager::created() {
  SetUpAds();
  if (engine().settings().getInt("OffSound", 1) == 0) engine().audio().setMasterVolume(0.f);
  // The back key pauses the game and, paused, resumes it.
  engine().input().onBack = [this] {
    if (screens.paused(engine()))
      screens.resume(engine());
    else if (MovingChar* m = moving.get())
      screens.pause(engine(), *m);
  };
}

void GameManager::frameTick() {
  MovingChar& m = *moving;
  screens.update(engine(), m);
  if (!m.GameOver) return;
  if (m.initAds) {
    bannerCou = startRoutine(ShowBannerWhenInitialized());
    m.initAds = false;
  }
  const fl::PointerState& pointer = engine().input().pointer();
  if (!pointer.wentDown) return;
  // A press on a widget in front (an advert's close control or shade, the banner, a service's screen)
  // is that widget's: closing an advert must not also pick the choice cube behind its close control.
  if (engine().ui().pointerOverWidget()) return;
  const auto hit = engine().physics().rayFromCamera(pointer.position, 100.f);
  engine().log().info("menu");
  if (!hit || !hit->collider || choose) return;

  fl::Object& gb = hit->collider->object();
  const std::string& tag = hit->collider->tag();
  if (tag == "PlayButton") {
    m.AdDescription->setActive(false);
    ShowInterstitialAd();
    TakeChoice();
    startRoutine(RetryGame(gb));
  } else if (tag == "MenuButton") {
    m.AdDescription->setActive(false);
    ShowInterstitialAd();
    TakeChoice();
    startRoutine(GoToMenu(gb));
  } else if (tag == "GoOn") {
    m.AdDescription->setActive(false);
    TakeChoice();
    ShowRewardedVideo();
  }
}

// The banner belongs to the choice screen: once a choice is taken it is hidden, and a service that
// initialises only now must not bring it back over the fade, the advert or the continued game.
void GameManager::TakeChoice() {
  HideBanner();
  if (bannerCou.running()) stopRoutine(bannerCou);
  choose = true;
}

namespace {

// gb is the intact piece the ray hit; its parent holds the pieces of the chosen cube.
void shatterChosen(const fl::ObjectRef& gb) {
  fl::Object* holder = gb ? gb->parent() : nullptr;
  if (!holder) return;
  for (std::size_t i = 0; i < holder->childCount(); ++i) holder->child(i)->setActive(i != 0);
}

}  // namespace

// The fade counts its steps, so it adds exactly 1.0 to the fog whatever the frame rate; only how long
// it takes follows the frame rate.
fl::Routine GameManager::RetryGame(fl::ObjectRef gb) {
  shatterChosen(gb);
  for (int i = 0; i < 25; ++i) {
    occlusionFog->FogColor.w += 0.04f;
    co_await fl::wait(0.01f);
  }
  engine().loadScene("Game");
}

fl::Routine GameManager::GoToMenu(fl::ObjectRef gb) {
  if (fl::Object* canvas = scene().find("Canvas")) canvas->setActive(false);
  shatterChosen(gb);
  for (int i = 0; i < 25; ++i) {
    occlusionFog->FogColor.w += 0.04f;
    co_await fl::wait(0.01f);
  }
  engine().loadScene("Menu");
}

fl::Routine GameManager::GoOn(fl::ObjectRef gb) {
  MovingChar& m = *moving;
  for (const fl::ObjectRef& cube : {gb, m.ExitCubeInst, m.RetryCubeInst})
    if (cube) Enemy::Shatter(*cube);
  co_await fl::wait(1.f);
  for (const fl::ObjectRef& cube : {m.RetryCubeInst, m.ExitCubeInst, gb})
    if (cube) cube->destroy();
  m.GetFullHP();
  m.GoOn = true;
  choose = false;
  m.GameOver = false;
  m.initMenu = true;
}

void GameManager::Retry() { engine().loadScene("Game"); }

void GameManager::ExitGame() { engine().loadScene("Menu"); }

void GameManager::GamePause() { moving->GamePause(); }
