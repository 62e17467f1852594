// MenuManager's photo box: the grid of photo tiles sized to the screen, marking, deleting, and adding
// a photo through the gallery picker with its storage permission.
#include <algorithm>
#include <cmath>
#include <memory>

#include "menu/menu_manager.h"
#include "menu/photo_store_guard.h"
#include "platform/engine.h"
#include "platform/ui.h"

fl::Vec2 MenuManager::SizeOf(const fl::Object& widget) const {
  const auto* r = widget.get<fl::UiRect>();
  return r ? r->size(eventSystem->parentSize(widget)) : fl::Vec2(0.f);
}

void MenuManager::SetSize(fl::Object& widget, fl::Vec2 size) const {
  if (auto* r = widget.get<fl::UiRect>()) r->setSize(size, eventSystem->parentSize(widget));
}

void MenuManager::ShowImageBoxUI() {
  if (soundButton) soundButton->setActive(false);
  if (ImageBoxMenu) ImageBoxMenu->setActive(true);
  imageboxIsOpened = true;

  const fl::Vec2 screen = engine().screenSize();
  CanvasMyScaler = fl::Vec2(screen.x / referenceResolution.x, screen.y / referenceResolution.y);

  // From the design values every time, so that opening again never compounds the scaling. The cells
  // follow the screen width only and stay square; both spacings take the horizontal design spacing.
  if (auto* grid = ScrollContentImage ? ScrollContentImage->get<fl::GridLayout>() : nullptr) {
    const float cell = GridCellSize * CanvasMyScaler.x;
    grid->cellSize = fl::Vec2(cell, cell);
    const float d = GridCellSize - cell;
    const float h = d * 0.5f;
    grid->paddingLeft = std::trunc(GridPaddLeft + h);
    grid->paddingTop = std::trunc(GridPaddTop + h);
    grid->paddingBottom = std::trunc(GridPaddBottom + h);
    grid->spacing = fl::Vec2(GridSpacing.x + d, GridSpacing.x + d);
  }
  LoadUserImages();
}

void MenuManager::HideImageBoxMenu() {
  if (soundButton) soundButton->setActive(true);
  imageboxIsOpened = false;
  if (ImageBoxMenu) ImageBoxMenu->setActive(false);
  chekedImages.clear();
}

void MenuManager::LoadUserImages() {
  std::string message;
  if (!menu::loadPhotos(engine().files(), engine().log(), message)) TellPlayer(message);

  fl::Object* content = ScrollContentImage.get();
  if (!content) return;
  // Hidden as well as destroyed: destruction waits for the end of the frame, and the grid must not
  // keep a cell for a tile that is going away.
  for (fl::Object* c : content->children()) {
    c->setActive(false);
    c->destroy();
  }
  // The marks belonged to the tiles just destroyed; a delete must never act on a tile that is gone
  // (nor on the photo that now sits at its index).
  chekedImages.clear();

  const std::shared_ptr<UserData> set = menu::currentSet();
  SizeGridContent(set->userTextures.size());
  if (set->userTextures.empty()) return;
  for (std::size_t i = 0; i < set->userTextures.size(); ++i) {
    fl::Object& tile = scene().copy(*rawImage, content->position(), fl::Quat(1.f, 0.f, 0.f, 0.f));
    if (auto* img = tile.get<fl::Image>()) img->texture = set->userTextures[i];
    tile.setParent(content, true);
    if (auto* r = tile.get<fl::UiRect>()) r->sizeDelta = fl::Vec2(0.f);  // the grid gives it its size
    tile.setName(std::to_string(i));
  }
}

// The grid lays out the tiles but does not grow its content; the scroll view needs the content's
// height to know how far it may scroll.
void MenuManager::SizeGridContent(std::size_t tiles) {
  fl::Object* content = ScrollContentImage.get();
  const auto* grid = content ? content->get<fl::GridLayout>() : nullptr;
  auto* rect = content ? content->get<fl::UiRect>() : nullptr;
  if (!grid || !rect) return;
  const float width = SizeOf(*content).x;
  const float step = grid->cellSize.x + grid->spacing.x;
  int cols = grid->columns;
  if (cols <= 0)
    cols = step > 0.f ? std::max(1, static_cast<int>(std::floor(
                                        (width - grid->paddingLeft - grid->paddingRight + grid->spacing.x) / step + 1e-4f)))
                      : 1;
  const int rows = static_cast<int>((tiles + cols - 1) / cols);
  const float height = grid->paddingTop + grid->paddingBottom + rows * grid->cellSize.y +
                       std::max(0, rows - 1) * grid->spacing.y;
  fl::Vec2 size = SizeOf(*content);
  size.y = height;
  SetSize(*content, size);
  if (fl::Object* view = content->parent())
    if (auto* sv = view->get<fl::ScrollView>())
      sv->position = std::clamp(sv->position, 0.f, std::max(0.f, height - SizeOf(*view).y));
}

void MenuManager::UiRaycast() {
  const fl::PointerState& ptr = engine().input().pointer();
  if (ptr.wentDown) clickPos = ptr.position;
  if (ptr.wentUp) {
    clickUpPos = ptr.position;
    // A press and release at different places is a drag that scrolled the grid: no mark.
    if (clickUpPos == clickPos) ImagePointerUp(fl::Vec3(clickUpPos, 0.f));
  }
}

void MenuManager::ImagePointerUp(fl::Vec3 touchpos) {
  const std::vector<fl::Object*> hits = eventSystem->cast(fl::Vec2(touchpos.x, touchpos.y));
  if (hits.empty() || !hits.front()->compareTag("UserImage")) return;
  fl::Object* tile = hits.front();
  auto* img = tile->get<fl::Image>();
  const auto marked = std::find(chekedImages.begin(), chekedImages.end(), fl::ObjectRef(tile));
  if (marked != chekedImages.end()) {
    if (img) img->color.w = 1.f;
    if (fl::Object* marker = tile->child(0)) marker->destroy();
    chekedImages.erase(marked);
  } else {
    if (img) img->color.w = 0.5f;
    fl::Object& marker = scene().copy(*imageMarker, tile->position(), fl::Quat(1.f, 0.f, 0.f, 0.f));
    marker.setParent(tile, true);
    SetSize(marker, fl::Vec2(CanvasMyScaler.x * 200.f, CanvasMyScaler.x * 200.f));
    chekedImages.push_back(tile);
  }
}

void MenuManager::ImagePointerDown() {}

void MenuManager::DeleteUserImages() {
  const std::shared_ptr<UserData> set = menu::currentSet();
  for (const fl::ObjectRef& t : chekedImages) {
    const fl::Object* tile = t.get();
    const auto* img = tile ? tile->get<fl::Image>() : nullptr;
    if (!img || !img->texture) continue;
    const auto it = std::find(set->userTextures.begin(), set->userTextures.end(), img->texture);
    if (it == set->userTextures.end()) continue;
    const auto k = static_cast<std::size_t>(it - set->userTextures.begin());
    if (k < set->width.size()) set->width.erase(set->width.begin() + static_cast<std::ptrdiff_t>(k));
    if (k < set->height.size()) set->height.erase(set->height.begin() + static_cast<std::ptrdiff_t>(k));
    set->userTextures.erase(it);
  }
  chekedImages.clear();
  std::string message;
  if (!menu::savePhotos(set, engine().files(), engine().log(), message)) TellPlayer(message);
  LoadUserImages();
}

// The permission flow. The request answers later (the player is asked), so the steps go on in its
// answer; a menu that has gone meanwhile hears nothing.
void MenuManager::OpenUserGallery() {
  fl::GalleryPicker* gallery = engine().services().gallery;
  if (!gallery) {
    engine().log().warn("No gallery picker in this build");
    return;
  }
  const fl::Permission p = gallery->checkPermission();
  if (p == fl::Permission::ShouldAsk)
    AskPermission(1);
  else
    PermissionAnswered(0, p);
}

void MenuManager::AskPermission(int step) {
  fl::Ref<MenuManager> self(this);
  engine().services().gallery->requestPermission([self, step](fl::Permission answer) {
    if (MenuManager* m = self.get()) m->PermissionAnswered(step, answer);
  });
}

// step 0: straight from the check; 1: answered after "should ask"; 2: answered after a denial.
void MenuManager::PermissionAnswered(int step, fl::Permission p) {
  fl::Engine& e = engine();
  if (step == 1) e.log().info("Asking");
  if (step == 2) e.log().info("Not allowed");
  if (p == fl::Permission::Denied && step < 2) {
    AskPermission(2);
    return;
  }
  if (p != fl::Permission::Granted) return;
  fl::Ref<MenuManager> self(this);
  e.services().gallery->pickImage(
      [self](std::optional<std::string> path) {
        if (MenuManager* m = self.get()) m->ImagePicked(std::move(path));
      },
      "Select Photos", "image/*");
}

void MenuManager::ImagePicked(std::optional<std::string> path) {
  fl::Engine& e = engine();
  if (!path) {
    e.log().info("null choosen");
    return;
  }
  std::string error;
  fl::TextureRef tex = e.services().gallery ? e.services().gallery->loadImage(*path, 1024, error) : nullptr;
  if (!tex) {
    e.log().warn("Cannot load the picked picture " + *path + ": " + error);
    TellPlayer("That picture could not be opened.");
    return;
  }
  OpenCrapper(std::move(tex));
}
