// The gallery picker on the web: the browser's own file picker (a phone offers its photo gallery) and
// the browser's own decoder; the pixels it gives are put in the in-memory file system for loadImage.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "services/local/image_loader.h"

namespace fistlane::web {

class WebGallery : public fl::GalleryPicker {
 public:
  // Where the pixels of picked pictures are put; each is removed once loaded (or replaced by the next).
  static constexpr const char* kPickDir = "/tmp/picked";
  // The browser decodes a picked picture to this longer side at most: the size the game loads it at.
  static constexpr int kDecodeSide = 1024;

  WebGallery() = default;
  ~WebGallery() override;

  // The page asks for no storage permission: the player chooses the one file the page may read.
  fl::Permission checkPermission() override { return fl::Permission::Granted; }
  void requestPermission(std::function<void(fl::Permission)> answered) override;
  void pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                 const std::string& mimeType) override;
  fl::TextureRef loadImage(const std::string& path, int maxSize, std::string& error) override;

  // Once per frame: answers that came in from the page are delivered on the main loop.
  void update();

  // From the page (web_gallery.cpp's exported shim): status 0 picked (the pixels are at the path of
  // request `id`), 1 cancelled, 2 too large to read, 3 unreadable, 4 not a picture the browser decodes.
  void finished(int id, int status);

  ImageLimits limits;

 private:
  std::string pathOf(int id) const;
  int next_ = 0;
  int open_ = -1;  // the request the page is answering, or -1
  std::function<void(std::optional<std::string>)> picked_;
  std::map<std::string, std::string> refused_;  // path -> why its file was not copied in
  std::vector<std::function<void()>> pending_;
};

}  // namespace fistlane::web
