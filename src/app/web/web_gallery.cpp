// <input type=file accept="image/*"> opened from the game, its file written to MEMFS for the loader.
#include "app/web/web_gallery.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <system_error>
#include <utility>

namespace {
fistlane::web::WebGallery* current = nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE void fl_web_gallery_done(int id, int status) {
  if (current) current->finished(id, status);
}

// clang-format off
EM_JS(void, fl_gallery_open, (int id, const char* path, const char* title, const char* accept, double maxBytes), {
  var p = UTF8ToString(path), t = UTF8ToString(title), a = UTF8ToString(accept);
  var g = Module.flGallery || (Module.flGallery = {});
  var finished = false;
  var finish = function (status) {
    if (finished) return;
    finished = true;
    if (g.overlay) g.overlay.style.display = "none";
    _fl_web_gallery_done(id, status);
  };
  if (!g.input) {
    g.input = document.createElement("input");
    g.input.type = "file";
    g.input.style.display = "none";
    document.body.appendChild(g.input);
  }
  var input = g.input;
  input.accept = a;
  input.value = "";
  input.onchange = function () {
    var f = input.files && input.files[0];
    if (!f) return finish(1);
    // The bound holds before a byte is read: a huge file never reaches memory.
    if (f.size > maxBytes) return finish(2);
    f.arrayBuffer().then(function (buf) {
      try {
        FS.mkdirTree(p.substring(0, p.lastIndexOf("/")));
        FS.writeFile(p, new Uint8Array(buf));
      } catch (e) {
        return finish(3);
      }
      finish(0);
    }, function () { finish(3); });
  };
  input.oncancel = function () { finish(1); };
  g.cancel = function () { finish(1); };
  var open = function () { input.click(); };
  // A picker opens only inside a user gesture. The game asks from its frame, just after the tap;
  // when the browser no longer counts that as a gesture, the player taps a button of our own.
  if (!navigator.userActivation || navigator.userActivation.isActive) return open();
  if (!g.overlay) {
    g.overlay = document.createElement("div");
    g.overlay.id = "picker";
    g.openButton = document.createElement("button");
    g.cancelButton = document.createElement("button");
    g.cancelButton.textContent = "Cancel";
    g.overlay.appendChild(g.openButton);
    g.overlay.appendChild(g.cancelButton);
    document.body.appendChild(g.overlay);
  }
  g.openButton.textContent = t;
  g.openButton.onclick = function () { g.overlay.style.display = "none"; open(); };
  g.cancelButton.onclick = function () { g.cancel(); };
  g.overlay.style.display = "flex";
});
// clang-format on

namespace fistlane::web {

WebGallery::~WebGallery() {
  if (current == this) current = nullptr;
}

std::string WebGallery::pathOf(int id) const { return std::string(kPickDir) + "/pick-" + std::to_string(id); }

void WebGallery::requestPermission(std::function<void(fl::Permission)> answered) {
  pending_.push_back([answered = std::move(answered)] {
    if (answered) answered(fl::Permission::Granted);
  });
}

void WebGallery::pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                           const std::string& mimeType) {
  current = this;
  // A second request while the page still shows the first replaces it: the earlier asker hears
  // "cancelled", so nobody waits for ever.
  if (open_ >= 0 && picked_) {
    auto earlier = std::move(picked_);
    pending_.push_back([earlier = std::move(earlier)] { earlier(std::nullopt); });
  }
  picked_ = std::move(picked);
  open_ = ++next_;
  const std::string path = pathOf(open_);
  fl_gallery_open(open_, path.c_str(), title.c_str(), mimeType.empty() ? "image/*" : mimeType.c_str(),
                  static_cast<double>(limits.maxFileBytes));
}

void WebGallery::finished(int id, int status) {
  if (id != open_) return;  // an answer to a request that was replaced
  open_ = -1;
  auto picked = std::exchange(picked_, nullptr);
  std::optional<std::string> result;
  if (status != 1) {
    // A file that was chosen but could not be copied in is still the player's choice: the loader's
    // caller reports why it cannot be opened.
    result = pathOf(id);
    if (status == 2)
      refused_[*result] = "the file is larger than " + std::to_string(limits.maxFileBytes >> 20) + " MiB";
    else if (status == 3)
      refused_[*result] = "the browser could not read the file";
  }
  pending_.push_back([picked = std::move(picked), result = std::move(result)] {
    if (picked) picked(result);
  });
}

fl::TextureRef WebGallery::loadImage(const std::string& path, int maxSize, std::string& error) {
  if (auto it = refused_.find(path); it != refused_.end()) {
    error = it->second;
    refused_.erase(it);
    return nullptr;
  }
  fl::TextureRef tex = loadImageTexture(path, maxSize, error, limits);
  // The copy in memory has served; a phone photo is megabytes that would stay for nothing.
  if (path.rfind(kPickDir, 0) == 0) std::remove(path.c_str());
  return tex;
}

void WebGallery::update() {
  std::vector<std::function<void()>> now;
  now.swap(pending_);
  for (auto& f : now) f();
}

}  // namespace fistlane::web
