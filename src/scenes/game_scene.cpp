// The "Game" scene: the common objects, then the parts in the order their references need.
#include "scenes/scenes.h"

#include "platform/render.h"
#include "platform/ui.h"

namespace scenes {

void buildGameCommon(GameScene& g) {
  fl::Object& cam = g.scene.create("Main Camera");
  cam.setTag("MainCamera");
  cam.add<fl::Camera>();
  g.camera = &cam;

  fl::Object& canvas = g.scene.create("Canvas");
  canvas.add<fl::Canvas>();
  canvas.add<fl::CanvasScaler>().referenceResolution = {1080.f, 1920.f};
  auto& rect = canvas.add<fl::UiRect>();
  rect.anchorMin = {0.f, 0.f};
  rect.anchorMax = {1.f, 1.f};
  rect.sizeDelta = {0.f, 0.f};
  g.canvas = &canvas;
}

void buildGame(fl::Scene& scene) {
  GameScene g{scene};
  buildGameCommon(g);
  buildGamePlayer(g);
  buildGameTrack(g);
  buildGameFlow(g);
}

}  // namespace scenes
