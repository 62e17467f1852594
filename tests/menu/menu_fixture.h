// The real "Menu" scene (and "Game" after it) on the engine loop with the null backend, a recording
// game-services double and a scripted gallery picker, in a data directory of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menu/menu_manager.h"
#include "menu/photo_store_guard.h"
#include "menu/store/data_transistor.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "scenes/scenes.h"

namespace menu_test {

class RecordingGames : public fl::GameServices {
 public:
  void signIn(Done done) override {
    calls.push_back("signIn");
    if (done) done(true);
  }
  bool isSignedIn() const override { return true; }
  void reportProgress(const std::string& id, double progress, Done done) override {
    calls.push_back("progress " + id + " " + std::to_string(progress));
    if (done) done(true);
  }
  void reportScore(int64_t, const std::string&, Done done) override {
    if (done) done(true);
  }
  void showLeaderboard() override { calls.push_back("leaderboard"); }
  std::vector<std::string> calls;
};

// A gallery whose permission answers and picks are scripted. Answers arrive on the next service
// update (a later frame), as a real prompt's would.
class ScriptedGallery : public fl::GalleryPicker {
 public:
  fl::Permission checkPermission() override { return check; }
  void requestPermission(std::function<void(fl::Permission)> answered) override {
    ++requests;
    const fl::Permission a = answers.empty() ? fl::Permission::Denied : answers.front();
    if (!answers.empty()) answers.pop_front();
    pending.push_back([answered, a] { answered(a); });
  }
  void pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                 const std::string& mime) override {
    pickTitle = title;
    pickMime = mime;
    ++picks;
    std::optional<std::string> p = pickResult;
    pending.push_back([picked, p] { picked(p); });
  }
  fl::TextureRef loadImage(const std::string& path, int maxSize, std::string& error) override {
    loadedPath = path;
    loadMaxSize = maxSize;
    if (!image) error = "not a picture";
    return image;
  }
  void update() {
    if (hold) return;
    auto now = std::move(pending);
    pending.clear();
    for (auto& f : now) f();
  }

  bool hold = false;  // keep the answers back
  fl::Permission check = fl::Permission::Granted;
  std::deque<fl::Permission> answers;
  std::optional<std::string> pickResult = std::string("/pictures/photo.png");
  fl::TextureRef image;
  int requests = 0, picks = 0, loadMaxSize = 0;
  std::string pickTitle, pickMime, loadedPath;
  std::vector<std::function<void()>> pending;
};

// An RGB picture whose every pixel tells its own column and row: red = x % 256, green = y % 256,
// blue = x / 256 * 16 + y / 256.
inline fl::TextureRef coordinatePicture(int w, int h) {
  auto t = std::make_shared<fl::Texture>(w, h);
  std::vector<uint8_t>& px = t->rawDataForWrite();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x % 256);
      p[1] = static_cast<uint8_t>(y % 256);
      p[2] = static_cast<uint8_t>(x / 256 * 16 + y / 256);
    }
  t->apply();
  return t;
}
// The column and row a pixel of coordinatePicture() came from.
inline std::pair<int, int> sourceOf(const fl::Texture& t, int x, int y) {
  const uint8_t* p = &t.rawData()[(static_cast<std::size_t>(y) * t.width() + x) * 3];
  return {p[0] + (p[2] / 16) * 256, p[1] + (p[2] % 16) * 256};
}

inline fl::TextureRef plainPicture(int w, int h, uint8_t shade) {
  auto t = std::make_shared<fl::Texture>(w, h);
  for (uint8_t& b : t->rawDataForWrite()) b = shade;
  t->apply();
  return t;
}

struct Options {
  fl::Vec2 screen{1080.f, 1920.f};
  bool withServices = true;
  std::function<void(fl::Engine&)> beforeMenu;  // settings or files before the menu starts
  std::function<void(fl::Scene&)> adjustMenu;   // scene edits after buildMenu
};

class MenuFixture : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.02f;  // one frame, one fixed step

  void SetUp() override {
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("fistlane_menu_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    DataTransistor::UserData.reset();
  }
  void TearDown() override {
    engine.reset();
    DataTransistor::Detach();
    DataTransistor::UserData.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void start(Options opt = {}) {
    opt_ = opt;
    fl::EngineDesc desc;
    desc.dataDir = dir_;
    desc.echoLog = false;
    desc.screenSize = opt.screen;
    engine = std::make_unique<fl::Engine>(desc);
    if (opt.withServices) {
      fl::Services s;
      s.games = &games;
      s.gallery = &gallery;
      s.update = [this] { gallery.update(); };
      engine->setServices(s);
    }
    scenes::registerAll(*engine);
    engine->registerScene("Menu", [this](fl::Scene& scene) {
      scenes::buildMenu(scene);
      if (opt_.adjustMenu) opt_.adjustMenu(scene);
    });
    if (opt.beforeMenu) opt.beforeMenu(*engine);
    engine->loadScene("Menu");
    frame();
  }

  // Photos in the file before the menu starts.
  void storePhotos(const std::vector<fl::TextureRef>& photos) {
    fl::Files files(dir_);
    fl::Log log;
    log.echo = false;
    DataTransistor::Attach(files, log);
    auto set = std::make_shared<UserData>();
    set->userTextures = photos;
    std::string error;
    ASSERT_TRUE(DataTransistor::SaveImages(set, error)) << error;
    DataTransistor::Detach();
    DataTransistor::UserData.reset();
  }

  std::filesystem::path dataFile() const { return dir_ / "userdata.dat"; }
  const std::filesystem::path& dataDir() const { return dir_; }

  MenuManager& menu() const {
    fl::Object* o = engine->scene().find("MenuManager");
    EXPECT_NE(o, nullptr);
    return *o->get<MenuManager>();
  }
  fl::Object& find(const std::string& name) const {
    fl::Object* o = engine->scene().find(name);
    EXPECT_NE(o, nullptr) << name;
    return *o;
  }

  void frame(float dt = kDt) { engine->frame(dt); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  void press(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Down, p}); }
  void move(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Move, p}); }
  void release(fl::Vec2 p) { engine->input().push({fl::PointerEvent::Kind::Up, p}); }
  void tap(fl::Vec2 p) {
    press(p);
    frame();
    release(p);
    frame();
  }
  // Where a widget was laid out in the last frame.
  fl::Vec2 centreOf(const fl::Object& widget) const { return widget.get<fl::UiRect>()->screenRect.center(); }
  void click(const std::string& widget) { tap(centreOf(find(widget))); }
  // The screen point (pixels, y up) over a world position.
  fl::Vec2 screenOf(fl::Vec3 world) const {
    const fl::Vec2 screen = engine->screenSize();
    const fl::Vec4 c = engine->scene().mainCamera()->viewProjection(screen) * fl::Vec4(world, 1.f);
    return {(c.x / c.w * 0.5f + 0.5f) * screen.x, (c.y / c.w * 0.5f + 0.5f) * screen.y};
  }

  std::vector<std::string> infoLines() const {
    std::vector<std::string> out;
    for (const fl::LogLine& l : engine->log().lines())
      if (l.level == fl::LogLine::Level::Info) out.push_back(l.text);
    return out;
  }
  bool warned(const std::string& part) const {
    for (const fl::LogLine& l : engine->log().lines())
      if (l.level == fl::LogLine::Level::Warning && l.text.find(part) != std::string::npos) return true;
    return false;
  }
  bool logged(const std::string& line) const {
    for (const fl::LogLine& l : engine->log().lines())
      if (l.text == line) return true;
    return false;
  }

  // The tiles of the grid, in child order, leaving out those on their way out.
  std::vector<fl::Object*> tiles() const {
    std::vector<fl::Object*> out;
    for (fl::Object* c : find("ScrollContentImage").children())
      if (!c->isDestroyed()) out.push_back(c);
    return out;
  }

  // The whole path from the add control to an open cropper.
  void pickIntoCropper(fl::TextureRef picture) {
    gallery.image = std::move(picture);
    click("AddButton");
    frames(2);  // the picker answers on a later service update
  }

  std::unique_ptr<fl::Engine> engine;
  RecordingGames games;
  ScriptedGallery gallery;

 private:
  std::filesystem::path dir_;
  Options opt_;
};

}  // namespace menu_test
