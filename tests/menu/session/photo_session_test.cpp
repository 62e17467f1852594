// The scripted photo session of the README, run by the built executable headless: the photo box, a
// picture from a gallery folder, the cropper, a game, and a screenshot with the photo on the cubes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../app/exec.h"
#include "menu/store/photo_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace fs = std::filesystem;

namespace {

// Pixels that only the picture can give: strong green with little red and blue (the sky, the road,
// the fog and the palette have none).
int greenPixels(const fs::path& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!px) return -1;
  int count = 0;
  for (int i = 0; i < w * h; ++i) {
    const unsigned char* p = px + 3 * i;
    if (p[1] > 90 && p[0] < 50 && p[2] < 50 && p[1] > 2 * (p[0] + p[2])) ++count;
  }
  stbi_image_free(px);
  return count;
}

class PhotoSession : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("fistlane_photo_session_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "gallery");
    // 600 x 400 green stripes: the cropper keeps the middle 400 x 400.
    std::vector<unsigned char> rgb(600 * 400 * 3);
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 600; ++x) {
        unsigned char* p = &rgb[(y * 600 + x) * 3];
        p[0] = 0;
        p[1] = (x / 50) % 2 ? 120 : 230;
        p[2] = 0;
      }
    ASSERT_NE(stbi_write_png((dir / "gallery" / "green.png").c_str(), 600, 400, 3, rgb.data(), 600 * 3), 0);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

TEST_F(PhotoSession, APickedAndCroppedPhotoShowsOnTheCubesOfTheNextGame) {
  const std::string common = " --headless --verbose --size 540x960 --setting GetTutorial=1 --gallery " + (dir / "gallery").string();
  const apptest::Result r = apptest::exec("--data-dir " + (dir / "data").string() + common + " --input " FISTLANE_SOURCE_DIR
                         "/tests/menu/data/photo_session.jsonl --frames 480 --screenshot " + (dir / "shot.png").string());
  ASSERT_EQ(r.code, 0) << r.output;
  // The permission was asked, the picture opened in the cropper, the crop stored.
  EXPECT_NE(r.output.find("Asking"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("400texSide"), std::string::npos) << r.output;
  menu::PhotoSet set;
  std::string error;
  ASSERT_TRUE(menu::loadFile(dir / "data" / "userdata.dat", set, error)) << error;
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.width[0], 400);
  EXPECT_EQ(set.height[0], 400);

  const int withPhoto = greenPixels(dir / "shot.png");
  // The same game without any photo: the cubes wear palette colours only.
  const apptest::Result plain = apptest::exec("--data-dir " + (dir / "plain").string() + common +
                             " --scene Game --frames 200 --screenshot " + (dir / "plain.png").string());
  ASSERT_EQ(plain.code, 0) << plain.output;
  const int withoutPhoto = greenPixels(dir / "plain.png");
  ASSERT_GE(withoutPhoto, 0);
  EXPECT_LT(withoutPhoto, 50) << "green pixels with the photo: " << withPhoto;
  EXPECT_GT(withPhoto, 2000) << "the photo covers the cubes' faces";
}

}  // namespace
