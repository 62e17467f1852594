// The track part of the "Game" scene: generator, cube and road templates, base line, scenery, fog,
// and the fists' hit behaviours wired to the camera and the bonus caption.
#include <string>

#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
#include "track/base.h"
#include "track/enemy.h"
#include "track/fist.h"
#include "track/generator.h"
#include "track/occlusion_fog.h"
#include "track/road.h"
#include "track/scenery.h"
#include "track/sidecube.h"

namespace scenes {

namespace {

namespace tt = tuning::track;

fl::MeshRenderer& addRenderer(fl::Object& o, fl::MeshRef mesh, const char* shader, fl::Color color) {
  auto& r = o.add<fl::MeshRenderer>();
  r.mesh = std::move(mesh);
  r.material.shader = fl::findShader(shader);
  r.material.color = color;
  return r;
}

// A cube-like template: root (tag, body, Enemy) > piece holder > intact piece (collider, same tag)
// and inactive fragments.
fl::Object& makeCubeTemplate(fl::Scene& scene, const char* name, const char* tag, fl::Color color,
                             float brightness) {
  fl::Object& root = scene.createTemplate(name);
  root.setTag(tag);
  root.add<fl::Body>();
  root.add<Enemy>();
  root.setLocalScale(fl::Vec3(tt::cubeSize));

  fl::Object& holder = scene.create("Pieces", &root);
  fl::Object& intact = scene.create("Intact", &holder);
  intact.setTag(tag);
  intact.add<fl::BoxCollider>().size = fl::Vec3(1.f);
  addRenderer(intact, assets::cube(), "lit", color).material.setFloat("_BrightnessAmount", brightness);

  for (int i = 0; i < assets::fragmentCount(); ++i) {
    fl::MeshRef mesh = assets::cubeFragment(i);
    fl::Object& frag = scene.create("Fragment" + std::to_string(i), &holder);
    addRenderer(frag, mesh, "lit", color).material.setFloat("_BrightnessAmount", brightness);
    // Fragments fly outward and up on top of the cube's own travel (their body moves them in world
    // space while the root's body carries the whole cube).
    fl::Vec3 out = assets::fragmentCenter(i);
    out = glm::length(out) > 1e-4f ? glm::normalize(out) : fl::Vec3(0.f);
    frag.add<fl::Body>().velocity = (out + fl::Vec3(0.f, tt::fragmentLift, 0.f)) * tt::fragmentScatter;
    frag.setActive(false);
  }
  return root;
}

fl::Object& makeRoadTemplate(fl::Scene& scene) {
  fl::Object& road = scene.createTemplate("Roadpart");
  road.setTag("Road");  // on the root, so destroying the collider's object removes the segment
  road.add<Road>();
  road.add<fl::Body>();
  auto& box = road.add<fl::BoxCollider>();
  box.size = tt::roadSize;
  box.center = tt::roadColliderCentre;
  fl::Object& look = scene.create("RoadMesh", &road);
  look.setLocalScale({1.f, 1.f, tt::roadOverlap});
  addRenderer(look, assets::roadSegment(), "lit", assets::palette::road);
  return road;
}

}  // namespace

void buildGameTrack(GameScene& g) {
  fl::Scene& scene = g.scene;
  MovingChar& mc = *g.moving;

  fl::Object& cubesKeeper = scene.create("CubesKeeper");
  cubesKeeper.setLocalPosition(tt::cubesKeeper);
  fl::Object& roadsKeeper = scene.create("RoadsKeeper");
  roadsKeeper.setLocalPosition(tt::roadsKeeper);

  fl::Object& limStart = scene.create("PlatformLimiterStart");
  limStart.setLocalPosition(tt::roadsKeeper +
                            fl::Vec3(-tt::limiterHalfWidth, tt::roadColliderCentre.y, tt::limiterDepth));
  fl::Object& limEnd = scene.create("PlatformLimiterEnd");
  limEnd.setLocalPosition(tt::roadsKeeper +
                          fl::Vec3(tt::limiterHalfWidth, tt::roadColliderCentre.y, tt::limiterDepth));

  fl::Object& cubeTmpl = makeCubeTemplate(scene, "Cube", "Enemy", assets::palette::cubes[0], tt::cubeBrightness);
  fl::Object& bonusTmpl = makeCubeTemplate(scene, "BonusBox", "Bonus", assets::palette::bonusBox, tt::bonusBrightness);
  fl::Object& roadTmpl = makeRoadTemplate(scene);

  // After "Char": the generator's creation reads the aim points the controller's creation collects.
  fl::Object& genObj = scene.create("Generator");
  auto& gen = genObj.add<Generator>();
  gen.RoadsKeeper = roadsKeeper;
  gen.CubesKeeper = cubesKeeper;
  gen.Roadpart = roadTmpl;
  gen.cubes = {cubeTmpl, bonusTmpl};
  gen.photoCubeMesh = assets::photoCube();
  gen.colors.assign(std::begin(assets::palette::cubes), std::end(assets::palette::cubes));
  gen.moving = &mc;
  gen.cubesspeed = tt::cubesspeed;
  gen.timeToSpawn = tt::timeToSpawn;
  gen.PlatformLimiterStart = limStart;
  gen.PlatformLimiterEnd = limEnd;
  mc.cubekeeper = cubesKeeper;

  fl::Object& base = scene.create("Base");
  base.setLocalPosition(tt::baseCentre);
  base.add<fl::BoxCollider>().size = tt::baseSize;
  base.add<Base>().moving = &mc;

  // Scenery.
  fl::Object& scenery = scene.create("Scenery");
  scenery.add<MovingNew>();
  fl::Object& sides = scene.create("SideCubes", &scenery);
  sides.setLocalPosition(tt::sideCubes);
  for (int i = 0; i < tt::sideCubePairs; ++i) {
    for (int s = 0; s < 2; ++s) {
      fl::Object& c = scene.create("Sidecube" + std::to_string(2 * i + s), &sides);
      // Staggered start heights so the two rows do not bob in step.
      c.setLocalPosition({(s == 0 ? -1.f : 1.f) * tt::sideCubeX, 4.f + static_cast<float>((i * 7 + s * 3) % 10) * 0.3f,
                          tt::sideCubeFirstZ + tt::sideCubeStepZ * static_cast<float>(i)});
      c.setLocalScale(fl::Vec3(tt::sideCubeSize));
      addRenderer(c, assets::cube(), "lit", assets::palette::sideCube);
      c.add<Sidecube>();
    }
  }
  fl::Object& sun = scene.create("Sun", &scenery);
  sun.setLocalPosition(tt::sunPosition);
  sun.setLocalScale(fl::Vec3(tt::sunSize));
  addRenderer(sun, assets::sphere(), "emission", assets::palette::sun).material.glow = tuning::fistGlow;
  sun.add<Sun>();

  // The camera's fog pass (the player part may have put one there already).
  OcclusionFog* fog = g.camera->get<OcclusionFog>();
  if (!fog) fog = &g.camera->add<OcclusionFog>();
  fog->curShader = fl::findShader("fog");
  fog->FogMin = tt::fogMin;
  fog->FogMax = tt::fogMax;
  fog->FogColor = fl::Vec4(fl::Vec3(assets::palette::sky), tt::fogStartAmount);
  mc.occlusionFog = fog;
  if (auto* cam = g.camera->get<fl::Camera>()) cam->background = assets::palette::sky;

  // The bonus caption, hidden until a box is opened.
  fl::Object& caption = scene.create("BonusText", g.canvas);
  auto& rect = caption.add<fl::UiRect>();
  rect.anchorMin = rect.anchorMax = {0.5f, 0.5f};
  rect.anchoredPosition = tt::bonusCaptionPosition;
  rect.sizeDelta = tt::bonusCaptionSize;
  auto& text = caption.add<fl::Text>();
  text.fontSize = 100;
  text.color = fl::yellowColor;
  caption.setActive(false);

  // The fists come from the player part; give them their hit behaviour's scene values.
  for (const char* name : {"leftfist", "rightfist"}) {
    fl::Object* fistObj = nullptr;
    scene.forEach([&](fl::Object& o) {
      if (!fistObj && o.name() == name) fistObj = &o;
    });
    if (!fistObj->get<fl::ParticleEmitter>()) fistObj->add<fl::ParticleEmitter>();
    Fist* fist = fistObj->get<Fist>();
    if (!fist) fist = &fistObj->add<Fist>();
    fist->moving = &mc;
    fist->maincamera = g.camera;
    fist->bonusesText = caption;
  }
}

}  // namespace scenes
