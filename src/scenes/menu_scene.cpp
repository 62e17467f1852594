// The "Menu" scene: three turning objects in front of the camera, the sound button, the photo box and
// the photo cropper, all wired to the one MenuManager.
#include <string>
#include <tuple>
#include <vector>

#include "menu/cropper_widgets.h"
#include "menu/menu_manager.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
#include "scenes/widgets.h"
#include "track/occlusion_fog.h"

namespace scenes {

namespace {

namespace tm = tuning::menu;

// Built like a cube of the game: root > piece holder > intact piece (the tagged collider) and the
// fragments, inactive until the object shatters. The icon is on every face, so it turns with it.
fl::Object& makeMenuObject(fl::Scene& scene, const char* name, const char* tag, fl::Vec3 at, float size,
                           const char* iconName, fl::Color color) {
  fl::Object& root = scene.create(name);
  root.setTag(tag);
  root.setLocalPosition(at);
  root.setLocalScale(fl::Vec3(size));
  fl::Object& holder = scene.create("Pieces", &root);
  const fl::TextureRef icon = assets::icon(iconName);

  auto look = [&](fl::Object& o, fl::MeshRef mesh) {
    auto& r = o.add<fl::MeshRenderer>();
    r.mesh = std::move(mesh);
    r.material.shader = fl::findShader("lit");
    r.material.color = color;
    r.material.mainTexture = icon;
  };
  fl::Object& intact = scene.create("Intact", &holder);
  intact.setTag(tag);
  intact.add<fl::BoxCollider>().size = fl::Vec3(1.f);
  look(intact, assets::cube());

  for (int i = 0; i < assets::fragmentCount(); ++i) {
    fl::Object& frag = scene.create("Fragment" + std::to_string(i), &holder);
    look(frag, assets::cubeFragment(i));
    fl::Vec3 out = assets::fragmentCenter(i);
    out = glm::length(out) > 1e-4f ? glm::normalize(out) : fl::Vec3(0.f);
    frag.add<fl::Body>().velocity = (out + fl::Vec3(0.f, 0.5f, -0.5f)) * tm::fragmentScatter;
    frag.setActive(false);
  }
  return root;
}

// A round control with a sprite, at the bottom of its panel.
fl::Button& control(fl::Object& parent, const std::string& name, float x, const std::string& sprite, fl::Color color,
                    float y = 130.f) {
  fl::Object& o = image(parent, {.name = name, .anchor = {0.5f, 0.f}, .at = {x, y}, .size = {180.f, 180.f}},
                        {.color = color, .sprite = sprite, .raycast = true, .keepAspect = true})
                      .object();
  return o.add<fl::Button>();
}

// A panel over the whole canvas.
const WidgetDef fullScreen(const std::string& name) { return {.name = name, .stretch = kFill, .size = {0.f, 0.f}}; }

// The title line along the top of a panel.
fl::Text& panelTitle(fl::Object& panel, const std::string& text, int size) {
  return scenes::text(panel, {.name = "Title", .stretch = {{0.f, 1.f}, {1.f, 1.f}}, .pivot = {0.5f, 1.f}, .at = {0.f, -60.f},
                              .size = {0.f, 100.f}},
                      {.text = text, .fontSize = size});
}

}  // namespace

void buildMenu(fl::Scene& scene) {
  // ---- camera and the three objects ----
  fl::Object& cam = scene.create("Main Camera");
  cam.setTag("MainCamera");
  auto& camera = cam.add<fl::Camera>();
  camera.background = tm::background;
  auto& fog = cam.add<OcclusionFog>();
  fog.curShader = fl::findShader("fog");
  fog.FogMin = tm::fogMin;
  fog.FogMax = tm::fogMax;
  fog.FogColor = tm::fogColor;
  auto& audio = cam.add<fl::AudioSource>();

  fl::Object& play = makeMenuObject(scene, "PlayButton", "PlayButton", tm::playPosition, tm::playSize, "play", tm::playColor);
  fl::Object& ratings =
      makeMenuObject(scene, "Reitings", "Reitings", tm::ratingsPosition, tm::buttonSize, "ratings", tm::ratingsColor);
  fl::Object& photos =
      makeMenuObject(scene, "ImageBox", "ImageBox", tm::photosPosition, tm::buttonSize, "photos", tm::photosColor);

  // ---- the on-screen layer ----
  fl::Object& canvas = scene.create("Canvas");
  canvas.add<fl::Canvas>();
  canvas.add<fl::CanvasScaler>().referenceResolution = tm::referenceResolution;
  auto& canvasRect = canvas.add<fl::UiRect>();
  canvasRect.anchorMin = {0.f, 0.f};
  canvasRect.anchorMax = {1.f, 1.f};
  canvasRect.sizeDelta = {0.f, 0.f};

  // The game's name at the top, and each object's name by it, in the style of the game's captions.
  text(canvas, {.name = "GameTitle", .anchor = {0.5f, 1.f}, .at = {0.f, -140.f}, .size = {640.f, 170.f}},
       {.text = "Fistlane", .fontSize = tm::titleFontSize, .color = tm::titleColor});
  std::vector<MenuManager::PinnedLabel> labels;
  for (const auto& [name, text, over] : {std::tuple{"PlayLabel", "PLAY", tm::playLabelAt},
                                         std::tuple{"RatingsLabel", "RATINGS", tm::ratingsLabelAt},
                                         std::tuple{"PhotosLabel", "MY PHOTOS", tm::photosLabelAt}})
    labels.push_back({scenes::text(canvas, {.name = name, .size = tm::labelSize}, {.text = text, .fontSize = tm::labelFontSize}).object(),
                      over});

  fl::Object& sound = image(canvas, {.name = "SoundButton", .anchor = {1.f, 1.f}, .pivot = {1.f, 1.f}, .at = {-40.f, -40.f},
                                     .size = {150.f, 150.f}},
                            {.sprite = "sound_on", .raycast = true, .keepAspect = true})
                          .object();
  fl::Button& soundClick = sound.add<fl::Button>();

  // The photo box: title, the scrolling grid, and the close / delete / add controls.
  fl::Object& box = image(canvas, fullScreen("ImageBoxMenu"), {.color = tm::boxColor, .raycast = true}).object();
  panelTitle(box, "My photos", 64);
  // The view is a target, so a drag between tiles scrolls too.
  fl::Object& view = image(box, {.name = "ScrollView", .stretch = kFill, .at = {0.f, (tm::boxBottom - tm::boxTop) * 0.5f},
                                 .size = {0.f, -(tm::boxTop + tm::boxBottom)}},
                           {.color = {1.f, 1.f, 1.f, 0.04f}, .raycast = true})
                         .object();
  view.add<fl::ScrollView>();
  fl::Object& content = widget(view, {.name = "ScrollContentImage", .stretch = {{0.f, 1.f}, {1.f, 1.f}}, .pivot = {0.5f, 1.f},
                                      .size = {0.f, 0.f}});
  auto& grid = content.add<fl::GridLayout>();
  grid.cellSize = {tm::gridCell, tm::gridCell};
  grid.paddingLeft = tm::gridPadLeft;
  grid.paddingRight = tm::gridPadRight;
  grid.paddingTop = tm::gridPadTop;
  grid.paddingBottom = tm::gridPadBottom;
  grid.spacing = tm::gridSpacing;
  fl::Button& closeBox = control(box, "CloseButton", -330.f, "arrow", fl::whiteColor);
  fl::Button& deleteBox = control(box, "DeleteButton", 0.f, "cross", {1.f, 0.45f, 0.45f, 1.f});
  fl::Button& addBox = control(box, "AddButton", 330.f, "plus", {0.5f, 1.f, 0.6f, 1.f});
  box.setActive(false);

  // Templates: a photo tile (no children of its own) and the mark put on a marked tile. The mark lets
  // taps through, so a second tap on a marked tile reaches the tile and clears it.
  fl::Object& tile = scene.createTemplate("UserImage");
  tile.setTag("UserImage");
  tile.add<fl::UiRect>();
  tile.add<fl::Image>().color = fl::whiteColor;
  fl::Object& marker = scene.createTemplate("ImageMarker");
  marker.add<fl::UiRect>();
  auto& mark = marker.add<fl::Image>();
  mark.color = fl::yellowColor;
  mark.sprite = "check";
  mark.raycastTarget = false;
  mark.preserveAspect = true;

  // The cropper, in front of the box: the frame with the photo showing through it (the area clips
  // like a scroll view but never scrolls: the drag moves the content both ways), the zoom slider,
  // and accept / exit.
  fl::Object& crapper = image(canvas, fullScreen("Crapper"), {.color = tm::cropperColor, .raycast = true}).object();
  panelTitle(crapper, "Drag and zoom", 56);
  fl::Object& area = image(crapper, {.name = "CropArea", .at = {0.f, tm::frameCentreY}, .size = {1024.f, 1024.f}},
                           {.color = {0.f, 0.f, 0.f, 1.f}, .raycast = true})
                         .object();
  area.add<fl::ScrollView>().vertical = false;
  fl::Object& cropContent = widget(area, {.name = "CroppContentImage", .size = {1024.f, 1024.f}});
  fl::Object& photoPlace =
      image(cropContent, {.name = "PhotoPlace", .size = {1024.f, 1024.f}}, {.color = fl::whiteColor, .raycast = true}).object();
  area.add<CropDrag>().content = cropContent;
  image(crapper, {.name = "Frame", .at = {0.f, tm::frameCentreY}, .size = {1040.f, 1040.f}},
        {.color = fl::whiteColor, .sprite = "frame", .keepAspect = true});
  fl::Object& sliderObj = image(crapper, {.name = "CroppSlider", .at = {0.f, tm::frameCentreY - 640.f}, .size = {860.f, 70.f}},
                                {.color = {1.f, 1.f, 1.f, 0.3f}, .raycast = true})
                              .object();
  auto& slider = sliderObj.add<fl::Slider>();
  slider.minValue = 0.f;
  slider.maxValue = tm::sliderMax;
  fl::Object& knob = image(sliderObj, {.name = "Knob", .anchor = {0.f, 0.5f}, .size = {90.f, 90.f}},
                           {.color = fl::whiteColor, .sprite = "circle", .raycast = true, .keepAspect = true})
                         .object();
  knob.add<SliderKnob>();
  fl::Button& exitCrop = control(crapper, "ExitButton", -250.f, "cross", {1.f, 0.45f, 0.45f, 1.f}, 150.f);
  fl::Button& acceptCrop = control(crapper, "AcceptButton", 250.f, "check", {0.5f, 1.f, 0.6f, 1.f}, 150.f);
  crapper.setActive(false);

  // In front of everything: what the player is told when the photo store fails.
  text(canvas, {.name = "StoreMessage", .stretch = {{0.f, 1.f}, {1.f, 1.f}}, .pivot = {0.5f, 1.f}, .at = {0.f, -230.f},
                .size = {-80.f, 160.f}, .active = false},
       {.text = "", .fontSize = 40, .color = fl::yellowColor});
  fl::Object& message = *canvas.findChild("StoreMessage");

  // Last, so that the crop drag has moved the photo before the menu keeps it in bounds each frame.
  fl::Object& managerObj = scene.create("MenuManager");
  auto& m = managerObj.add<MenuManager>();
  m.soundIcons = {"sound_on", "sound_off"};
  m.soundButton = sound;
  m.eventSystem = &scene.engine().ui();
  m.imageMarker = marker;
  m.playbutton = play;
  m.Reitings = ratings;
  m.ImageBoxButton = photos;
  m.ImageBoxMenu = box;
  m.rawImage = tile;
  m.ScrollContentImage = content;
  m.CroppContentImage = cropContent;
  m.CroppSlider = sliderObj;
  m.Crapper = crapper;
  m.PhotoPlace = photoPlace;
  m.audioSource = &audio;
  m.destrClip = assets::clip("break");
  m.occlusionFog = &fog;
  m.storeMessage = message;
  m.messageSeconds = tm::messageSeconds;
  m.labels = std::move(labels);

  fl::Ref<MenuManager> menu(&m);
  auto call = [menu](void (MenuManager::*op)()) {
    return [menu, op] {
      if (MenuManager* mm = menu.get()) (mm->*op)();
    };
  };
  soundClick.onClick = call(&MenuManager::OffSound);
  closeBox.onClick = call(&MenuManager::HideImageBoxMenu);
  deleteBox.onClick = call(&MenuManager::DeleteUserImages);
  addBox.onClick = call(&MenuManager::OpenUserGallery);
  exitCrop.onClick = call(&MenuManager::ExitCrapper);
  acceptCrop.onClick = call(&MenuManager::AcceptCrapper);
  slider.onValueChanged = [menu](float) {
    if (MenuManager* mm = menu.get()) mm->ChangeImageScale();
  };
}

}  // namespace scenes
