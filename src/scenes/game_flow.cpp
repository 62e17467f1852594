// The flow part of the "Game" scene: the game manager, the three choice-cube templates, the lesson
// overlay with its hand and the countdown caption.
#include <functional>
#include <string>

#include "flow/game_manager.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
#include "scenes/widgets.h"
#include "track/occlusion_fog.h"
#include "tutorial/tutorial.h"

namespace scenes {

namespace {

namespace tf = tuning::flow;
namespace tl = tuning::lesson;

// Every face of a choice cube wears the icon of what it does, so the choice reads however it spins.
fl::MeshRenderer& addPiece(fl::Object& o, fl::MeshRef mesh, fl::Color color, const fl::TextureRef& icon) {
  auto& r = o.add<fl::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material.shader = fl::findShader("lit");
  r.material.color = color;
  r.material.mainTexture = icon;
  r.material.setFloat("_BrightnessAmount", tf::choiceCubeBrightness);
  return r;
}

// Built like a track cube, so the same shatter applies: root (tag, body) > piece holder > intact piece
// (collider with the tag the tap ray reads) and inactive fragments. No Enemy behaviour: a choice cube
// does not travel and costs no life.
fl::Object& makeChoiceCube(fl::Scene& scene, const char* name, const char* tag, fl::Color color, float size,
                           const char* iconName) {
  const fl::TextureRef icon = assets::icon(iconName);
  fl::Object& root = scene.createTemplate(name);
  root.setTag(tag);
  root.add<fl::Body>();
  root.setLocalScale(fl::Vec3(size));

  fl::Object& holder = scene.create("Pieces", &root);
  fl::Object& intact = scene.create("Intact", &holder);
  intact.setTag(tag);
  intact.add<fl::BoxCollider>().size = fl::Vec3(1.f);
  addPiece(intact, assets::cube(), color, icon);

  for (int i = 0; i < assets::fragmentCount(); ++i) {
    fl::MeshRef mesh = assets::cubeFragment(i);
    fl::Vec3 centre(0.f);
    for (const fl::Vec3& p : mesh->positions) centre += p;
    if (!mesh->positions.empty()) centre /= static_cast<float>(mesh->positions.size());
    fl::Object& frag = scene.create("Fragment" + std::to_string(i), &holder);
    addPiece(frag, mesh, color, icon);
    const fl::Vec3 out = glm::length(centre) > 1e-4f ? glm::normalize(centre) : fl::Vec3(0.f);
    frag.add<fl::Body>().velocity = (out + fl::Vec3(0.f, 0.5f, 0.f)) * 2.f;
    frag.setActive(false);
  }
  return root;
}

// The result board and the continue caption hang under one anchor that follows the continue cube
// on screen; the message about a video that could not be shown takes the caption's place.
void buildGameOverScreens(fl::Scene& scene, fl::Object& canvas, MovingChar& mc, flow::GameScreens& screens) {
  fl::Object& place = widget(canvas, {.name = "ResultPlace", .size = {0.f, 0.f}});
  mc.AdDescription = platedText(place, {.name = "AdDescription", .at = {0.f, -50.f}, .size = {860.f, 96.f}, .active = false},
                                {.text = "WATCH A VIDEO TO GO ON", .fontSize = 56}, tf::plate)
                         .object();
  fl::Object& board = image(place, {.name = "ResultBoard", .pivot = {0.5f, 1.f}, .at = {0.f, -112.f}, .size = {700.f, 200.f},
                                    .active = false},
                            {.color = tf::plate, .sprite = "rounded"})
                          .object();
  text(board, {.name = "Title", .anchor = {0.5f, 1.f}, .at = {0.f, -40.f}, .size = {680.f, 80.f}},
       {.text = "GAME OVER", .fontSize = 76, .color = fl::yellowColor});
  fl::Text& score = text(board, {.name = "Score", .anchor = {0.5f, 1.f}, .at = {0.f, -108.f}, .size = {680.f, 64.f}},
                         {.text = "SCORE 0", .fontSize = 60});
  fl::Text& best = text(board, {.name = "Best", .anchor = {0.5f, 1.f}, .at = {0.f, -166.f}, .size = {680.f, 52.f}},
                        {.text = "BEST 0", .fontSize = 48, .color = {0.75f, 0.9f, 1.f, 1.f}});
  fl::Text& message = platedText(place, {.name = "Message", .at = {0.f, -50.f}, .size = {860.f, 96.f}, .active = false},
                                 {.text = "", .fontSize = 50}, tf::plate);

  // Red edges of the screen for a lost life, under every other game widget but the lesson.
  fl::Object& flash = widget(canvas, {.name = "DamageFlash", .stretch = scenes::kFill, .size = {0.f, 0.f}, .active = false});
  const fl::Rect edges[4] = {{{0.f, 0.f}, {0.06f, 1.f}}, {{0.94f, 0.f}, {1.f, 1.f}}, {{0.f, 0.f}, {1.f, 0.035f}},
                             {{0.f, 0.965f}, {1.f, 1.f}}};
  for (int k = 0; k < 4; ++k)
    image(flash, {.name = "Edge" + std::to_string(k), .stretch = edges[k], .size = {0.f, 0.f}}, {.color = tf::damageFlash});
  mc.damageFlash = flash;

  screens.board = board;
  screens.boardScore = &score;
  screens.boardBest = &best;
  screens.boardPlace = place;
  screens.captionAt = tf::captionAt;
  screens.hud = {mc.scoreTxt, mc.LifesImg, mc.MultiplerTxt};
  screens.hudDrop = tf::hudDrop;
  screens.message = message.object();
  screens.messageText = &message;
  (void)scene;
}

// A button: a rounded plate with a label, or a picture.
fl::Object& button(fl::Object& parent, const WidgetDef& def, const std::string& label, fl::Color color,
                   std::function<void()> onClick) {
  fl::Object& o = image(parent, def, {.color = color, .sprite = "rounded", .raycast = true}).object();
  o.add<fl::Button>().onClick = std::move(onClick);
  if (!label.empty()) text(o, {.name = "Label", .stretch = scenes::kFill, .size = {0.f, 0.f}}, {.text = label, .fontSize = 64});
  return o;
}

// The pause control in the top right corner during play, and the panel it opens.
void buildPause(fl::Object& canvas, MovingChar& mc, GameManager& manager) {
  flow::GameScreens& screens = manager.screens;
  fl::Object& control = image(canvas, {.name = "PauseControl", .anchor = {1.f, 1.f}, .pivot = {1.f, 1.f}, .at = {-24.f, -24.f},
                                       .size = {120.f, 120.f}},
                              {.color = tf::plate, .sprite = "circle", .raycast = true})
                            .object();
  control.add<fl::Button>().onClick = [&manager, &mc] { manager.screens.pause(manager.engine(), mc); };
  for (float x : {-17.f, 17.f})
    image(control, {.name = "Bar", .at = {x, 0.f}, .size = {18.f, 56.f}}, {.color = fl::whiteColor});

  // The shade takes every tap while the game stands still.
  fl::Object& panel = image(canvas, {.name = "PausePanel", .stretch = scenes::kFill, .size = {0.f, 0.f}, .active = false},
                            {.color = {0.02f, 0.02f, 0.06f, 0.72f}, .raycast = true})
                          .object();
  text(panel, {.name = "Title", .at = {0.f, 300.f}, .size = {900.f, 140.f}}, {.text = "PAUSED", .fontSize = 110});
  button(panel, {.name = "Resume", .at = {0.f, 60.f}, .size = {560.f, 150.f}}, "RESUME", tf::resumeButtonColor,
         [&manager] { manager.screens.resume(manager.engine()); });
  button(panel, {.name = "Menu", .at = {0.f, -140.f}, .size = {560.f, 150.f}}, "MENU", tf::menuButtonColor,
         [&manager] { manager.screens.leaveToMenu(manager.engine()); });
  screens.pauseControl = control;
  screens.pausePanel = panel;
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

  mc.ExitCube = makeChoiceCube(scene, "ExitCube", "MenuButton", tf::exitCubeColor, tf::choiceCubeSize, "menu");
  mc.RetryCube = makeChoiceCube(scene, "RetryCube", "PlayButton", tf::retryCubeColor, tf::choiceCubeSize, "retry");
  mc.GoOnCube = makeChoiceCube(scene, "GoOnCube", "GoOn", tf::goOnCubeColor, tf::goOnCubeSize, "continue");
  mc.goOnCubeAt = tf::goOnCubeAt;
  mc.heldChoiceCubeAt = tf::heldChoiceCubeAt;

  fl::Object& canvas = *g.canvas;
  buildGameOverScreens(scene, canvas, mc, manager.screens);
  buildPause(canvas, mc, manager);

  // The lesson overlay: the eight swipe instructions in stage order, then the hand, then the tap
  // stage's own line. Every line sits on a plate: the sun glows right behind them.
  fl::Object& overlay = widget(canvas, {.name = "Tutorial", .stretch = scenes::kFill, .size = {0.f, 0.f}, .active = false});
  const char* instructions[8] = {"SWIPE UP",   "SWIPE UP-RIGHT",  "SWIPE RIGHT", "SWIPE DOWN-RIGHT",
                                 "SWIPE DOWN", "SWIPE DOWN-LEFT", "SWIPE LEFT",  "SWIPE UP-LEFT"};
  for (int k = 0; k < 8; ++k)
    platedText(overlay, {.name = "Instruction" + std::to_string(k + 1), .at = tl::instructionAt, .size = tl::instructionSize,
                         .active = false},
               {.text = instructions[k], .fontSize = tl::instructionFontSize}, tf::plate);
  image(overlay, {.name = "Hand", .at = tl::handHome, .size = tl::handSize, .active = false}, {.sprite = "hand"});
  platedText(overlay, {.name = "TapInstruction", .at = tl::instructionAt, .size = tl::instructionSize},
             {.text = "TAP TO THROW", .fontSize = tl::instructionFontSize}, tf::plate);

  fl::Object& countdown = text(canvas, {.name = "Timer", .at = tl::timerAt, .size = {600.f, 400.f}, .active = false},
                               {.text = "3", .fontSize = tl::timerFontSize, .color = fl::yellowColor})
                              .object();

  Tutorial& lesson = *g.character->get<Tutorial>();
  lesson.tutorial = overlay;
  lesson.timer = countdown;
  lesson.moving = &mc;
}

}  // namespace scenes
