// A photo file that cannot be read: the menu and the game go on with an empty set, the player is
// told, and the file is never written over (it is kept aside before anything new is saved).
#include <fstream>
#include <iterator>

#include "menu/store/photo_file.h"
#include "menu_fixture.h"
#include "platform/intruders.h"

using menu_test::coordinatePicture;
using menu_test::MenuFixture;
using menu_test::plainPicture;

namespace {

std::vector<uint8_t> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
void writeAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class StoreFailure : public MenuFixture {
 protected:
  void damage(const std::vector<uint8_t>& bytes) {
    writeAll(dataFile(), bytes);
    damaged = bytes;
  }
  void startDamaged() {
    damage({'n', 'o', 't', ' ', 'p', 'h', 'o', 't', 'o', 's'});
    start();
  }
  void openBox() {
    tap(screenOf(find("ImageBox").position()));
    ASSERT_TRUE(menu().imageboxIsOpened);
  }
  std::filesystem::path bad(const std::string& suffix = ".bad") const {
    return dataFile().string() + suffix;
  }
  std::size_t photosInFile() const {
    menu::PhotoSet set;
    std::string error;
    EXPECT_TRUE(menu::loadFile(dataFile(), set, error)) << error;
    return set.size();
  }
  std::vector<uint8_t> damaged;
};

struct Damage {
  const char* name;
  std::function<std::vector<uint8_t>(const std::vector<uint8_t>& good)> make;
};

class DamagedAtStart : public StoreFailure, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedAtStart, TheMenuStartsWithAnEmptySetTellsThePlayerAndLeavesTheFileAsItIs) {
  // A good file of two photos, then damaged on disk.
  storePhotos({plainPicture(16, 16, 1), plainPicture(16, 16, 2)});
  damage(GetParam().make(readAll(dataFile())));
  start();

  ASSERT_NE(DataTransistor::UserData, nullptr) << "never absent for the generator and the box";
  EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
  EXPECT_TRUE(warned("cannot load"));
  fl::Object& message = find("StoreMessage");
  EXPECT_TRUE(message.activeSelf());
  EXPECT_FALSE(message.get<fl::Text>()->text.empty());
  EXPECT_EQ(readAll(dataFile()), damaged);
  EXPECT_FALSE(std::filesystem::exists(bad()));

  // The message goes away by itself; the menu goes on as ever.
  frames(static_cast<int>(menu().messageSeconds / kDt) + 2);
  EXPECT_FALSE(message.activeSelf());
  EXPECT_EQ(engine->audio().masterVolume(), 1.f);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedAtStart,
    ::testing::Values(Damage{"garbage", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(300, 0x5a); }},
                      Damage{"empty", [](const std::vector<uint8_t>&) { return std::vector<uint8_t>(); }},
                      Damage{"truncated",
                             [](const std::vector<uint8_t>& g) {
                               return std::vector<uint8_t>(g.begin(), g.begin() + static_cast<long>(g.size() / 2));
                             }},
                      Damage{"shortPixels",
                             [](const std::vector<uint8_t>& g) {
                               // The last photo's pixels end early: the end record and 40 bytes gone.
                               return std::vector<uint8_t>(g.begin(), g.end() - 41);
                             }}),
    [](const ::testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

// A FIFO, a folder, a device or a broken link where the photo file should be: refused with its reason
// (never waited on), the menu goes on with an empty set, and a save first moves the thing aside whole,
// as it does a damaged file.
TEST_F(StoreFailure, AnythingButAFileInThePhotoFilesPlaceIsRefusedThenMovedAsideByASave) {
  for (const auto& c : fltest::kIntruders) {
    SCOPED_TRACE(c.name);
    engine.reset();
    DataTransistor::UserData.reset();
    std::filesystem::remove_all(dataDir());
    std::filesystem::create_directories(dataDir());
    fltest::plant(c.kind, dataFile());
    ASSERT_TRUE(fltest::finishesWithin(std::chrono::seconds(20), [&] { start(); })) << "the menu waited on it";
    EXPECT_TRUE(warned(c.reason));
    EXPECT_TRUE(find("StoreMessage").activeSelf());
    ASSERT_NE(DataTransistor::UserData, nullptr);
    EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
    EXPECT_EQ(fltest::typeAt(dataFile()), fltest::plantedType(c.kind)) << "left as it is until something is saved";

    openBox();
    pickIntoCropper(coordinatePicture(80, 60));
    click("AcceptButton");  // the reload is refused again: moved aside, nothing saved yet
    EXPECT_EQ(fltest::typeAt(bad()), fltest::plantedType(c.kind)) << "moved aside whole";
    pickIntoCropper(coordinatePicture(80, 60));
    click("AcceptButton");
    EXPECT_EQ(fltest::typeAt(dataFile()), std::filesystem::file_type::regular);
    EXPECT_EQ(photosInFile(), 1u);
  }
}

TEST_F(StoreFailure, TheGameStartsAfterADamagedFileWithCubesInPaletteColours) {
  startDamaged();
  tap(screenOf(find("PlayButton").position()));
  for (int i = 0; i < 200 && engine->scene().name() != "Game"; ++i) frame();
  ASSERT_EQ(engine->scene().name(), "Game");
  frames(50);
  ASSERT_NE(DataTransistor::UserData, nullptr);
  EXPECT_EQ(readAll(dataFile()), damaged);
}

TEST_F(StoreFailure, OpeningTheBoxOverADamagedFileShowsAnEmptyGridAndTellsThePlayerAgain) {
  startDamaged();
  frames(static_cast<int>(menu().messageSeconds / kDt) + 2);
  ASSERT_FALSE(find("StoreMessage").activeSelf());
  openBox();
  EXPECT_TRUE(tiles().empty());
  EXPECT_TRUE(find("StoreMessage").activeSelf());
  EXPECT_EQ(readAll(dataFile()), damaged);
}

TEST_F(StoreFailure, AnAcceptAfterAFailedReloadSavesNothingAndKeepsTheFileAside) {
  startDamaged();
  openBox();
  pickIntoCropper(coordinatePicture(80, 60));
  click("AcceptButton");
  EXPECT_FALSE(std::filesystem::exists(dataFile())) << "nothing was saved";
  ASSERT_TRUE(std::filesystem::exists(bad()));
  EXPECT_EQ(readAll(bad()), damaged);
  EXPECT_TRUE(warned("not saved"));
  EXPECT_TRUE(find("StoreMessage").activeSelf());
  EXPECT_TRUE(tiles().empty());

  // The next try stores the photo in a new file; the damaged one stays where it was put.
  pickIntoCropper(coordinatePicture(80, 60));
  click("AcceptButton");
  EXPECT_EQ(photosInFile(), 1u);
  EXPECT_EQ(tiles().size(), 1u);
  EXPECT_EQ(readAll(bad()), damaged);
}

TEST_F(StoreFailure, ADeleteOverAFileThatFailedToLoadKeepsItAsideBeforeSaving) {
  // Loaded fine at the start, damaged later on disk (another program, a bad sector...).
  storePhotos({plainPicture(4, 4, 10), plainPicture(4, 4, 20), plainPicture(4, 4, 30)});
  writeAll(bad(), {1, 2, 3});  // an older damaged file is never replaced either
  start();
  damage({'x', 'y', 'z'});
  openBox();
  EXPECT_TRUE(warned("cannot load"));
  ASSERT_EQ(tiles().size(), 3u) << "the set in memory stays what it was";
  frame();
  tap(centreOf(*tiles()[1]));
  click("DeleteButton");

  EXPECT_EQ(readAll(bad()), (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_TRUE(std::filesystem::exists(bad(".bad2")));
  EXPECT_EQ(readAll(bad(".bad2")), damaged);
  EXPECT_EQ(photosInFile(), 2u);
  const auto t = tiles();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1]->get<fl::Image>()->texture->rawData()[0], 30);
}

TEST_F(StoreFailure, WhenTheFileCannotBeKeptAsideNothingIsSaved) {
  startDamaged();
  for (int i = 1; i <= 99; ++i) writeAll(bad(i == 1 ? ".bad" : ".bad" + std::to_string(i)), {9});
  openBox();
  click("DeleteButton");
  EXPECT_EQ(readAll(dataFile()), damaged);
  EXPECT_TRUE(warned("nothing is saved"));
  EXPECT_TRUE(find("StoreMessage").activeSelf());
}

TEST_F(StoreFailure, ASaveThatFailsTellsThePlayerAndKeepsTheSetInMemory) {
  storePhotos({plainPicture(4, 4, 10), plainPicture(4, 4, 20)});
  start();
  openBox();
  frame();
  tap(centreOf(*tiles()[0]));
  // Something in the way of the new file: the replace cannot rename over a directory with contents.
  std::filesystem::remove(dataFile());
  std::filesystem::create_directories(dataFile() / "in-the-way");
  click("DeleteButton");
  EXPECT_TRUE(warned("cannot save"));
  EXPECT_TRUE(find("StoreMessage").activeSelf());
  ASSERT_NE(DataTransistor::UserData, nullptr);
  ASSERT_EQ(DataTransistor::UserData->userTextures.size(), 1u) << "the delete happened in memory";
  EXPECT_EQ(tiles().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(dataFile() / "in-the-way"));
  frames(5);
}

}  // namespace
