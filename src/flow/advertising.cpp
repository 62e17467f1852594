// The advertising half of the game-scene flow: set-up, the banner routine, the show operations and the
// service's notifications turned into game state.
#include <string>

#include "flow/game_manager.h"
#include "platform/engine.h"
#include "player/moving_char.h"
#include "track/occlusion_fog.h"

fl::AdsService* GameManager::ads() const { return engine().services().ads; }

// The game does not wait for the set-up; the banner routine polls for it later.
void GameManager::SetUpAds() {
  fl::AdsService* service = ads();
  if (!service) return;
  service->initialize(gameId, testMode);
  service->addListener(this);
  registeredWith_ = service;
  service->setBannerPosition(fl::BannerPosition::TopCenter);
}

void GameManager::destroyed() {
  if (registeredWith_) registeredWith_->removeListener(this);
  registeredWith_ = nullptr;
  engine().input().onBack = nullptr;
  screens.resume(engine());  // a paused game left by any road leaves no pause behind
}

void GameManager::ShowInterstitialAd() {
  fl::AdsService* service = ads();
  if (service && service->isReady(InterId)) {
    service->show(InterId);
    showing_ = InterId;
  } else {
    engine().log().info("Interstitial ad not ready at the moment! Please try again later!");
  }
}

// Asked without checking readiness: the continue cube exists only once the placement was ready.
void GameManager::ShowRewardedVideo() {
  if (fl::AdsService* service = ads()) {
    service->show(RewardId);
    showing_ = RewardId;
  }
}

fl::Routine GameManager::ShowBannerWhenInitialized() {
  for (;;) {
    fl::AdsService* service = ads();
    if (service && service->isInitialized()) {
      service->showBanner(BannerId);
      bannerShown_ = true;
      co_return;
    }
    co_await fl::wait(0.5f);
  }
}

void GameManager::HideBanner() {
  if (fl::AdsService* service = ads()) service->hideBanner();
  bannerShown_ = false;
}

void GameManager::onAdsReady(const std::string& placement) {
  if (placement == RewardId && award) {
    moving->rewardAdd = true;
    award = false;
  }
}

void GameManager::onAdsDidError(const std::string& message) {}

void GameManager::onAdsDidStart(const std::string& placement) {}

void GameManager::onAdsDidFinish(const std::string& placement, fl::ShowResult result) {
  if (placement != RewardId) return;  // the end of an interstitial changes nothing
  if (showing_ == placement) showing_.clear();
  switch (result) {
    case fl::ShowResult::Failed: {
      engine().log().warn("The ad did not finish due to an error.");
      screens.tell(engine(), flow::GameScreens::kVideoFailed, 2.0);
      // Left latched, the game-over screen would take no further choice: open it again for retry and
      // menu. The continue cube is spent (shattered, its collider gone with the intact piece), so a
      // failing service is not asked again and again.
      choose = false;
      if (MovingChar* m = moving.get(); m && m->GoOnCubeInst && m->GoOnCubeInst->child(0)) {
        fl::Object& holder = *m->GoOnCubeInst->child(0);
        for (std::size_t i = 0; i < holder.childCount(); ++i) holder.child(i)->setActive(i != 0);
      }
      break;
    }
    case fl::ShowResult::Skipped:
      engine().loadSceneInBackground("Menu");
      break;
    case fl::ShowResult::Finished:
      // Cleared before the continue starts, so the offer cannot be taken twice.
      moving->rewardAdd = false;
      startRoutine(GoOn(moving->GoOnCubeInst));
      break;
  }
}

namespace {

std::string readyList(const fl::AdsService* service, const std::string (&placements)[3]) {
  std::string out;
  if (!service) return out;
  for (const std::string& p : placements) {
    if (!service->isReady(p)) continue;
    if (!out.empty()) out += ',';
    out += p;
  }
  return out;
}

}  // namespace

void GameManager::visitFields(fl::FieldVisitor& v) {
  v.field("gameId", gameId);
  v.field("testMode", testMode);
  v.field("BannerId", BannerId);
  v.field("RewardId", RewardId);
  v.field("InterId", InterId);
  v.field("moving", moving.objectRef());
  v.field("occlusionFog", occlusionFog.objectRef());
  v.field("choose", choose);
  v.field("award", award);
  // The advertising service as this scene sees it, for the trace (copies: writes are ignored).
  const fl::AdsService* service = ads();
  bool initialised = service && service->isInitialized();
  const std::string placements[3] = {BannerId, InterId, RewardId};
  std::string ready = readyList(service, placements);
  std::string showing = showing_;
  if (bannerShown_) showing += showing.empty() ? BannerId : "," + BannerId;
  v.field("adsInitialized", initialised);
  v.field("adsReady", ready);
  v.field("adsShowing", showing);
  bool bannerPolling = bannerCou.running();
  v.field("bannerPolling", bannerPolling);
}
