// The behaviour of the "Menu" scene: the turning 3D menu, the sound toggle, the photo box and the
// photo cropper that adds square crops of gallery pictures to the personal photo set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/behaviour.h"
#include "platform/texture.h"

namespace fl {
class Ui;
enum class Permission;
}  // namespace fl
class OcclusionFog;

class MenuManager : public fl::BehaviourOf<MenuManager> {
 public:
  const char* typeName() const override { return "MenuManager"; }
  void visitFields(fl::FieldVisitor& v) override;
  void created() override;
  void frameTick() override;
  void fixedTick() override;
  void destroyed() override;

  // The 3D menu.
  void OffSound();
  void StartGame();
  fl::Routine PlayButtonDestroy();
  fl::Routine FogAnim();

  // The photo box.
  void ShowImageBoxUI();
  void HideImageBoxMenu();
  void LoadUserImages();
  void UiRaycast();
  void ImagePointerUp(fl::Vec3 touchpos);
  void ImagePointerDown();
  void DeleteUserImages();
  void OpenUserGallery();
  void ImagePicked(std::optional<std::string> path);  // the gallery picker's result

  // The cropper.
  void OpenCrapper(fl::TextureRef texture);
  void ChangeImageScale();
  void AcceptCrapper();
  void ExitCrapper();
  void KeepCropInBounds();

  // Fields, in declared order.
  std::vector<std::string> soundIcons;  // sprite names: 0 sound on, 1 sound off
  fl::ObjectRef soundButton;
  fl::Ui* eventSystem = nullptr;
  fl::ObjectRef imageMarker;
  fl::ObjectRef playbutton;
  fl::ObjectRef Reitings;
  fl::ObjectRef ImageBoxButton;
  fl::ObjectRef ImageBoxMenu;
  fl::ObjectRef rawImage;
  fl::ObjectRef ScrollContentImage;
  fl::ObjectRef CroppContentImage;
  fl::ObjectRef CroppSlider;
  fl::ObjectRef Crapper;
  fl::ObjectRef PhotoPlace;
  fl::Ref<fl::AudioSource> audioSource;
  fl::ClipRef destrClip;
  fl::Ref<OcclusionFog> occlusionFog;
  bool imageboxIsOpened = false;
  bool Cropping = false;
  fl::TextureRef currenttexture;
  int32_t currenttextureSideSize = 0;
  float currenttextureRatio = 0.f;
  std::vector<fl::ObjectRef> chekedImages;
  float GridCellSize = 0.f;
  float GridPaddLeft = 0.f;
  float GridPaddTop = 0.f;
  float GridPaddBottom = 0.f;
  fl::Vec2 GridSpacing{0.f};
  float currentTexScaleFactor = 0.f;
  float crapperScaleFactor = 1.f;
  float crapperSize = 1024.f;
  fl::Vec2 canvasTextureSize{0.f};
  fl::Vec2 referenceResolution{0.f};
  fl::Vec2 CanvasMyScaler{0.f};
  fl::Vec2 clickPos{0.f};
  fl::Vec2 clickUpPos{0.f};
  fl::Vec2 photoSizeStart{0.f};

  // Beyond the menu's own fields: a text on the canvas that tells the player when the photo store
  // failed, hidden again after messageSeconds.
  fl::ObjectRef storeMessage;
  float messageSeconds = 4.f;

  // The names of the three objects, kept over world points by them (not in the trace).
  struct PinnedLabel {
    fl::ObjectRef label;
    fl::Vec3 over{0.f};
  };
  std::vector<PinnedLabel> labels;

 private:
  void TellPlayer(const std::string& text);
  fl::Routine HideMessage();
  void AskPermission(int step);
  void PermissionAnswered(int step, fl::Permission p);
  void SizeGridContent(std::size_t tiles);
  fl::Vec2 SizeOf(const fl::Object& widget) const;
  void SetSize(fl::Object& widget, fl::Vec2 size) const;

  fl::RoutineHandle messageRoutine_;
  bool attachedStore_ = false;
};
