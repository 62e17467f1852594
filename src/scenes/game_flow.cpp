// The flow part of the "Game" scene: the game manager, the three choice-cube templates, the lesson
// overlay with its hand and the countdown caption.
#include <string>

#include "flow/game_manager.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
#include "track/occlusion_fog.h"
#include "tutorial/tutorial.h"

namespace scenes {

namespace {

namespace tf = tuning::flow;
namespace tl = tuning::lesson;

fl::MeshRenderer& addPiece(fl::Object& o, fl::MeshRef mesh, fl::Color color) {
  auto& r = o.add<fl::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material.shader = fl::findShader("cube");
  r.material.color = color;
  r.material.setFloat("_BrightnessAmount", tf::choiceCubeBrightness);
  return r;
}

// Built like a track cube, so the same shatter applies: root (tag, body) > piece holder > intact piece
// (collider with the tag the tap ray reads) and inactive fragments. No Enemy behaviour: a choice cube
// does not travel and costs no life.
fl::Object& makeChoiceCube(fl::Scene& scene, const char* name, const char* tag, fl::Color color, float size) {
  fl::Object& root = scene.createTemplate(name);
  root.setTag(tag);
  root.add<fl::Body>();
  root.setLocalScale(fl::Vec3(size));

  fl::Object& holder = scene.create("Pieces", &root);
  fl::Object& intact = scene.create("Intact", &holder);
  intact.setTag(tag);
  intact.add<fl::BoxCollider>().size = fl::Vec3(1.f);
  addPiece(intact, assets::cube(), color);

  for (int i = 0; i < assets::fragmentCount(); ++i) {
    fl::MeshRef mesh = assets::cubeFragment(i);
    fl::Vec3 centre(0.f);
    for (const fl::Vec3& p : mesh->positions) centre += p;
    if (!mesh->positions.empty()) centre /= static_cast<float>(mesh->positions.size());
    fl::Object& frag = scene.create("Fragment" + std::to_string(i), &holder);
    addPiece(frag, mesh, color);
    const fl::Vec3 out = glm::length(centre) > 1e-4f ? glm::normalize(centre) : fl::Vec3(0.f);
    frag.add<fl::Body>().velocity = (out + fl::Vec3(0.f, 0.5f, 0.f)) * 2.f;
    frag.setActive(false);
  }
  return root;
}

fl::Object& makeWidget(fl::Scene& scene, fl::Object& parent, const std::string& name, fl::Vec2 pos, fl::Vec2 size) {
  fl::Object& o = scene.create(name, &parent);
  auto& rect = o.add<fl::UiRect>();
  rect.anchorMin = rect.anchorMax = {0.5f, 0.5f};
  rect.anchoredPosition = pos;
  rect.sizeDelta = size;
  return o;
}

fl::Text& addText(fl::Object& o, const std::string& text, int size) {
  auto& t = o.add<fl::Text>();
  t.text = text;
  t.fontSize = size;
  t.color = fl::colors::white;
  return t;
}

}  // namespace

void buildGameFlow(GameScene& g) {
  fl::Scene& scene = g.scene;
  MovingChar& mc = *g.moving;

  OcclusionFog* fog = g.camera->get<OcclusionFog>();
  if (!fog) fog = &g.camera->add<OcclusionFog>();
  fl::Object& managerObject = scene.create("GameManager");
  auto& manager = managerObject.add<GameManager>();
  manager.moving = &mc;
  manager.occlusionFog = fog;

  mc.ExitCube = makeChoiceCube(scene, "ExitCube", "MenuButton", tf::exitCubeColor, tf::choiceCubeSize);
  mc.RetryCube = makeChoiceCube(scene, "RetryCube", "PlayButton", tf::retryCubeColor, tf::choiceCubeSize);
  mc.GoOnCube = makeChoiceCube(scene, "GoOnCube", "GoOn", tf::goOnCubeColor, tf::goOnCubeSize);

  fl::Object& canvas = *g.canvas;
  if (!mc.AdDescription) {
    fl::Object& ad = makeWidget(scene, canvas, "AdDescription", {0.f, -420.f}, {900.f, 120.f});
    addText(ad, "WATCH A VIDEO TO GO ON", 60);
    ad.setActive(false);
    mc.AdDescription = ad;
  }

  // The lesson overlay: the eight swipe instructions in stage order, then the hand.
  fl::Object& overlay = scene.create("Tutorial", &canvas);
  auto& full = overlay.add<fl::UiRect>();
  full.anchorMin = {0.f, 0.f};
  full.anchorMax = {1.f, 1.f};
  full.sizeDelta = {0.f, 0.f};
  const char* instructions[8] = {"SWIPE UP",   "SWIPE UP-RIGHT",  "SWIPE RIGHT", "SWIPE DOWN-RIGHT",
                                 "SWIPE DOWN", "SWIPE DOWN-LEFT", "SWIPE LEFT",  "SWIPE UP-LEFT"};
  for (int k = 0; k < 8; ++k) {
    fl::Object& line = makeWidget(scene, overlay, "Instruction" + std::to_string(k + 1), tl::instructionAt,
                                  tl::instructionSize);
    addText(line, instructions[k], tl::instructionFontSize);
    line.setActive(false);
  }
  fl::Object& hand = makeWidget(scene, overlay, "Hand", tl::handHome, tl::handSize);
  auto& handImage = hand.add<fl::Image>();
  handImage.sprite = "hand";
  handImage.raycastTarget = false;
  hand.setActive(false);
  overlay.setActive(false);

  fl::Object& countdown = makeWidget(scene, canvas, "Timer", tl::timerAt, {600.f, 400.f});
  addText(countdown, "3", tl::timerFontSize).color = fl::colors::yellow;
  countdown.setActive(false);

  Tutorial& lesson = *g.character->get<Tutorial>();
  lesson.tutorial = overlay;
  lesson.timer = countdown;
  lesson.moving = &mc;
}

}  // namespace scenes
