// The "Menu" scene: three turning objects in front of the camera, the sound button, the photo box and
// the photo cropper, all wired to the one MenuManager.
#include <string>

#include "menu/cropper_widgets.h"
#include "menu/menu_manager.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/assets.h"
#include "scenes/scenes.h"
#include "scenes/tuning.h"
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

// A widget: a rectangle under `parent`, anchored and sized in canvas units.
fl::Object& widget(fl::Scene& scene, const std::string& name, fl::Object* parent, fl::Vec2 anchorMin,
                   fl::Vec2 anchorMax, fl::Vec2 pivot, fl::Vec2 position, fl::Vec2 sizeDelta) {
  fl::Object& o = scene.create(name, parent);
  auto& r = o.add<fl::UiRect>();
  r.anchorMin = anchorMin;
  r.anchorMax = anchorMax;
  r.pivot = pivot;
  r.anchoredPosition = position;
  r.sizeDelta = sizeDelta;
  return o;
}

fl::Object& fullScreen(fl::Scene& scene, const std::string& name, fl::Object* parent) {
  return widget(scene, name, parent, {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f}, {0.f, 0.f}, {0.f, 0.f});
}

fl::Image& image(fl::Object& o, fl::Color color, const std::string& sprite = {}, bool target = true) {
  auto& img = o.add<fl::Image>();
  img.color = color;
  img.sprite = sprite;
  img.raycastTarget = target;
  img.preserveAspect = !sprite.empty();
  return img;
}

fl::Text& label(fl::Object& o, const std::string& text, int size, fl::Color color = fl::colors::white) {
  auto& t = o.add<fl::Text>();
  t.text = text;
  t.fontSize = size;
  t.color = color;
  return t;
}

// A round control with a sprite, at the bottom of its panel.
fl::Button& control(fl::Scene& scene, const std::string& name, fl::Object* parent, float x, float y,
                    const std::string& sprite, fl::Color color) {
  fl::Object& o = widget(scene, name, parent, {0.5f, 0.f}, {0.5f, 0.f}, {0.5f, 0.5f}, {x, y}, {180.f, 180.f});
  image(o, color, sprite);
  return o.add<fl::Button>();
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

  fl::Object& sound = widget(scene, "SoundButton", &canvas, {1.f, 1.f}, {1.f, 1.f}, {1.f, 1.f}, {-40.f, -40.f}, {150.f, 150.f});
  image(sound, fl::colors::white, "sound_on");
  fl::Button& soundClick = sound.add<fl::Button>();

  // The photo box: title, the scrolling grid, and the close / delete / add controls.
  fl::Object& box = fullScreen(scene, "ImageBoxMenu", &canvas);
  image(box, tm::boxColor);
  label(widget(scene, "Title", &box, {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, -60.f}, {0.f, 100.f}), "My photos", 64);
  fl::Object& view = widget(scene, "ScrollView", &box, {0.f, 0.f}, {1.f, 1.f}, {0.5f, 0.5f},
                            {0.f, (tm::boxBottom - tm::boxTop) * 0.5f}, {0.f, -(tm::boxTop + tm::boxBottom)});
  image(view, fl::Color(1.f, 1.f, 1.f, 0.04f));  // a target, so a drag between tiles scrolls too
  view.add<fl::ScrollView>();
  fl::Object& content = widget(scene, "ScrollContentImage", &view, {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {0.f, 0.f});
  auto& grid = content.add<fl::GridLayout>();
  grid.cellSize = {tm::gridCell, tm::gridCell};
  grid.paddingLeft = tm::gridPadLeft;
  grid.paddingRight = tm::gridPadRight;
  grid.paddingTop = tm::gridPadTop;
  grid.paddingBottom = tm::gridPadBottom;
  grid.spacing = tm::gridSpacing;
  fl::Button& closeBox = control(scene, "CloseButton", &box, -330.f, 130.f, "arrow", fl::colors::white);
  fl::Button& deleteBox = control(scene, "DeleteButton", &box, 0.f, 130.f, "cross", {1.f, 0.45f, 0.45f, 1.f});
  fl::Button& addBox = control(scene, "AddButton", &box, 330.f, 130.f, "plus", {0.5f, 1.f, 0.6f, 1.f});
  box.setActive(false);

  // Templates: a photo tile (no children of its own) and the mark put on a marked tile. The mark lets
  // taps through, so a second tap on a marked tile reaches the tile and clears it.
  fl::Object& tile = scene.createTemplate("UserImage");
  tile.setTag("UserImage");
  tile.add<fl::UiRect>();
  image(tile, fl::colors::white);
  fl::Object& marker = scene.createTemplate("ImageMarker");
  marker.add<fl::UiRect>();
  image(marker, fl::colors::yellow, "check", false);

  // The cropper, in front of the box: the frame with the photo showing through it (the area clips
  // like a scroll view but never scrolls: the drag moves the content both ways), the zoom slider,
  // and accept / exit.
  fl::Object& crapper = fullScreen(scene, "Crapper", &canvas);
  image(crapper, tm::cropperColor);
  label(widget(scene, "Title", &crapper, {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, -60.f}, {0.f, 100.f}),
        "Drag and zoom", 56);
  fl::Object& area = widget(scene, "CropArea", &crapper, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, tm::frameCentreY},
                            {1024.f, 1024.f});
  image(area, fl::Color(0.f, 0.f, 0.f, 1.f));
  area.add<fl::ScrollView>().vertical = false;
  fl::Object& cropContent = widget(scene, "CroppContentImage", &area, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f},
                                   {1024.f, 1024.f});
  fl::Object& photoPlace = widget(scene, "PhotoPlace", &cropContent, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f},
                                  {1024.f, 1024.f});
  image(photoPlace, fl::colors::white);
  area.add<CropDrag>().content = cropContent;
  fl::Object& frame = widget(scene, "Frame", &crapper, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, tm::frameCentreY},
                             {1040.f, 1040.f});
  image(frame, fl::colors::white, "frame", false);
  fl::Object& sliderObj = widget(scene, "CroppSlider", &crapper, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                                 {0.f, tm::frameCentreY - 640.f}, {860.f, 70.f});
  image(sliderObj, fl::Color(1.f, 1.f, 1.f, 0.3f));
  auto& slider = sliderObj.add<fl::Slider>();
  slider.minValue = 0.f;
  slider.maxValue = tm::sliderMax;
  fl::Object& knob = widget(scene, "Knob", &sliderObj, {0.f, 0.5f}, {0.f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}, {90.f, 90.f});
  image(knob, fl::colors::white, "circle");
  knob.add<SliderKnob>();
  fl::Button& exitCrop = control(scene, "ExitButton", &crapper, -250.f, 150.f, "cross", {1.f, 0.45f, 0.45f, 1.f});
  fl::Button& acceptCrop = control(scene, "AcceptButton", &crapper, 250.f, 150.f, "check", {0.5f, 1.f, 0.6f, 1.f});
  crapper.setActive(false);

  // In front of everything: what the player is told when the photo store fails.
  fl::Object& message = widget(scene, "StoreMessage", &canvas, {0.f, 1.f}, {1.f, 1.f}, {0.5f, 1.f}, {0.f, -230.f}, {-80.f, 160.f});
  label(message, "", 40, fl::colors::yellow);
  message.setActive(false);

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
