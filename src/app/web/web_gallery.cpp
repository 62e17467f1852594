// <input type=file accept="image/*"> opened from the game. The browser decodes the chosen picture
// itself (createImageBitmap, resized there to the picker's size) and the RGBA pixels read back through
// a canvas go to MEMFS; no decoder of ours ever sees the file.
#include "app/web/web_gallery.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <system_error>
#include <utility>

#include "platform/files.h"

namespace {
fistlane::web::WebGallery* current = nullptr;
}

extern "C" EMSCRIPTEN_KEEPALIVE void fl_web_gallery_done(int id, int status) {
  if (current) current->finished(id, status);
}

// clang-format off
EM_JS(void, fl_gallery_open, (int id, const char* path, const char* title, const char* accept, double maxBytes,
                              int side), {
  var p = UTF8ToString(path), t = UTF8ToString(title), a = UTF8ToString(accept);
  var g = Module.flGallery || (Module.flGallery = {});
  var finished = false;
  var finish = function (status) {
    if (finished) return;
    finished = true;
    if (g.overlay) g.overlay.style.display = "none";
    _fl_web_gallery_done(id, status);
  };
  // The picture's size first (the element reads the header; nothing is drawn), then the browser's
  // decoder straight to the fitted size, so a large photo is never held whole here either.
  var measure = function (file) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file);
      var img = new Image();
      img.onload = function () { URL.revokeObjectURL(url); resolve([img.naturalWidth, img.naturalHeight]); };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error("not a picture")); };
      img.src = url;
    });
  };
  // As the game's own fit: the longer side at most `side`, the shorter rounded, at least 1.
  var fit = function (w, h) {
    var longer = Math.max(w, h), shorter = Math.min(w, h);
    if (longer <= side) return [w, h];
    var s = Math.max(1, Math.floor((shorter * side + Math.floor(longer / 2)) / longer));
    return w >= h ? [side, s] : [s, side];
  };
  var decode = function (file) {
    return measure(file).then(function (size) {
      if (!(size[0] > 0 && size[1] > 0)) throw new Error("no pixels");
      var wh = fit(size[0], size[1]);
      return createImageBitmap(file, { resizeWidth: wh[0], resizeHeight: wh[1], resizeQuality: "high" });
    }).then(function (bitmap) {
      var w = bitmap.width, h = bitmap.height;
      var canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      var ctx = canvas.getContext("2d", { willReadFrequently: true });
      ctx.drawImage(bitmap, 0, 0);
      bitmap.close();
      var px = ctx.getImageData(0, 0, w, h).data;
      // "FLPX", width, height (little-endian 32 bits), then the RGBA rows top-down.
      var out = new Uint8Array(12 + px.length);
      var head = new DataView(out.buffer);
      head.setUint32(0, 0x58504c46, true);
      head.setUint32(4, w, true);
      head.setUint32(8, h, true);
      out.set(px, 12);
      return out;
    });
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
    decode(f).then(function (pixels) {
      try {
        FS.mkdirTree(p.substring(0, p.lastIndexOf("/")));
        FS.writeFile(p, pixels);
      } catch (e) {
        return finish(3);
      }
      finish(0);
    }, function () { finish(4); });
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
                  static_cast<double>(limits.maxFileBytes), kDecodeSide);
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
    else if (status == 4)
      refused_[*result] = "the browser cannot decode the file as a picture";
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
  // The page wrote a 12-byte header and the RGBA pixels of a picture already fitted to the picker's
  // size: anything larger than the largest such picture is not the page's.
  const std::uintmax_t most = 12 + std::uintmax_t(limits.maxBufferedBytes);
  auto bytes = fl::readFile(path, most, error);
  // The copy in memory has served; a photo's pixels are megabytes that would stay for nothing.
  if (path.rfind(kPickDir, 0) == 0) std::remove(path.c_str());
  if (!bytes) return nullptr;
  auto le32 = [&](size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes->data() + at, 4);  // wasm is little-endian, as the page wrote it
    return v;
  };
  if (bytes->size() < 12 || le32(0) != 0x58504c46u) {
    error = path + ": not pixels from the page's picker";
    return nullptr;
  }
  const uint32_t w = le32(4), h = le32(8);
  if (w > uint32_t(limits.maxSide) || h > uint32_t(limits.maxSide)) {
    error = path + ": picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels refused";
    return nullptr;
  }
  auto img = scaleRgba(std::span(*bytes).subspan(12), int(w), int(h), maxSize, error, limits);
  if (!img) {
    error = path + ": " + error;
    return nullptr;
  }
  return toTexture(std::move(*img));
}

void WebGallery::update() {
  std::vector<std::function<void()>> now;
  now.swap(pending_);
  for (auto& f : now) f();
}

}  // namespace fistlane::web
