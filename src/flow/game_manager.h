// The game-scene flow: the game-over choices (retry, menu, continue after a rewarded advert) and the
// scene's use of the advertising service, whose listener it is.
#pragma once

#include <string>

#include "flow/game_screens.h"
#include "platform/behaviour.h"
#include "platform/services.h"

class MovingChar;
class OcclusionFog;

class GameManager : public fl::BehaviourOf<GameManager>, public fl::AdsListener {
 public:
  GameManager();
  GameManager(const GameManager& o);
  ~GameManager() override;

  const char* typeName() const override { return "GameManager"; }
  void visitFields(fl::FieldVisitor& v) override;

  void created() override;
  void frameTick() override;
  void destroyed() override;

  // The choices.
  fl::Routine RetryGame(fl::ObjectRef gb);
  fl::Routine GoToMenu(fl::ObjectRef gb);
  fl::Routine GoOn(fl::ObjectRef gb);
  // For on-screen controls a scene may bind; the game's own code calls none of them.
  void Retry();
  void ExitGame();
  void GamePause();

  // Advertising.
  void ShowInterstitialAd();
  void ShowRewardedVideo();
  fl::Routine ShowBannerWhenInitialized();
  void HideBanner();

  // Notifications of the advertising service, delivered on the main loop.
  void onAdsReady(const std::string& placement) override;
  void onAdsDidError(const std::string& message) override;
  void onAdsDidStart(const std::string& placement) override;
  void onAdsDidFinish(const std::string& placement, fl::ShowResult result) override;

  // Fields, in declaration order.
  std::string gameId;
  bool testMode = false;
  std::string BannerId = "banner";
  std::string RewardId = "rewardedVideo";
  std::string InterId = "video";
  fl::Ref<MovingChar> moving;
  fl::Ref<OcclusionFog> occlusionFog;
  bool choose = false;
  bool award = true;

  // What the player sees beside the choices (result board, pause, messages); not in the trace.
  flow::GameScreens screens;

 private:
  fl::AdsService* ads() const;
  void SetUpAds();
  void TakeChoice();

  fl::AdsService* registeredWith_ = nullptr;  // the service this listener is on, until destruction
  fl::RoutineHandle bannerCou;
  std::string showing_;  // the full-screen advert this scene asked for and has not heard the end of
  bool bannerShown_ = false;
};
