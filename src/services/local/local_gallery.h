// A local gallery picker: an in-game browser of the pictures in one folder, with a first-use storage
// permission prompt whose answer is remembered in the data directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/services.h"
#include "platform/ui.h"
#include "services/local/image_loader.h"

namespace fl {
class Engine;
}

namespace fistlane {

// $XDG_PICTURES_DIR when set, else ~/Pictures (else ./Pictures when there is no home).
std::filesystem::path defaultGalleryDir();

// The pictures of a folder that a MIME type ("image/*", "image/png", "image/jpeg") admits, by file
// name, not descending into sub-folders; at most `limit`. Empty with the reason when the folder
// cannot be read. An entry with a picture's name that is no file (a FIFO, a folder, a broken link)
// is left out; `leftOut`, when given, gets one line saying how many and why the first one was.
std::vector<std::filesystem::path> listPictures(const std::filesystem::path& dir, const std::string& mimeType,
                                                std::size_t limit, std::string& error,
                                                std::string* leftOut = nullptr);

class LocalGallery : public fl::GalleryPicker {
 public:
  static constexpr const char* kPermissionFile = "gallery-permission.txt";
  static constexpr std::uintmax_t kMaxPermissionBytes = 4096;  // "granted\n" or "denied\n"
  static constexpr int kThumbnailSize = 256;
  static constexpr std::size_t kMaxListed = 500;
  // The size a picked picture is loaded at (the cropper's): decoded ahead in the background.
  static constexpr int kPickedSize = 1024;

  LocalGallery(fl::Engine& engine, std::filesystem::path folder);
  ~LocalGallery() override;

  fl::Permission checkPermission() override;
  void requestPermission(std::function<void(fl::Permission)> answered) override;
  void pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                 const std::string& mimeType) override;
  fl::TextureRef loadImage(const std::string& path, int maxSize, std::string& error) override;

  // Once per frame, from Services::update: the screens, the thumbnails, then the answers.
  void update();

  // Thumbnails are decoded on a worker thread. By default each frame asks for the next one and waits
  // for it, so a headless run shows the same thumbnail at the same frame every time; in the background
  // (a window) the frame never waits and each finished thumbnail appears at the next frame. There, a
  // picked picture is also decoded at kPickedSize before the answer goes out, so that loadImage at
  // that size finds it ready instead of decoding on the frame.
  void setThumbnailsInBackground(bool on) { background_ = on; }

  const std::filesystem::path& folder() const { return folder_; }

  // The widgets on screen, for tests and scripted runs (nullptr when none).
  fl::Object* promptScreen() const { return prompt_.get(); }
  fl::Object* allowControl() const { return allow_.get(); }
  fl::Object* denyControl() const { return deny_.get(); }
  fl::Object* pickerScreen() const { return picker_.get(); }
  fl::Object* cancelControl() const { return cancel_.get(); }
  // The picker's tiles in the order of `listed()`.
  std::vector<fl::Object*> tiles() const;
  const std::vector<std::filesystem::path>& listed() const { return listed_; }
  std::size_t thumbnailsLeft() const { return listed_.size() - shownThumbs_; }

 private:
  void answerPrompt(fl::Permission p);
  void buildPrompt();
  void buildPicker();
  void loadThumbnails();
  void showThumbnail(std::size_t i, ImageDecodeWorker::Done& done);
  void collect(std::vector<ImageDecodeWorker::Done> done);
  void choose(const std::string& path);
  void closePicker(std::optional<std::string> result);
  std::optional<fl::Permission> stored() const;

  fl::Engine& engine_;
  std::filesystem::path folder_;
  std::optional<fl::Permission> remembered_;  // read once, then kept in step with the file
  bool rememberedRead_ = false;

  // Permission prompt: who waits for the answer, and whether the screen was ever built (once it has
  // been, its disappearance means the scene went away with the asker).
  std::vector<std::function<void(fl::Permission)>> askers_;
  bool promptBuilt_ = false;
  fl::ObjectRef prompt_, allow_, deny_;

  // Picker.
  std::function<void(std::optional<std::string>)> picked_;
  bool pickerOpen_ = false, pickerBuilt_ = false;
  std::string title_, listError_;
  std::vector<std::filesystem::path> listed_;
  std::size_t nextThumb_ = 0, shownThumbs_ = 0;
  fl::ObjectRef picker_, cancel_;
  // Thumbnails asked of the worker: its job id -> the tile's index. Cleared with the picker, so a
  // result for an earlier picker finds nothing and is dropped.
  ImageDecodeWorker worker_;
  std::vector<std::pair<uint64_t, std::size_t>> asked_;
  bool background_ = false;
  // A picked picture being decoded ahead (the picker stays, hidden, until it is done), then the
  // decoded picture waiting for loadImage.
  struct Pick {
    uint64_t job = 0;
    std::string path;
  };
  std::optional<Pick> picking_;
  struct Ready {
    std::string path;
    fl::TextureRef texture;
    std::string error;
  };
  std::optional<Ready> ready_;
  std::vector<fl::ObjectRef> tiles_;

  // Answers made during the frame, delivered from update().
  std::vector<std::function<void()>> pending_;
};

}  // namespace fistlane
