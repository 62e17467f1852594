// MenuManager's photo cropper: a picked photo under a square frame, dragged and zoomed, and the
// square under the frame copied at the photo's own resolution into the photo set.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "menu/menu_manager.h"
#include "menu/photo_store_guard.h"
#include "platform/engine.h"
#include "platform/ui.h"

namespace {
std::string text(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}
std::string text(fl::Vec2 v) { return "(" + text(v.x) + ", " + text(v.y) + ")"; }
}  // namespace

void MenuManager::OpenCrapper(fl::TextureRef texture) {
  if (!texture) return;
  fl::Object& place = *PhotoPlace;
  if (auto* img = place.get<fl::Image>()) img->texture = texture;
  const int w = texture->width(), h = texture->height();
  const float s = crapperSize;
  if (w > h) {
    currenttextureSideSize = h;
    currentTexScaleFactor = s / static_cast<float>(h);
    engine().log().info(std::to_string(h) + "texSide");
    currenttextureRatio = static_cast<float>(w) / static_cast<float>(h);
    SetSize(place, fl::Vec2(s * currenttextureRatio, s));
  } else {
    currenttextureSideSize = w;
    currentTexScaleFactor = s / static_cast<float>(w);
    currenttextureRatio = static_cast<float>(h) / static_cast<float>(w);
    SetSize(place, fl::Vec2(s, s * currenttextureRatio));
  }
  canvasTextureSize = SizeOf(place);
  engine().log().info(text(canvasTextureSize) + " canvastex");
  if (auto* r = place.get<fl::UiRect>()) r->anchoredPosition = fl::Vec2(0.f);
  photoSizeStart = SizeOf(place);
  currenttexture = texture;
  Cropping = true;
  if (Crapper) Crapper->setActive(true);

  // Every photo opens at zoom 0, and the zoom factor must say so too: a slider left at an old zoom
  // would crop the new photo with a factor that the frame does not show.
  if (auto* slider = CroppSlider ? CroppSlider->get<fl::Slider>() : nullptr) slider->setValueWithoutNotify(0.f);
  ChangeImageScale();
}

void MenuManager::ChangeImageScale() {
  if (!currenttexture || !PhotoPlace) return;
  const auto* slider = CroppSlider ? CroppSlider->get<fl::Slider>() : nullptr;
  const float a = (slider ? slider->value() : 0.f) * 100.f;
  fl::Vec2 size;
  if (currenttexture->width() > currenttexture->height()) {
    size = fl::Vec2(photoSizeStart.x + a * currenttextureRatio, photoSizeStart.y + a);
    crapperScaleFactor = crapperSize / size.y;
  } else {
    size = fl::Vec2(photoSizeStart.x + a, photoSizeStart.y + a * currenttextureRatio);
    crapperScaleFactor = crapperSize / size.x;
  }
  SetSize(*PhotoPlace, size);
  engine().log().info(text(crapperScaleFactor));
  canvasTextureSize = SizeOf(*PhotoPlace);
}

void MenuManager::KeepCropInBounds() {
  auto* r = CroppContentImage ? CroppContentImage->get<fl::UiRect>() : nullptr;
  if (!r) return;
  const float bx = std::max(0.f, canvasTextureSize.x * 0.5f - crapperSize * 0.5f);
  const float by = std::max(0.f, canvasTextureSize.y * 0.5f - crapperSize * 0.5f);
  r->anchoredPosition = fl::Vec2(std::clamp(r->anchoredPosition.x, -bx, bx), std::clamp(r->anchoredPosition.y, -by, by));
}

void MenuManager::AcceptCrapper() {
  Cropping = false;
  if (Crapper) Crapper->setActive(false);

  const auto* shown = PhotoPlace ? PhotoPlace->get<fl::Image>() : nullptr;
  const fl::TextureRef photo = shown ? shown->texture : nullptr;
  const auto* content = CroppContentImage ? CroppContentImage->get<fl::UiRect>() : nullptr;
  if (photo && content) {
    const fl::Vec2 p = content->anchoredPosition;
    const float c = crapperScaleFactor, t = currentTexScaleFactor;
    const int W = photo->width(), H = photo->height();
    // The square must lie inside the photo whatever the factors and the offset say: a side of at
    // least one pixel and at most the shorter side, its corner inside the picture.
    const int n = std::clamp(static_cast<int>(c * static_cast<float>(currenttextureSideSize)), 1, std::min(W, H));
    const int dx = static_cast<int>(p.x * c / t);
    const int dy = static_cast<int>(p.y * c / t);
    const int x = std::clamp(W / 2 - n / 2 - dx, 0, W - n);
    const int y = std::clamp(H / 2 - n / 2 - dy, 0, H - n);

    auto square = std::make_shared<fl::Texture>(n, n);
    const std::vector<uint8_t>& src = photo->rawData();
    std::vector<uint8_t>& dst = square->rawDataForWrite();
    for (int row = 0; row < n; ++row)
      std::memcpy(&dst[static_cast<std::size_t>(row) * n * 3],
                  &src[(static_cast<std::size_t>(y + row) * W + x) * 3], static_cast<std::size_t>(n) * 3);
    engine().log().info(text(c * static_cast<float>(currenttextureSideSize)));
    square->wrap = fl::WrapMode::Clamp;
    square->apply();

    // Added to the set as it is in the file now. When that cannot be read, nothing is saved: the
    // set in memory may not be what the file held, and the file stays for the player to recover.
    std::string message;
    if (menu::loadPhotos(engine().files(), engine().log(), message)) {
      const std::shared_ptr<UserData> set = menu::currentSet();
      set->userTextures.push_back(square);
      if (!menu::savePhotos(set, engine().files(), engine().log(), message)) TellPlayer(message);
    } else {
      engine().log().warn("Photo store: the new photo is not saved");
      // Out of the way now, so that the next photo can be stored; its bytes stay under the new name.
      std::string unused;
      const bool aside = menu::keepUnreadableFileAside(engine().files(), engine().log(), unused);
      TellPlayer(aside ? "The photo could not be added: your photo file was damaged and has been kept aside. "
                         "Please try again."
                       : "The photo could not be added: your photo file cannot be read.");
    }
  }

  if (auto* slider = CroppSlider ? CroppSlider->get<fl::Slider>() : nullptr) slider->setValue(0.f);
  LoadUserImages();
}

void MenuManager::ExitCrapper() {
  Cropping = false;
  if (Crapper) Crapper->setActive(false);
}
