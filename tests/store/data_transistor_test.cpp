// DataTransistor: the current set across loads and saves, textures rebuilt from the file, and what a
// failed load or save leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "menu/store/data_transistor.h"
#include "menu/store/photo_file.h"
#include "platform/files.h"
#include "platform/log.h"

namespace fs = std::filesystem;

namespace {

// Runs DataTransistor against a private data directory. Its state is static, so SetUp attaches
// this test's Files and Log and clears the current set, and TearDown undoes both before those
// members are destroyed. The tests pass sets built from pattern() through SaveImages and
// LoadUserData, then compare UserData by pointer to learn which set is current and by rawData() to
// learn whether the pixels survived.
class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep parallel runs and neighbouring tests out of each
    // other's directories.
    dir = fs::temp_directory_path() /
          ("fistlane-transistor-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers of an aborted run with the same id would otherwise look like an existing save.
    fs::remove_all(dir);
    files = std::make_unique<fl::Files>(dir / "data");
    log.echo = false;
    DataTransistor::Attach(*files, log);
    DataTransistor::UserData.reset();
  }
  void TearDown() override {
    DataTransistor::Detach();
    DataTransistor::UserData.reset();
    fs::remove_all(dir);
  }

  // A w x h texture with a pattern that tells rows, columns and channels apart; alpha is not opaque.
  static fl::TextureRef pattern(int w, int h, int salt) {
    auto t = std::make_shared<fl::Texture>(w, h);
    // With salt 1, pixel (2, 1) gets red 75, green 60 and blue 4, each out of 255. Swapped axes or
    // channels therefore change the bytes, and different salts tell photos apart.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        t->setPixel(x, y, fl::Color(float((x * 37 + salt) % 256) / 255.f, float((y * 59 + salt) % 256) / 255.f,
                                     float((x + y + salt) % 256) / 255.f, 0.25f));
    t->apply();
    return t;
  }

  fs::path dir;
  std::unique_ptr<fl::Files> files;
  fl::Log log;
};

}  // namespace

TEST_F(Store, FirstStartWithoutAFileGivesAnEmptySetAndCreatesNothing) {
  std::string error;
  ASSERT_TRUE(DataTransistor::LoadUserData(error)) << error;
  ASSERT_NE(DataTransistor::UserData, nullptr);
  EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
  EXPECT_TRUE(DataTransistor::UserData->userTexturesInBytes.empty());
  EXPECT_FALSE(fs::exists(DataTransistor::FilePath()));
  // A missing file is a normal first start, so it must not be logged either.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Store, SaveThenLoadGivesTheSamePhotosAsNewTextures) {
  auto set = std::make_shared<UserData>();
  set->userTextures = {pattern(4, 3, 1), pattern(1, 1, 2), pattern(17, 40, 3)};
  set->userTexturesInBytes = {{9, 9, 9}};  // stale: a save rebuilds the raw lists from the textures
  std::string error;
  ASSERT_TRUE(DataTransistor::SaveImages(set, error)) << error;
  // Shared pointers compare by address: the very object passed in becomes current, not a copy.
  EXPECT_EQ(DataTransistor::UserData, set);
  ASSERT_EQ(set->userTexturesInBytes.size(), 3u);
  EXPECT_EQ(set->width, (std::vector<int32_t>{4, 1, 17}));
  EXPECT_EQ(set->height, (std::vector<int32_t>{3, 1, 40}));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(set->userTexturesInBytes[i], set->userTextures[i]->rawData());

  ASSERT_TRUE(DataTransistor::LoadUserData(error)) << error;
  // Holds the loaded set, because the second load below replaces UserData.
  auto loaded = DataTransistor::UserData;
  // A load must build a new set; if it refilled the old one, the comparisons below would compare
  // the set with itself.
  ASSERT_NE(loaded, set);
  ASSERT_EQ(loaded->userTextures.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& t = loaded->userTextures[i];
    EXPECT_NE(t, set->userTextures[i]);
    EXPECT_EQ(t->width(), set->userTextures[i]->width());
    EXPECT_EQ(t->height(), set->userTextures[i]->height());
    EXPECT_EQ(t->rawData(), set->userTextures[i]->rawData());
    EXPECT_EQ(loaded->userTexturesInBytes[i], t->rawData());
  }
  // Stored as RGB: what comes back is opaque, whatever alpha the source had.
  EXPECT_FLOAT_EQ(loaded->userTextures[2]->getPixel(5, 30).w, 1.f);
  EXPECT_TRUE(log.contains(files->dataDir().string()));

  // Saving the loaded set again keeps the photos and their order.
  ASSERT_TRUE(DataTransistor::SaveImages(loaded, error)) << error;
  ASSERT_TRUE(DataTransistor::LoadUserData(error)) << error;
  // Compared with the first set rather than the loaded one, so a loss in either round trip shows.
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(DataTransistor::UserData->userTextures[i]->rawData(), set->userTextures[i]->rawData());
}

TEST_F(Store, ABrokenFileLeavesTheCurrentSetAndReportsWhy) {
  auto set = std::make_shared<UserData>();
  set->userTextures = {pattern(2, 2, 4)};
  std::string error;
  ASSERT_TRUE(DataTransistor::SaveImages(set, error)) << error;
  {
    std::ifstream in(DataTransistor::FilePath(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In the layout canonical() spells out, this removes the end record and the last 6 of the
    // photo's 2 * 2 * 3 = 12 pixel bytes, while the array still claims 12.
    bytes.resize(bytes.size() - 7);
    // The temporary stream is flushed and closed at the end of this statement, so the load below
    // sees the shortened file.
    std::ofstream(DataTransistor::FilePath(), std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
  }
  EXPECT_FALSE(DataTransistor::LoadUserData(error));
  EXPECT_NE(error.find("userdata.dat"), std::string::npos) << error;
  EXPECT_EQ(DataTransistor::UserData, set);
}

TEST_F(Store, AFailedSaveStillMakesTheSetCurrentAndReportsWhy) {
  // The data directory cannot be made: a file is in its way.
  fs::create_directories(dir);
  std::ofstream(dir / "data") << "in the way";
  auto set = std::make_shared<UserData>();
  set->userTextures = {pattern(3, 5, 6)};
  std::string error;
  EXPECT_FALSE(DataTransistor::SaveImages(set, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(DataTransistor::UserData, set);
  // The raw lists are rebuilt even though nothing could be written, so the current set stays
  // consistent in memory.
  ASSERT_EQ(set->userTexturesInBytes.size(), 1u);
  EXPECT_EQ(set->userTexturesInBytes[0], set->userTextures[0]->rawData());
}
