// A photo picked in the menu, cropped and accepted, dresses the cubes of the next game.
#include "menu_fixture.h"

using menu_test::coordinatePicture;
using menu_test::MenuFixture;
using menu_test::sourceOf;

namespace {

// Adds nothing to the fixture; it only gives the suite its name.
class EndToEnd : public MenuFixture {};

TEST_F(EndToEnd, APickedPhotoGoesThroughTheCropperToTheStoreAndOntoTheCubesOfTheNextGame) {
  start();
  tap(screenOf(find("ImageBox").position()));
  pickIntoCropper(coordinatePicture(400, 300));
  ASSERT_TRUE(menu().Cropping);
  click("AcceptButton");
  ASSERT_EQ(tiles().size(), 1u);
  click("CloseButton");
  ASSERT_FALSE(menu().imageboxIsOpened);

  tap(screenOf(find("PlayButton").position()));
  // The game loads some time after the tap, so this waits up to 200 frames, 4 s of engine time at
  // 0.02 s each, and a load that never comes ends in a failed assertion, not a hang.
  for (int i = 0; i < 200 && engine->scene().name() != "Game"; ++i) frame();
  ASSERT_EQ(engine->scene().name(), "Game");
  frame();

  ASSERT_NE(DataTransistor::UserData, nullptr);
  ASSERT_EQ(DataTransistor::UserData->userTextures.size(), 1u);
  const fl::TextureRef photo = DataTransistor::UserData->userTextures[0];
  // The middle 300 x 300 of the 400 x 300 picture.
  ASSERT_EQ(photo->width(), 300);
  // An untouched cropper takes the centre, so its left edge is column (400 - 300) / 2 = 50. That
  // pixel holds red 50, green 0, blue 0, which decodes to (50, 0).
  EXPECT_EQ(sourceOf(*photo, 0, 0), std::make_pair(50, 0));

  fl::Object& keeper = find("CubesKeeper");
  int dressed = 0, cubes = 0;
  for (fl::Object* cube : keeper.children()) {
    if (!cube->compareTag("Enemy")) continue;
    ++cubes;
    const fl::Material& intact = cube->child(0)->child(0)->get<fl::MeshRenderer>()->material;
    if (intact.mainTexture == photo) ++dressed;
  }
  // Without this, a keeper with no cubes would pass the next check as 0 == 0.
  EXPECT_GT(cubes, 0);
  EXPECT_EQ(dressed, cubes) << "with one photo in the set, every ordinary cube wears it";
}

}  // namespace
