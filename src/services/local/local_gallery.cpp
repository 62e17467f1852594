// The folder browser, its thumbnails, the permission prompt and the remembered answer.
#include "services/local/local_gallery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

#include "platform/engine.h"
#include "platform/files.h"
#include "services/local/overlay.h"

namespace fistlane {

namespace {
namespace ov = overlay;
namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool admits(const std::string& mime, const fs::path& file) {
  const std::string ext = lower(file.extension().string());
  const bool png = ext == ".png", jpeg = ext == ".jpg" || ext == ".jpeg";
  const std::string m = lower(mime);
  if (m == "image/*" || m.empty()) return png || jpeg;
  if (m == "image/png") return png;
  if (m == "image/jpeg" || m == "image/jpg") return jpeg;
  return false;
}

// A picture of the folder, read through the one reader of outside files (a FIFO, a folder, a device
// or a loop of links that took a picture's place is refused with the reason, never waited on), then
// decoded within the loader's bounds. Errors start with the path.
// The picker's grid, in canvas units of the 1080-wide screen.
constexpr float kCell = 300.f, kGap = 30.f;
constexpr int kColumns = 3;
constexpr float kHeader = 220.f;

}  // namespace

fs::path defaultGalleryDir() {
  if (const char* x = std::getenv("XDG_PICTURES_DIR"); x && *x) return fs::path(x);
  if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / "Pictures";
  return fs::path("Pictures");
}

std::vector<fs::path> listPictures(const fs::path& dir, const std::string& mimeType, std::size_t limit,
                                   std::string& error, std::string* leftOut) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    error = dir.string() + (fl::somethingAt(dir) ? ": not a folder" : ": no such folder");
    return out;
  }
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    error = dir.string() + ": cannot read the folder (" + ec.message() + ")";
    return out;
  }
  std::size_t notFiles = 0;
  std::string firstWhy;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    if (name.empty() || name[0] == '.' || !admits(mimeType, p)) continue;
    if (const std::string why = fl::whyNotAFile(p); !why.empty()) {
      if (notFiles++ == 0) firstWhy = p.string() + ": " + why;
      continue;
    }
    out.push_back(p);
  }
  if (leftOut && notFiles)
    *leftOut = std::to_string(notFiles) + (notFiles == 1 ? " entry" : " entries") +
               " with a picture's name left out, being no file (" + firstWhy + (notFiles > 1 ? ", ..." : "") + ")";
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  if (out.size() > limit) out.resize(limit);
  return out;
}

LocalGallery::LocalGallery(fl::Engine& engine, fs::path folder) : engine_(engine), folder_(std::move(folder)) {}

LocalGallery::~LocalGallery() {
  // Their controls call back into this object.
  if (fl::Object* o = prompt_.get()) o->destroy();
  if (fl::Object* o = picker_.get()) o->destroy();
}

std::optional<fl::Permission> LocalGallery::stored() const {
  const fs::path path = engine_.files().path(kPermissionFile);
  if (!fl::somethingAt(path)) return std::nullopt;
  std::string error;
  auto bytes = fl::readFile(path, kMaxPermissionBytes, error);
  std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text == "granted") return fl::Permission::Granted;
  if (text == "denied") return fl::Permission::Denied;
  // Nothing is lost by asking again; the next answer replaces the file.
  engine_.log().warn("gallery: " + (bytes ? path.string() + " holds no answer" : error) + "; asking again");
  return std::nullopt;
}

fl::Permission LocalGallery::checkPermission() {
  if (!rememberedRead_) {
    remembered_ = stored();
    rememberedRead_ = true;
  }
  return remembered_ ? *remembered_ : fl::Permission::ShouldAsk;
}

void LocalGallery::requestPermission(std::function<void(fl::Permission)> answered) {
  // Granted once is granted for good. A refusal is remembered (checkPermission reports it), but an
  // explicit request asks again, so a player who refused can still change their mind.
  if (checkPermission() == fl::Permission::Granted) {
    if (answered) pending_.push_back([answered] { answered(fl::Permission::Granted); });
    return;
  }
  askers_.push_back(std::move(answered));
}

void LocalGallery::answerPrompt(fl::Permission p) {
  remembered_ = p;
  rememberedRead_ = true;
  std::string error;
  const std::string text = p == fl::Permission::Granted ? "granted\n" : "denied\n";
  if (!engine_.files().ensureDir(error) ||
      !engine_.files().replace(engine_.files().path(kPermissionFile),
                       std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error))
    engine_.log().warn("gallery: cannot remember the answer: " + error);
  engine_.log().info(std::string("gallery: storage access ") + (p == fl::Permission::Granted ? "allowed" : "denied"));
  for (auto& a : askers_)
    if (a) pending_.push_back([a, p] { a(p); });
  askers_.clear();
  if (fl::Object* o = prompt_.get()) o->destroy();
  prompt_ = allow_ = deny_ = nullptr;
  promptBuilt_ = false;
}

void LocalGallery::pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                             const std::string& mimeType) {
  if (pickerOpen_) {
    engine_.log().warn("gallery: a picker is already open");
    if (picked) pending_.push_back([picked] { picked(std::nullopt); });
    return;
  }
  pickerOpen_ = true;
  pickerBuilt_ = false;
  picked_ = std::move(picked);
  title_ = title;
  listError_.clear();
  std::string leftOut;
  listed_ = listPictures(folder_, mimeType, kMaxListed, listError_, &leftOut);
  if (!listError_.empty()) engine_.log().warn("gallery: " + listError_);
  if (!leftOut.empty()) engine_.log().warn("gallery: " + leftOut);
  nextThumb_ = shownThumbs_ = 0;
  asked_.clear();
  tiles_.clear();
}

fl::TextureRef LocalGallery::loadImage(const std::string& path, int maxSize, std::string& error) {
  fl::TextureRef tex;
  if (ready_ && ready_->path == path && maxSize == kPickedSize) {
    tex = std::move(ready_->texture);
    error = std::move(ready_->error);
    ready_.reset();
  } else {
    tex = loadImageTexture(path, maxSize, error);
  }
  if (!tex) engine_.log().warn("gallery: " + error);
  return tex;
}

std::vector<fl::Object*> LocalGallery::tiles() const {
  std::vector<fl::Object*> out;
  for (const auto& t : tiles_) out.push_back(t.get());
  return out;
}

void LocalGallery::choose(const std::string& path) {
  if (!background_) return closePicker(path);
  if (picking_) return;  // one choice; the rest of the grid waits with it
  ready_.reset();
  picking_ = Pick{worker_.submit(path, kPickedSize), path};
  if (fl::Object* o = picker_.get()) o->setActive(false);
}

void LocalGallery::closePicker(std::optional<std::string> result) {
  if (!pickerOpen_) return;
  picking_.reset();
  auto cb = std::move(picked_);
  picked_ = nullptr;
  pickerOpen_ = pickerBuilt_ = false;
  if (fl::Object* o = picker_.get()) o->destroy();
  picker_ = cancel_ = nullptr;
  tiles_.clear();
  listed_.clear();
  nextThumb_ = shownThumbs_ = 0;
  asked_.clear();
  if (cb) pending_.push_back([cb, result] { cb(result); });
}

void LocalGallery::update() {
  if (engine_.hasSceneLoaded()) {
    // A screen that was up and is gone went with its scene, and with it whoever asked: the answer has
    // nobody left to go to (calling into a destroyed menu would be a use after free).
    if (promptBuilt_ && !prompt_) {
      engine_.log().info("gallery: the permission prompt closed with its scene");
      askers_.clear();
      promptBuilt_ = false;
    }
    if (pickerBuilt_ && !picker_) {
      engine_.log().info("gallery: the picker closed with its scene");
      picked_ = nullptr;
      pickerOpen_ = pickerBuilt_ = false;
      tiles_.clear();
      listed_.clear();
      nextThumb_ = shownThumbs_ = 0;
      asked_.clear();
      picking_.reset();
    }
    if (!askers_.empty() && !promptBuilt_) buildPrompt();
    if (pickerOpen_ && !pickerBuilt_) buildPicker();
    if (background_) collect(worker_.takeDone());
    if (pickerBuilt_ && !picking_) loadThumbnails();
  }
  std::vector<std::function<void()>> calls;
  calls.swap(pending_);
  for (auto& c : calls) c();
}

void LocalGallery::buildPrompt() {
  fl::Object& root = ov::canvas(engine_.scene(), "GalleryPermission", ov::kPromptOrder);
  fl::Object& shade = ov::image(root, "Shade", ov::fill(), ov::shadeColor, "", true);
  fl::Object& panel = ov::image(shade, "Panel", ov::centred({0.f, 0.f}, {900.f, 760.f}), ov::panelColor, "rounded");
  ov::image(panel, "Icon", ov::centred({0.f, 220.f}, {200.f, 200.f}), fl::whiteColor, "photo");
  ov::text(panel, "Question", ov::centred({0.f, 40.f}, {820.f, 120.f}), "Allow access to your photos?", 52,
           fl::whiteColor);
  ov::text(panel, "Folder", ov::centred({0.f, -50.f}, {820.f, 70.f}), folder_.string(), 32, ov::dimColor);
  deny_ = &ov::button(panel, "Deny", ov::centred({-200.f, -230.f}, {340.f, 140.f}), ov::tileColor, "rounded",
                      [this] { answerPrompt(fl::Permission::Denied); }, "Deny", 56);
  allow_ = &ov::button(panel, "Allow", ov::centred({200.f, -230.f}, {340.f, 140.f}), fl::blueColor, "rounded",
                       [this] { answerPrompt(fl::Permission::Granted); }, "Allow", 56);
  prompt_ = &root;
  promptBuilt_ = true;
}

void LocalGallery::buildPicker() {
  fl::Object& root = ov::canvas(engine_.scene(), "GalleryPicker", ov::kScreenOrder);
  fl::Object& shade = ov::image(root, "Shade", ov::fill(), ov::shadeColor, "", true);
  ov::text(shade, "Title",
           ov::Place{.anchorMin = {0.f, 1.f}, .anchorMax = {1.f, 1.f}, .pivot = {0.5f, 1.f}, .pos = {0.f, -40.f},
                     .size = {-300.f, 140.f}},
           title_, 72, fl::whiteColor);
  cancel_ = &ov::button(shade, "Cancel", ov::topRight({40.f, 40.f}, {140.f, 140.f}), fl::whiteColor, "cross",
                        [this] { closePicker(std::nullopt); });
  // The grid scrolls inside the area under the title.
  fl::Object& view = ov::image(shade, "View",
                               ov::Place{.anchorMin = {0.f, 0.f}, .anchorMax = {1.f, 1.f}, .pivot = {0.5f, 0.f},
                                         .pos = {0.f, 0.f}, .size = {0.f, -kHeader}},
                               fl::Color(0.f), "", true);
  view.add<fl::ScrollView>();
  const int rows = int((listed_.size() + kColumns - 1) / kColumns);
  const float height = kGap + float(rows) * (kCell + kGap);
  fl::Object& content = ov::image(view, "Content",
                                  ov::Place{.anchorMin = {0.f, 1.f}, .anchorMax = {1.f, 1.f}, .pivot = {0.5f, 1.f},
                                            .size = {0.f, height}},
                                  fl::Color(0.f));
  auto& grid = content.add<fl::GridLayout>();
  grid.cellSize = {kCell, kCell};
  grid.spacing = {kGap, kGap};
  grid.columns = kColumns;
  grid.paddingTop = grid.paddingBottom = kGap;
  grid.paddingLeft = grid.paddingRight = (1080.f - kColumns * kCell - (kColumns - 1) * kGap) * 0.5f;
  if (listed_.empty()) {
    const std::string why = listError_.empty() ? "No pictures in " + folder_.string() : listError_;
    ov::text(view, "Empty", ov::centred({0.f, 0.f}, {1000.f, 200.f}), why, 40, ov::dimColor);
  }
  tiles_.clear();
  for (std::size_t i = 0; i < listed_.size(); ++i) {
    const std::string path = listed_[i].string();
    fl::Object& tile = ov::button(content, "Tile" + std::to_string(i), ov::centred({0.f, 0.f}, {kCell, kCell}),
                                  ov::tileColor, "", [this, path] { choose(path); });
    ov::text(tile, "Name", ov::Place{.anchorMin = {0.f, 0.f}, .anchorMax = {1.f, 0.f}, .pivot = {0.5f, 0.f},
                                     .size = {-16.f, 44.f}},
             listed_[i].filename().string(), 26, fl::whiteColor);
    tiles_.push_back(&tile);
  }
  picker_ = &root;
  pickerBuilt_ = true;
  nextThumb_ = shownThumbs_ = 0;
  asked_.clear();
}

// A folder of camera pictures would freeze the game for seconds if decoded on the frame (an 8192 x
// 8192 PNG alone takes about half a second), so the worker decodes them one after the other. Each
// file gets the full bounds.
void LocalGallery::loadThumbnails() {
  if (!background_) {
    // One a frame, waited for: the same frame shows the same thumbnail on every run.
    if (nextThumb_ >= listed_.size() || nextThumb_ >= tiles_.size()) return;
    const std::size_t i = nextThumb_++;
    asked_.push_back({worker_.submit(listed_[i], kThumbnailSize), i});
    collect(worker_.waitFor(asked_.back().first));
    return;
  }
  // Two in flight: the worker starts the next while this frame shows the last.
  while (asked_.size() < 2 && nextThumb_ < listed_.size() && nextThumb_ < tiles_.size()) {
    const std::size_t i = nextThumb_++;
    asked_.push_back({worker_.submit(listed_[i], kThumbnailSize), i});
  }
}

// Finished decodes to where they belong: a thumbnail's tile, or the picked picture (whose answer then
// goes out). Anything else was asked for by a picker that has closed since.
void LocalGallery::collect(std::vector<ImageDecodeWorker::Done> done) {
  for (auto& d : done) {
    if (picking_ && d.id == picking_->job) {
      Ready r{picking_->path, nullptr, std::move(d.error)};
      if (d.image) r.texture = toTexture(std::move(*d.image));
      if (!r.texture && r.error.empty()) r.error = r.path + ": cannot make a texture of it";
      ready_ = std::move(r);
      closePicker(ready_->path);
      continue;
    }
    auto it = std::find_if(asked_.begin(), asked_.end(), [&](const auto& a) { return a.first == d.id; });
    if (it == asked_.end()) continue;
    const std::size_t i = it->second;
    asked_.erase(it);
    showThumbnail(i, d);
  }
}

void LocalGallery::showThumbnail(std::size_t i, ImageDecodeWorker::Done& done) {
  ++shownThumbs_;
  fl::Object* tile = i < tiles_.size() ? tiles_[i].get() : nullptr;
  if (!tile) return;
  fl::Image* im = tile->get<fl::Image>();
  if (done.image) {
    if (auto tex = toTexture(std::move(*done.image))) {
      im->texture = tex;
      im->color = fl::whiteColor;
      im->preserveAspect = true;
      return;
    }
    done.error = listed_[i].string() + ": cannot make a texture of it";
  }
  // Shown as what it is, and not offered: picking it could only fail later.
  engine_.log().warn("gallery: " + done.error);
  im->sprite = "cross";
  im->color = ov::dimColor;
  tile->get<fl::Button>()->interactable = false;
  if (fl::Object* name = tile->findChild("Name")) {
    if (auto* t = name->get<fl::Text>()) t->text = "cannot read " + listed_[i].filename().string();
  }
}

}  // namespace fistlane
