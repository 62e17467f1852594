// The player controller of the "Game" scene and the scene's shared state. Its member functions are
// spread over player/ (state, input, targeting, flight, poses) and scoring/ (score, lives, bonuses,
// intro).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/audio.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "scoring/good_coroutine.h"

class OcclusionFog;

class MovingChar : public fl::BehaviourOf<MovingChar> {
 public:
  const char* typeName() const override { return "MovingChar"; }
  void visitFields(fl::FieldVisitor& v) override;

  void created() override;
  void frameTick() override;
  void fixedTick() override;
  void triggerEntered(fl::Collider& other) override;

  void GamePause();
  // The press in progress makes no throw: the game was paused under it or it went down on a widget.
  void ForgetPress() { pressCounts_ = false; }

  // Score, lives and bonuses.
  void PlusScore();
  void MinusHP();
  void PlusHP();
  void GetFullHP();
  void AlphaHandBonus();

  // Routine factories: each returns a new, not yet started instance.
  fl::Routine AnimColor();
  fl::Routine MultiplerAnim();
  fl::Routine MagneteBonus();
  fl::Routine BigFistBonus();
  fl::Routine AlphaHand();
  fl::Routine FeedBackAnim();
  fl::Routine AnimScore();
  fl::Routine AnimLifes();
  fl::Routine IntroAnimInGame();
  fl::Routine ForTestov();  // diagnostics: nothing in the game starts these
  fl::Routine Testov();

  // Fields, in declaration order.
  fl::Ref<fl::Animator> leftPunchAnim;
  fl::Ref<fl::Animator> rightPunchAnim;
  fl::ObjectRef Targets;
  fl::ObjectRef cubekeeper;
  std::vector<fl::ObjectRef> accTarget;
  fl::ObjectRef leftfist;
  fl::ObjectRef rightfist;
  fl::Vec3 leftfistPos{0.f};
  fl::Vec3 rightfistPos{0.f};
  float oldradius = 0.f;
  fl::Vec3 startpos{0.f};
  fl::Vec3 endPos{0.f};
  fl::Vec3 direction{0.f};
  fl::Vec3 deltaDir{0.f};
  bool onPunch = false;
  fl::Vec3 currentFlyTarhetRight{0.f};
  fl::Vec3 currentFlyTarhetLeft{0.f};
  bool initpunch = false;
  float angle = 0.f;
  float FistSpeed = 0.f;
  float cometoEnemyDist = 0.f;
  bool magneteBonus = false;
  fl::Routine magneteBonusIE;
  fl::RoutineHandle magneteBonusCOU;
  fl::Routine bigFistBonusIE;
  fl::RoutineHandle bigFistBonusCou;
  std::shared_ptr<GoodCoroutine> alphaHandCou;
  bool restartMagneteBonus = false;
  bool restartBigFist = false;
  bool initmagBonus = false;
  bool initlifeBonus = false;
  bool tutorial = false;
  fl::Routine animColorIE;
  fl::RoutineHandle animColorCOU;
  fl::RoutineHandle multanimCou;
  fl::Routine multipleranimIE;
  fl::Ref<fl::AudioSource> audioSource;
  fl::ClipRef swishSound;
  fl::ClipRef destroySound;
  fl::ClipRef bonusPickSound;
  fl::ClipRef lifesPickSound;
  fl::ClipRef damageSound;
  fl::ClipRef getMultSound;
  fl::ObjectRef ExitCube;
  fl::ObjectRef RetryCube;
  fl::ObjectRef AdDescription;
  fl::ObjectRef ExitCubeInst;
  fl::ObjectRef RetryCubeInst;
  fl::ObjectRef GoOnCubeInst;
  fl::ObjectRef GoOnCube;
  fl::ObjectRef LifesImg;
  fl::ObjectRef scoreTxt;
  fl::ShaderRef emission;
  fl::ShaderRef holo;
  int Score = 0;
  int lifescount = 4;
  bool StopMoving = false;
  bool initPlayer = true;
  fl::Color startColor{0.f};
  fl::Color leftFistBonusColor{0.f};
  fl::Color rightFistBonusColor{0.f};
  bool GameOver = false;
  bool initMenu = true;
  bool initsound = true;
  fl::Ref<OcclusionFog> occlusionFog;
  bool initAds = false;
  bool rewardAdd = false;
  bool GoOn = false;
  fl::ObjectRef MultiplerTxt;
  fl::ObjectRef FeedBackTxt;
  int Multipler = 0;
  int scoreToMultipler = 0;
  fl::ObjectRef LightingBoltEffect;
  bool DeletePreferences = false;
  fl::ObjectRef FistThatPunch;
  fl::Vec3 oldLeftFistPos{0.f};
  fl::Vec3 oldRightFistPos{0.f};

  // The hand renderers of the two fists (fist > hand pivot > hand), found once at creation.
  fl::Ref<fl::MeshRenderer> leftHand, rightHand;
  fl::MeshRenderer& HandOf(const fl::Object& fist) const { return &fist == leftfist.get() ? *leftHand : *rightHand; }

  // Beside the state: what the player sees of it (not in the trace).
  fl::Vec3 goOnCubeAt{5.f, 1.5f, 6.f};           // where the continue cube appears (world)
  std::optional<fl::Vec3> heldChoiceCubeAt;     // world place of the retry cube (the menu cube mirrors
                                                // it); none: fist-local (-3, -2, 0) only
  fl::ObjectRef damageFlash;  // red edges of the screen, flashed when a life is lost
  fl::Routine DamageFlash();
  fl::RoutineHandle damageFlashCou;

 private:
  bool pressCounts_ = true;
  // Steps of the frame and fixed ticks (player/).
  void InputStep();
  void ThrowStep();
  void FlightStep();
  void IntroStep();
  void GameOverPoseStep();  // filled by the game-over issue
  void ContinuePoseStep();  // filled by the game-over issue
  void UndoBigFist();
};
