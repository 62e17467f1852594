// The folder gallery: the remembered permission, picking and cancelling, broken pictures, scene changes.
#include "services/local/local_gallery.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "fixture.h"
#include "platform/intruders.h"
#include "test_images.h"

namespace {

using fistlane::LocalGallery;
using fl::Permission;

class GalleryTest : public svtest::ServicesTest {
 protected:
  std::filesystem::path pictures() const { return dir.path / "Pictures"; }
  LocalGallery& gallery() { return *local.gallery; }
  std::vector<std::string> heard;

  void SetUp() override {
    std::filesystem::create_directories(pictures() / "sub");
    auto px = svtest::makeRgb(60, 40, [](int x, int y) { return std::array<int, 3>{x * 4, y * 6, 90}; });
    svtest::writeFile(pictures() / "b-photo.jpg", svtest::encodeJpeg(60, 40, px));
    svtest::writeFile(pictures() / "a-photo.png", svtest::encodePng(60, 40, 3, px));
    svtest::writeFile(pictures() / "c-broken.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3});
    svtest::writeFile(pictures() / "notes.txt", {'h', 'i'});
    svtest::writeFile(pictures() / ".hidden.png", svtest::encodePng(60, 40, 3, px));
    svtest::writeFile(pictures() / "sub" / "deeper.png", svtest::encodePng(60, 40, 3, px));
    startGallery();
  }
  void startGallery() {
    fistlane::LocalServiceOptions o;
    o.galleryDir = pictures();
    start(o);
  }
  std::function<void(Permission)> answer() {
    return [this](Permission p) {
      heard.push_back(std::string(p == Permission::Granted ? "granted" : p == Permission::Denied ? "denied" : "ask") +
                      (inUpdate ? "" : ":outside"));
    };
  }
  std::function<void(std::optional<std::string>)> picked() {
    return [this](std::optional<std::string> p) {
      heard.push_back((p ? std::filesystem::path(*p).filename().string() : std::string("cancelled")) +
                      (inUpdate ? "" : ":outside"));
    };
  }
};

TEST_F(GalleryTest, ThePermissionIsAskedOnceAndRemembered) {
  struct Case {
    const char* control;
    Permission answer;
  };
  for (const Case c : {Case{"Allow", Permission::Granted}, Case{"Deny", Permission::Denied}}) {
    SCOPED_TRACE(c.control);
    std::filesystem::remove_all(dataDir());
    heard.clear();
    startGallery();
    EXPECT_EQ(gallery().checkPermission(), Permission::ShouldAsk);
    gallery().requestPermission(answer());
    frames(2);
    ASSERT_NE(gallery().promptScreen(), nullptr);
    EXPECT_TRUE(heard.empty());  // waits for the player
    tap(c.answer == Permission::Granted ? gallery().allowControl() : gallery().denyControl());
    EXPECT_EQ(heard, (std::vector<std::string>{c.answer == Permission::Granted ? "granted" : "denied"}));
    EXPECT_EQ(gallery().promptScreen(), nullptr);
    EXPECT_EQ(gallery().checkPermission(), c.answer);

    startGallery();  // the next run of the program
    EXPECT_EQ(gallery().checkPermission(), c.answer);
    heard.clear();
    gallery().requestPermission(answer());
    frames(2);
    if (c.answer == Permission::Granted) {
      EXPECT_EQ(gallery().promptScreen(), nullptr);  // granted for good: no prompt
      EXPECT_EQ(heard, (std::vector<std::string>{"granted"}));
    } else {
      ASSERT_NE(gallery().promptScreen(), nullptr);  // a refusal can be changed on an explicit request
      tap(gallery().allowControl());
      EXPECT_EQ(heard, (std::vector<std::string>{"granted"}));
      EXPECT_EQ(gallery().checkPermission(), Permission::Granted);
    }
  }
}

TEST_F(GalleryTest, AnUnreadableAnswerFileMeansAskingAgain) {
  std::filesystem::create_directories(dataDir());
  svtest::writeFile(dataDir() / LocalGallery::kPermissionFile, {0xff, 'x'});
  startGallery();
  EXPECT_EQ(gallery().checkPermission(), Permission::ShouldAsk);
  EXPECT_TRUE(logHas("asking again"));
}

TEST_F(GalleryTest, ThePickerListsThePicturesAndHandsBackTheChosenPath) {
  gallery().pickImage(picked(), "Select Photos", "image/*");
  frames(1);
  ASSERT_NE(gallery().pickerScreen(), nullptr);
  std::vector<std::string> names;
  for (const auto& p : gallery().listed()) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a-photo.png", "b-photo.jpg", "c-broken.png"}));
  const auto texts = svtest::textsUnder(*gallery().pickerScreen());
  EXPECT_EQ(texts.front(), "Select Photos");

  frames(4);  // thumbnails come one a frame
  EXPECT_EQ(gallery().thumbnailsLeft(), 0u);
  const auto tiles = gallery().tiles();
  ASSERT_EQ(tiles.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const auto* im = tiles[size_t(i)]->get<fl::Image>();
    ASSERT_TRUE(im->texture) << i;
    EXPECT_LE(std::max(im->texture->width(), im->texture->height()), LocalGallery::kThumbnailSize);
  }
  // The broken picture says so, and cannot be chosen.
  EXPECT_FALSE(tiles[2]->get<fl::Image>()->texture);
  EXPECT_FALSE(tiles[2]->get<fl::Button>()->interactable);
  EXPECT_TRUE(logHas("c-broken.png"));
  tap(tiles[2]);
  EXPECT_TRUE(heard.empty());

  EXPECT_TRUE(heard.empty());
  tap(tiles[1]);
  EXPECT_EQ(heard, (std::vector<std::string>{"b-photo.jpg"}));
  EXPECT_EQ(gallery().pickerScreen(), nullptr);

  // The chosen path loads, bounded.
  std::string error;
  auto tex = gallery().loadImage((pictures() / "b-photo.jpg").string(), 32, error);
  ASSERT_TRUE(tex) << error;
  EXPECT_EQ(tex->width(), 32);
  EXPECT_EQ(tex->height(), 21);
  EXPECT_FALSE(gallery().loadImage((pictures() / "c-broken.png").string(), 1024, error));
  EXPECT_NE(error.find("c-broken.png"), std::string::npos) << error;
}

// A FIFO, a folder, a device or a broken link with a picture's name, or one that takes a listed
// picture's place before it is read: refused with its reason when opened (never waited on), left out
// of the list with one warning, and the picker goes on.
TEST_F(GalleryTest, EntriesThatAreNoFilesAreRefusedWhenOpenedAndLeftOutOfTheList) {
  const auto wait = std::chrono::seconds(20);
  for (const auto& c : fltest::kIntruders) {
    SCOPED_TRACE(c.name);
    const auto entry = pictures() / (std::string("d-") + c.name + ".png");
    fltest::plant(c.kind, entry);
    std::string error;
    fl::TextureRef tex;
    ASSERT_TRUE(fltest::finishesWithin(wait, [&] { tex = gallery().loadImage(entry.string(), 256, error); }));
    EXPECT_FALSE(tex);
    EXPECT_NE(error.find(entry.string() + ": " + c.reason), std::string::npos) << error;
  }
  gallery().pickImage(picked(), "Select Photos", "image/*");
  std::vector<std::string> names;
  for (const auto& p : gallery().listed()) names.push_back(p.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"a-photo.png", "b-photo.jpg", "c-broken.png"}));
  EXPECT_TRUE(logHas("5 entries with a picture's name left out, being no file"));

  // Listed as a picture, a FIFO by the time its thumbnail is read.
  std::filesystem::remove(pictures() / "a-photo.png");
  ASSERT_EQ(::mkfifo((pictures() / "a-photo.png").c_str(), 0644), 0);
  ASSERT_TRUE(fltest::finishesWithin(wait, [&] { frames(4); })) << "a thumbnail waited on the FIFO";
  const auto tiles = gallery().tiles();
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_FALSE(tiles[0]->get<fl::Image>()->texture);
  EXPECT_FALSE(tiles[0]->get<fl::Button>()->interactable);
  EXPECT_TRUE(logHas("a-photo.png: a FIFO"));
  EXPECT_TRUE(tiles[1]->get<fl::Image>()->texture) << "the others load as ever";
  tap(tiles[1]);
  EXPECT_EQ(heard, (std::vector<std::string>{"b-photo.jpg"}));
}

// In a window the thumbnails are decoded beside the frames: the frame does not wait, and every
// picture still ends up on its own tile, the broken one marked. Reopening the picker while the
// worker is busy shows the new picker's thumbnails only.
TEST_F(GalleryTest, ThumbnailsInTheBackgroundArriveOnTheirOwnTiles) {
  gallery().setThumbnailsInBackground(true);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    gallery().pickImage(picked(), "Select Photos", "image/*");
    frames(1);
    ASSERT_NE(gallery().pickerScreen(), nullptr);
    for (int i = 0; i < 2000 && gallery().thumbnailsLeft() > 0; ++i) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(gallery().thumbnailsLeft(), 0u);
    const auto tiles = gallery().tiles();
    ASSERT_EQ(tiles.size(), 3u);
    for (int i = 0; i < 2; ++i) {
      const auto* im = tiles[size_t(i)]->get<fl::Image>();
      ASSERT_TRUE(im->texture) << i;
      EXPECT_EQ(im->texture->width(), 60) << i;
    }
    EXPECT_FALSE(tiles[2]->get<fl::Image>()->texture);
    EXPECT_FALSE(tiles[2]->get<fl::Button>()->interactable);
    // Closed at once the second time, with nothing shown yet: nothing arrives late.
    tap(gallery().cancelControl());
    frames(1);
    gallery().pickImage(picked(), "Select Photos", "image/*");
    frames(1);
    tap(gallery().cancelControl());
    frames(3);
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"cancelled", "cancelled", "cancelled", "cancelled"}));
}

// In a window, a picked picture is decoded beside the frames before the answer goes out; loading it
// at the picker's size then takes the decoded picture instead of decoding on the frame.
TEST_F(GalleryTest, APickInTheBackgroundIsDecodedBeforeItIsAnswered) {
  gallery().setThumbnailsInBackground(true);
  gallery().pickImage(picked(), "Select Photos", "image/*");
  frames(1);
  tap(gallery().tiles().at(1));
  for (int i = 0; i < 2000 && heard.empty(); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"b-photo.jpg"}));
  EXPECT_EQ(gallery().pickerScreen(), nullptr);
  // Gone from the folder since: the decoded picture is what loads, once.
  const std::string path = (pictures() / "b-photo.jpg").string();
  std::filesystem::remove(path);
  std::string error;
  auto tex = gallery().loadImage(path, LocalGallery::kPickedSize, error);
  ASSERT_TRUE(tex) << error;
  EXPECT_EQ(tex->width(), 60);
  EXPECT_EQ(tex->height(), 40);
  EXPECT_FALSE(gallery().loadImage(path, LocalGallery::kPickedSize, error));
  EXPECT_NE(error.find("no such file"), std::string::npos) << error;
}

TEST_F(GalleryTest, CancellingAndEmptyFoldersAnswerNothingPicked) {
  gallery().pickImage(picked(), "Select Photos", "image/png");
  frames(1);
  EXPECT_EQ(gallery().listed().size(), 2u);  // PNGs only
  gallery().pickImage(picked(), "Select Photos", "image/*");  // one picker at a time
  frames(1);
  EXPECT_EQ(heard, (std::vector<std::string>{"cancelled"}));
  tap(gallery().cancelControl());
  EXPECT_EQ(heard, (std::vector<std::string>{"cancelled", "cancelled"}));
  EXPECT_EQ(gallery().pickerScreen(), nullptr);

  heard.clear();
  fistlane::LocalServiceOptions o;
  o.galleryDir = dir.path / "no-such-folder";
  start(o);
  gallery().pickImage(picked(), "Select Photos", "image/*");
  frames(1);
  ASSERT_NE(gallery().pickerScreen(), nullptr);
  EXPECT_TRUE(gallery().listed().empty());
  tap(gallery().cancelControl());
  EXPECT_EQ(heard, (std::vector<std::string>{"cancelled"}));
}

TEST_F(GalleryTest, AScreenThatGoesWithItsSceneCallsNobody) {
  gallery().requestPermission(answer());
  gallery().pickImage(picked(), "Select Photos", "image/*");
  frames(1);
  ASSERT_NE(gallery().promptScreen(), nullptr);
  ASSERT_NE(gallery().pickerScreen(), nullptr);
  engine->loadScene("Game");  // the menu that asked is gone
  frames(3);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(gallery().promptScreen(), nullptr);
  EXPECT_EQ(gallery().pickerScreen(), nullptr);
  // And a new request works as before.
  gallery().pickImage(picked(), "Select Photos", "image/*");
  frames(1);
  tap(gallery().cancelControl());
  EXPECT_EQ(heard, (std::vector<std::string>{"cancelled"}));
}

// A caller with a picker of its own (the browser's) gets no folder gallery, and the other services
// still run their frames.
TEST_F(GalleryTest, LeftOutItIsNotMadeAndTheOthersStillUpdate) {
  fistlane::LocalServiceOptions o;
  o.galleryDir = pictures();
  o.gallery = false;
  start(o);
  EXPECT_EQ(local.gallery, nullptr);
  EXPECT_EQ(local.services.gallery, nullptr);
  ASSERT_NE(local.services.ads, nullptr);
  local.services.ads->initialize("1234", true);
  runFor(1.0);  // past the adverts' start-up delay: only the services' update gets them there
  EXPECT_TRUE(local.services.ads->isInitialized());
}

TEST(GalleryFolder, DefaultsToThePicturesDirectory) {
  const char* oldX = std::getenv("XDG_PICTURES_DIR");
  const std::string keepX = oldX ? oldX : "";
  setenv("XDG_PICTURES_DIR", "/srv/pics", 1);
  EXPECT_EQ(fistlane::defaultGalleryDir(), std::filesystem::path("/srv/pics"));
  unsetenv("XDG_PICTURES_DIR");
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(fistlane::defaultGalleryDir(), std::filesystem::path(home) / "Pictures");
  }
  if (oldX) setenv("XDG_PICTURES_DIR", keepX.c_str(), 1);
}

}  // namespace
