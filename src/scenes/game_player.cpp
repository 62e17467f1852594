// The player part of the "Game" scene: "Char", the two fists, the aim points, captions and life icons.
#include <string>

#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
#include "scenes/widgets.h"
#include "track/fist.h"
#include "tutorial/tutorial.h"

namespace scenes {

namespace {

fl::Object& makeFist(fl::Scene& scene, fl::Object& parent, const char* name, fl::Vec3 rest, float xSign) {
  fl::Object& fist = scene.create(name, &parent);
  fist.setLocalPosition(rest);
  fist.setLocalScale({xSign * tuning::fistScale, tuning::fistScale, tuning::fistScale});
  fist.setTag("IdleFist");  // harmless until the first throw
  fist.add<fl::SphereCollider>().radius = tuning::fistColliderRadius;
  // The punch pose while away from rest ("FistIn"): knuckles tipped forward into the blow, the
  // fist a little larger. Drawn only; the flight moves the fist itself.
  fist.add<fl::Animator>().poses.push_back(
      {"FistIn", fl::Vec3(0.f), fl::euler(tuning::punchPoseEuler), fl::Vec3(tuning::punchPoseScale), tuning::punchPoseSeconds});
  fist.add<fl::ParticleEmitter>();
  fist.add<Fist>();

  // Child 0: the hand pivot that the intro slides and turns; its child 1 draws the hand.
  fl::Object& pivot = scene.create("HandPivot", &fist);
  pivot.setLocalPosition(tuning::handStartOffset);
  pivot.setLocalRotation(fl::euler(tuning::handStartEuler));
  scene.create("Wrist", &pivot);
  fl::Object& hand = scene.create("Hand", &pivot);
  // The pivot ends turned half round, so the hand is turned back to keep its knuckles up the road.
  hand.setLocalRotation(fl::euler(0.f, 180.f, 0.f));
  auto& r = hand.add<fl::MeshRenderer>();
  r.mesh = assets::fist();
  r.material.shader = fl::findShader("emission");
  r.material.color = tuning::fistColor;
  r.material.glow = tuning::fistGlow;
  r.material.setFloat("_DotProduct", 1.f);
  return fist;
}

}  // namespace

void buildGamePlayer(GameScene& g) {
  fl::Scene& scene = g.scene;

  // "Char": the controller, the lesson, the one audio source of the game, and the body volume.
  fl::Object& ch = scene.create("Char");
  ch.setLocalPosition(tuning::bodyCentre);
  ch.setTag("Body");  // a cube that reaches the body shatters there, so it costs one life, not two
  auto& mc = ch.add<MovingChar>();
  auto& lesson = ch.add<Tutorial>();
  ch.add<fl::AudioSource>();
  auto& body = ch.add<fl::BoxCollider>();
  body.size = tuning::bodySize;
  lesson.moving = &mc;
  g.character = &ch;
  g.moving = &mc;

  // The fists under one parent at the origin: left is child 0, right child 1.
  fl::Object& fists = scene.create("Fists");
  fl::Object& left = makeFist(scene, fists, "leftfist", tuning::leftFistRest, -1.f);
  fl::Object& right = makeFist(scene, fists, "rightfist", tuning::rightFistRest, 1.f);
  left.get<Fist>()->moving = &mc;
  right.get<Fist>()->moving = &mc;

  // Aim points: centre, then up and clockwise, matching the gesture directions.
  fl::Object& targets = scene.create("Targets");
  const fl::Vec2 offsets[9] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
  for (int lane = 0; lane < 9; ++lane) {
    fl::Object& aim = scene.create("Aim" + std::to_string(lane), &targets);
    aim.setLocalPosition(tuning::aimCentre + fl::Vec3(offsets[lane] * tuning::aimSpacing, 0.f));
  }

  // The lightning shown around the fists during the magnet.
  fl::Object& bolt = scene.create("LightingBoltEffect", &fists);
  for (int side = 0; side < 2; ++side) {
    fl::Object& streak = scene.create(side == 0 ? "BoltLeft" : "BoltRight", &bolt);
    const fl::Vec3 rest = side == 0 ? tuning::leftFistRest : tuning::rightFistRest;
    streak.setLocalPosition(rest + fl::Vec3(0.f, 0.45f, 0.f));
    streak.setLocalScale({0.06f, 0.9f, 0.06f});
    auto& r = streak.add<fl::MeshRenderer>();
    r.mesh = assets::quad();
    r.material.shader = fl::findShader("emission");
    r.material.color = tuning::lightningColor;
    r.material.glow = tuning::fistGlow;
  }
  bolt.setActive(false);

  // Captions and life icons. The score and the icons start transparent: the intro fades them in.
  // Each heart fills a quarter of its row, so the row's pulse (a lost or won life) swells the hearts.
  fl::Object& canvas = *g.canvas;
  fl::Object& score = text(canvas, {.name = "ScoreText", .anchor = {0.5f, 1.f}, .at = {0.f, -150.f}, .size = {600.f, 140.f}},
                           {.text = "0", .fontSize = 110, .color = {1.f, 1.f, 1.f, 0.f}})
                          .object();
  fl::Object& mult = text(canvas, {.name = "MultiplierText", .anchor = {1.f, 1.f}, .at = {-250.f, -150.f},
                                   .size = {240.f, 120.f}, .active = false},
                          {.text = "x1", .fontSize = 90, .color = fl::yellowColor})
                         .object();
  fl::Object& praise = text(canvas, {.name = "FeedBackText", .at = {0.f, 360.f}, .size = {900.f, 200.f}, .active = false},
                            {.text = "", .fontSize = 120})
                           .object();
  fl::Object& lifes = widget(canvas, {.name = "LifesImg", .anchor = {0.f, 1.f}, .at = {250.f, -150.f}, .size = {400.f, 100.f}});
  for (int k = 0; k < 4; ++k) {
    const float x0 = 0.25f * static_cast<float>(k);
    image(lifes, {.name = "Life" + std::to_string(k), .stretch = {{x0 + 0.005f, 0.06f}, {x0 + 0.245f, 0.94f}}, .size = {0.f, 0.f}},
          {.color = {1.f, 0.2f, 0.3f, 0.f}, .sprite = "heart", .keepAspect = true});
  }

  mc.leftPunchAnim = left.get<fl::Animator>();
  mc.rightPunchAnim = right.get<fl::Animator>();
  mc.Targets = targets;
  mc.leftfist = left;
  mc.rightfist = right;
  mc.FistSpeed = tuning::FistSpeed;
  mc.cometoEnemyDist = tuning::cometoEnemyDist;
  mc.swishSound = assets::clip("swish");
  mc.destroySound = assets::clip("break");
  mc.bonusPickSound = assets::clip("bonus");
  mc.lifesPickSound = assets::clip("lifes");
  mc.damageSound = assets::clip("damage");
  mc.getMultSound = assets::clip("mult");
  mc.LifesImg = lifes;
  mc.scoreTxt = score;
  mc.emission = fl::findShader("emission");
  mc.holo = fl::findShader("holo");
  mc.leftFistBonusColor = tuning::leftFistBonusColor;
  mc.rightFistBonusColor = tuning::rightFistBonusColor;
  mc.MultiplerTxt = mult;
  mc.FeedBackTxt = praise;
  mc.Multipler = tuning::Multipler;
  mc.LightingBoltEffect = bolt;
  mc.DeletePreferences = false;
}

}  // namespace scenes
