// MenuManager: creation, the sound toggle, the tap test on the turning objects and the play fade-out.
#include "menu/menu_manager.h"

#include "config.h"
#include "menu/photo_store_guard.h"
#include "menu/store/data_transistor.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "scenes/widgets.h"
#include "track/occlusion_fog.h"

void MenuManager::visitFields(fl::FieldVisitor& v) {
  v.field("soundButton", soundButton);
  v.field("imageMarker", imageMarker);
  v.field("playbutton", playbutton);
  v.field("Reitings", Reitings);
  v.field("ImageBoxButton", ImageBoxButton);
  v.field("ImageBoxMenu", ImageBoxMenu);
  v.field("rawImage", rawImage);
  v.field("ScrollContentImage", ScrollContentImage);
  v.field("CroppContentImage", CroppContentImage);
  v.field("CroppSlider", CroppSlider);
  v.field("Crapper", Crapper);
  v.field("PhotoPlace", PhotoPlace);
  v.field("imageboxIsOpened", imageboxIsOpened);
  v.field("Cropping", Cropping);
  v.field("currenttextureSideSize", currenttextureSideSize);
  v.field("currenttextureRatio", currenttextureRatio);
  v.field("chekedImages", chekedImages);
  v.field("GridCellSize", GridCellSize);
  v.field("GridPaddLeft", GridPaddLeft);
  v.field("GridPaddTop", GridPaddTop);
  v.field("GridPaddBottom", GridPaddBottom);
  v.field("GridSpacing", GridSpacing);
  v.field("currentTexScaleFactor", currentTexScaleFactor);
  v.field("crapperScaleFactor", crapperScaleFactor);
  v.field("crapperSize", crapperSize);
  v.field("canvasTextureSize", canvasTextureSize);
  v.field("referenceResolution", referenceResolution);
  v.field("CanvasMyScaler", CanvasMyScaler);
  v.field("clickPos", clickPos);
  v.field("clickUpPos", clickUpPos);
  v.field("photoSizeStart", photoSizeStart);
  v.field("storeMessage", storeMessage);
}

void MenuManager::created() {
  fl::Engine& e = engine();

  // 1. Game services: sign in and report the first-date achievement at once, without waiting for
  // the sign-in; both outcomes are ignored, so an unreachable service changes nothing here.
  if (fl::GameServices* games = e.services().games) {
    games->signIn([](bool) {});
    games->reportProgress(config::achievement_first_date, 100.0, [](bool) {});
  }

  // 2. The grid as designed; every opening of the photo box scales from these, never from the last.
  if (ScrollContentImage) {
    if (const auto* grid = ScrollContentImage->get<fl::GridLayout>()) {
      GridCellSize = grid->cellSize.x;
      GridPaddLeft = grid->paddingLeft;
      GridPaddTop = grid->paddingTop;
      GridPaddBottom = grid->paddingBottom;
      GridSpacing = grid->spacing;
    }
  }

  // 3. The on-screen layer's reference resolution.
  if (const fl::Object* canvas = scene().find("Canvas"))
    if (const auto* scaler = canvas->get<fl::CanvasScaler>()) referenceResolution = scaler->referenceResolution;

  // 4. The photo store. The store writes its directory line to this engine's log; a failure leaves
  // an empty set for the game and a word for the player, and the file as it is.
  DataTransistor::Attach(e.files(), e.log());
  attachedStore_ = true;
  std::string message;
  if (!menu::loadPhotos(e.files(), e.log(), message)) TellPlayer(message);

  // 5. The stored sound setting.
  const bool soundOn = e.settings().getInt("OffSound", 1) != 0;
  e.audio().setMasterVolume(soundOn ? 1.f : 0.f);
  if (soundButton && soundIcons.size() >= 2)
    if (auto* img = soundButton->get<fl::Image>()) img->sprite = soundIcons[soundOn ? 0 : 1];
}

void MenuManager::destroyed() {
  // The store must not keep pointing at this engine's files once the menu has gone.
  if (attachedStore_) DataTransistor::Detach();
  attachedStore_ = false;
}

void MenuManager::OffSound() {
  fl::Engine& e = engine();
  fl::Image* img = soundButton ? soundButton->get<fl::Image>() : nullptr;
  if (e.settings().getInt("OffSound", 1) != 0) {
    e.log().info("offsound");
    e.audio().setMasterVolume(0.f);
    if (img && soundIcons.size() >= 2) img->sprite = soundIcons[1];
    e.settings().setInt("OffSound", 0);
  } else {
    e.log().info("onsound");
    e.audio().setMasterVolume(1.f);
    if (img && !soundIcons.empty()) img->sprite = soundIcons[0];
    e.settings().setInt("OffSound", 1);
  }
}

void MenuManager::frameTick() {
  for (const PinnedLabel& p : labels)
    if (fl::UiRect* r = p.label ? p.label->get<fl::UiRect>() : nullptr)
      if (const auto at = scenes::canvasPointOver(engine(), *p.label, p.over)) r->anchoredPosition = *at;
  if (imageboxIsOpened)
    UiRaycast();
  else
    StartGame();
  if (Cropping) KeepCropInBounds();
}

void MenuManager::StartGame() {
  const fl::PointerState& ptr = engine().input().pointer();
  if (!ptr.wentDown) return;
  // A press on a widget in front (a service's screen such as the leaderboard, the sound button) is
  // that widget's, never also a tap on the object behind it.
  if (engine().ui().pointerOverWidget()) return;
  std::optional<fl::RayHit> hit = engine().physics().rayFromCamera(ptr.position, 100.f);
  if (!hit || !hit->collider) return;
  const std::string& tag = hit->collider->tag();
  if (tag == "PlayButton") {
    startRoutine(PlayButtonDestroy());
    startRoutine(FogAnim());
  } else if (tag == "Reitings") {
    if (fl::GameServices* games = engine().services().games) games->showLeaderboard();
  } else if (tag == "ImageBox") {
    ShowImageBoxUI();
  }
}

fl::Routine MenuManager::PlayButtonDestroy() {
  if (soundButton) soundButton->setActive(false);
  if (audioSource) audioSource->playOneShot(destrClip);
  if (playbutton && playbutton->childCount() > 0) {
    fl::Object* holder = playbutton->child(0);
    for (std::size_t i = 0; i < holder->childCount(); ++i) holder->child(i)->setActive(i != 0);
  }
  co_await fl::wait(1.5f);
  engine().loadSceneInBackground("Game");
}

fl::Routine MenuManager::FogAnim() {
  for (int i = 0; i < 25; ++i) {
    if (occlusionFog) occlusionFog->FogColor.w += 0.04f;
    co_await fl::wait(0.01f);
  }
}

void MenuManager::fixedTick() {
  // 1 degree about each object's own forward axis per fixed step.
  const fl::Quat step = fl::euler(0.f, 0.f, 1.f);
  for (const fl::ObjectRef& o : {playbutton, Reitings, ImageBoxButton})
    if (o) o->setLocalRotation(o->localRotation() * step);
}

void MenuManager::TellPlayer(const std::string& text) {
  if (!storeMessage) return;
  if (auto* t = storeMessage->get<fl::Text>()) t->text = text;
  storeMessage->setActive(true);
  if (messageRoutine_) stopRoutine(messageRoutine_);
  messageRoutine_ = startRoutine(HideMessage());
}

fl::Routine MenuManager::HideMessage() {
  co_await fl::wait(messageSeconds);
  if (storeMessage) storeMessage->setActive(false);
}
