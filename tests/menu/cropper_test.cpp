// The cropper: the worked example of an 800 x 600 photo (centred, dragged, zoomed, at its bounds),
// square and portrait photos, the accept into the store and the two mended faults (the square always
// inside the photo; every photo opens at zoom 0).
#include <cmath>

#include "menu_fixture.h"

using menu_test::coordinatePicture;
using menu_test::MenuFixture;
using menu_test::sourceOf;

namespace {

// Drives the cropper through the menu as a player would and reads results back from the saved
// file. The accessors look their objects up by name at each use, so they need a started menu.
class Cropper : public MenuFixture {
 protected:
  // The image box is opened first, since a photo is picked from there; only then does the cropper
  // come up with the picture.
  void openOn(fl::TextureRef picture) {
    start();
    tap(screenOf(find("ImageBox").position()));
    pickIntoCropper(std::move(picture));
    ASSERT_TRUE(menu().Cropping);
  }
  fl::Slider& slider() { return *find("CroppSlider").get<fl::Slider>(); }
  fl::UiRect& content() { return *find("CroppContentImage").get<fl::UiRect>(); }
  // The photo the last accept stored, as the file gives it back.
  fl::TextureRef storedLast() {
    EXPECT_TRUE(std::filesystem::exists(dataFile()));
    // Dropping the data in memory forces the next load to come from the file, so a photo that was
    // accepted but never saved cannot pass. Afterwards UserData is a newly loaded object, and
    // textures taken from the old one are not those in the store.
    DataTransistor::UserData.reset();
    std::string error;
    EXPECT_TRUE(DataTransistor::LoadUserData(error)) << error;
    if (!DataTransistor::UserData || DataTransistor::UserData->userTextures.empty()) return nullptr;
    return DataTransistor::UserData->userTextures.back();
  }
};

struct CropCase {
  const char* name;
  float slider;
  // Asked for in canvas units, not photo pixels; at zoom 0 one photo pixel of the 800 x 600
  // example covers 1024 / 600 = 1.7067 units.
  fl::Vec2 drag;     // the content's anchored position asked for
  fl::Vec2 kept;     // where bounds keeping leaves it
  int side, x, y;    // the stored square: side and the photo pixel of its lower left corner
};

class WorkedExample : public Cropper, public ::testing::WithParamInterface<CropCase> {};

// Follows one photo from opening to the saved square. The pixels of the test picture can be traced
// back to their place in the photo, so the result shows which part was cut out and that it was not
// resampled.
TEST_P(WorkedExample, StoresTheSquareUnderTheFrameAtThePhotosOwnResolution) {
  const CropCase& c = GetParam();
  openOn(coordinatePicture(800, 600));
  MenuManager& m = menu();
  // The shorter side, 600, fills the 1024 units of the frame, and the longer one follows the
  // photo's ratio: 1024 x 4 / 3 = 1365.33.
  EXPECT_EQ(m.currenttextureSideSize, 600);
  EXPECT_FLOAT_EQ(m.currenttextureRatio, 800.f / 600.f);
  EXPECT_FLOAT_EQ(m.currentTexScaleFactor, 1024.f / 600.f);
  EXPECT_NEAR(m.photoSizeStart.x, 1024.f * 4.f / 3.f, 1e-3f);
  EXPECT_FLOAT_EQ(m.photoSizeStart.y, 1024.f);

  slider().setValue(c.slider);  // its change notification runs ChangeImageScale
  // At slider 2 the shorter side is shown at 1224 units instead of 1024 and the longer keeps the
  // ratio: 1224 x 4 / 3 = 1632. The crop factor is the frame over the shorter side, 1024 / 1224 =
  // 0.8366.
  if (c.slider == 2.f) {
    EXPECT_NEAR(m.canvasTextureSize.x, 1632.f, 1e-3f);
    EXPECT_NEAR(m.canvasTextureSize.y, 1224.f, 1e-3f);
    EXPECT_FLOAT_EQ(m.crapperScaleFactor, 1024.f / 1224.f);
  }
  content().anchoredPosition = c.drag;
  // The position was written directly, so it may be out of range until this frame corrects it; the
  // accept must come after that.
  frame();  // bounds keeping
  EXPECT_NEAR(content().anchoredPosition.x, c.kept.x, 1e-3f);
  EXPECT_NEAR(content().anchoredPosition.y, c.kept.y, 1e-3f);

  click("AcceptButton");
  EXPECT_FALSE(m.Cropping);
  EXPECT_FALSE(find("Crapper").activeSelf());
  // Accepting also puts the zoom back, both the slider and the factor, so nothing of it is left
  // for the next photo.
  EXPECT_EQ(slider().value(), 0.f);
  EXPECT_EQ(m.crapperScaleFactor, 1.f);
  const fl::TextureRef square = storedLast();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), c.side);
  EXPECT_EQ(square->height(), c.side);
  EXPECT_EQ(sourceOf(*square, 0, 0), std::make_pair(c.x, c.y));
  // The opposite corner lies exactly side - 1 pixels further in both directions, so the square is
  // a one to one copy.
  EXPECT_EQ(sourceOf(*square, c.side - 1, c.side - 1), std::make_pair(c.x + c.side - 1, c.y + c.side - 1));
}

INSTANTIATE_TEST_SUITE_P(
    Photo800x600, WorkedExample,
    ::testing::Values(CropCase{"centred", 0.f, {0.f, 0.f}, {0.f, 0.f}, 600, 100, 0},
                      CropCase{"draggedBy100", 0.f, {100.f, 0.f}, {100.f, 0.f}, 600, 42, 0},
                      CropCase{"zoomOnlyAlongTheLongerSide", 0.f, {0.f, 80.f}, {0.f, 0.f}, 600, 100, 0},
                      CropCase{"zoomedCentred", 2.f, {0.f, 0.f}, {0.f, 0.f}, 501, 150, 50},
                      CropCase{"zoomedAtTheRightBound", 2.f, {900.f, 500.f}, {304.f, 100.f}, 501, 1, 1},
                      CropCase{"zoomedAtTheLeftBound", 2.f, {-304.f, -100.f}, {-304.f, -100.f}, 501, 299, 99}),
    [](const ::testing::TestParamInfo<CropCase>& i) { return std::string(i.param.name); });

TEST_F(Cropper, LogsTheSideTheDisplayedSizeAndTheFactors) {
  openOn(coordinatePicture(800, 600));
  EXPECT_TRUE(logged("600texSide"));
  bool canvastex = false;
  for (const std::string& l : infoLines())
    if (l == "(1365.333, 1024) canvastex") canvastex = true;
  EXPECT_TRUE(canvastex);
  slider().setValue(2.f);
  EXPECT_TRUE(logged("0.8366013")) << "the zoom factor 1024 / 1224";
  click("AcceptButton");
  // 600 x 0.8366013 = 501.9608; cutting rather than rounding makes the stored side 501.
  EXPECT_TRUE(logged("501.9608")) << "the crop side before it is cut to whole pixels";
}

TEST_F(Cropper, DragAndZoomThroughThePointer) {
  openOn(coordinatePicture(800, 600));
  // The frame is centred in the drag area; a drag of 100 pixels is 100 canvas units on this screen.
  const fl::Vec2 at = centreOf(find("CropArea"));
  // Press, move and release each get their own frame, as in a real drag. The release is 40 pixels
  // past the last move, so the whole 100 arrives only if the release position counts too.
  press(at);
  frame();
  move(at + fl::Vec2(60.f, 0.f));
  frame();
  release(at + fl::Vec2(100.f, 0.f));
  frame();
  EXPECT_NEAR(content().anchoredPosition.x, 100.f, 1e-3f);

  // The slider's track runs 0..5; a press at 40% of it sets 2.
  const fl::Rect track = find("CroppSlider").get<fl::UiRect>()->screenRect;
  tap({track.min.x + 0.4f * track.size().x, track.center().y});
  EXPECT_NEAR(slider().value(), 2.f, 1e-4f);
  EXPECT_NEAR(menu().crapperScaleFactor, 1024.f / 1224.f, 1e-5f);

  // The zoom keeps the drag of 100, which is well inside the bound of 304 at this size, so the
  // accept combines both.
  click("AcceptButton");
  const fl::TextureRef square = storedLast();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), 501);
  // dx = trunc(100 x 0.8366 / 1.7067) = 49: x = 150 - 49.
  EXPECT_EQ(sourceOf(*square, 0, 0), std::make_pair(101, 50));
}

struct ShapeCase {
  const char* name;
  int w, h;
  // The size shown at zoom 0: the shorter side is 1024 and the longer is scaled by the same
  // factor, so 10 x 1000 becomes 1024 x 102400.
  fl::Vec2 displayed;
  int side, x, y;
};

class Shapes : public Cropper, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, AcceptedAtZoomZeroGiveTheMiddleSquare) {
  const ShapeCase& c = GetParam();
  openOn(coordinatePicture(c.w, c.h));
  EXPECT_NEAR(menu().canvasTextureSize.x, c.displayed.x, 1e-3f);
  EXPECT_NEAR(menu().canvasTextureSize.y, c.displayed.y, 1e-3f);
  // Pushes the content off centre in both directions at once. The portrait photo keeps x = 0 and
  // stops at y = (1365.33 - 1024) / 2 = 170.67, the square one does not move at all, and the tall
  // strip has room for the full 300.
  content().anchoredPosition = {300.f, 300.f};
  frame();
  // Only along the longer side, and only as far as the photo reaches past the frame.
  EXPECT_NEAR(content().anchoredPosition.x, std::min(300.f, (c.displayed.x - 1024.f) * 0.5f), 1e-3f);
  EXPECT_NEAR(content().anchoredPosition.y, std::min(300.f, (c.displayed.y - 1024.f) * 0.5f), 1e-3f);
  // Back to the centre, since the stored corner expected below is that of the middle square.
  content().anchoredPosition = {0.f, 0.f};
  frame();
  click("AcceptButton");
  const fl::TextureRef square = storedLast();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), c.side);
  EXPECT_EQ(sourceOf(*square, 0, 0), std::make_pair(c.x, c.y));
}

// The corner along the longer side is half of what is left over: (800 - 600) / 2 = 100 for the
// portrait and (1000 - 10) / 2 = 495 for the strip.
INSTANTIATE_TEST_SUITE_P(Photos, Shapes,
                         ::testing::Values(ShapeCase{"square", 500, 500, {1024.f, 1024.f}, 500, 0, 0},
                                           ShapeCase{"portrait", 600, 800, {1024.f, 1024.f * 4.f / 3.f}, 600, 0, 100},
                                           ShapeCase{"tallStrip", 10, 1000, {1024.f, 102400.f}, 10, 0, 495}),
                         [](const ::testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST_F(Cropper, AcceptAddsThePhotoToTheStoreAndRebuildsTheGrid) {
  // The photo is stored before the menu starts, so the grid already has one tile and the accepted
  // photo has to be added behind it.
  storePhotos({menu_test::plainPicture(3, 3, 7)});
  openOn(coordinatePicture(800, 600));
  ASSERT_EQ(tiles().size(), 1u);
  click("AcceptButton");
  ASSERT_EQ(DataTransistor::UserData->userTextures.size(), 2u);
  const auto t = tiles();
  ASSERT_EQ(t.size(), 2u);
  // Tiles are named by their index in the store, so the second photo's tile is "1", and it shows
  // the same texture that the store holds.
  EXPECT_EQ(t[1]->name(), "1");
  EXPECT_EQ(t[1]->get<fl::Image>()->texture, DataTransistor::UserData->userTextures[1]);
  EXPECT_TRUE(menu().imageboxIsOpened) << "the box stays open under the cropper";
}

TEST_F(Cropper, ExitClosesWithoutTouchingTheStore) {
  openOn(coordinatePicture(800, 600));
  click("ExitButton");
  EXPECT_FALSE(menu().Cropping);
  EXPECT_FALSE(find("Crapper").activeSelf());
  // No file at all may appear, so leaving must not even save an unchanged, empty store.
  EXPECT_FALSE(std::filesystem::exists(dataFile()));
  EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
}

// A square that the factors or the offset would put (partly) outside the photo is brought inside it.
struct ClampCase {
  const char* name;
  float factor;  // crapperScaleFactor at the accept
  fl::Vec2 p;    // the content's position at the accept, never seen by bounds keeping
  int side, x, y;
};

class CropClamp : public Cropper, public ::testing::WithParamInterface<ClampCase> {};

// Sets the factor and position by hand and accepts at once, with no frame between in which bounds
// keeping could correct them. The accept itself therefore has to limit the side and the corner.
TEST_P(CropClamp, TheStoredSquareNeverLeavesThePhoto) {
  const ClampCase& c = GetParam();
  openOn(coordinatePicture(800, 600));
  MenuManager& m = menu();
  m.crapperScaleFactor = c.factor;
  content().anchoredPosition = c.p;
  m.AcceptCrapper();
  const fl::TextureRef square = storedLast();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), c.side);
  EXPECT_EQ(sourceOf(*square, 0, 0), std::make_pair(c.x, c.y));
}

INSTANTIATE_TEST_SUITE_P(Faults, CropClamp,
                         ::testing::Values(ClampCase{"farRightAndUp", 1.f, {5000.f, 5000.f}, 600, 0, 0},
                                           ClampCase{"farLeftAndDown", 1.f, {-5000.f, -5000.f}, 600, 200, 0},
                                           ClampCase{"factorAboveOne", 1.5f, {0.f, 0.f}, 600, 100, 0},
                                           ClampCase{"factorNearZero", 1e-4f, {0.f, 0.f}, 1, 400, 300}),
                         [](const ::testing::TestParamInfo<ClampCase>& i) { return std::string(i.param.name); });

TEST_F(Cropper, EveryPhotoOpensAtZoomZeroAndIsCroppedAsTheFrameShowsIt) {
  openOn(coordinatePicture(800, 600));
  slider().setValue(2.f);
  // Makes sure that a zoom is really in force before leaving, or the second photo would prove
  // nothing.
  ASSERT_LT(menu().crapperScaleFactor, 1.f);
  click("ExitButton");

  // The image box is still open after the exit, so the next photo is picked directly. With the
  // first photo's factor of 0.8366 carried over, the stored side would be 501 instead of 600.
  pickIntoCropper(coordinatePicture(800, 600));
  ASSERT_TRUE(menu().Cropping);
  EXPECT_EQ(slider().value(), 0.f);
  EXPECT_EQ(menu().crapperScaleFactor, 1.f);
  EXPECT_NEAR(menu().canvasTextureSize.y, 1024.f, 1e-3f) << "displayed at zoom 0";
  click("AcceptButton");
  const fl::TextureRef square = storedLast();
  ASSERT_NE(square, nullptr);
  EXPECT_EQ(square->width(), 600) << "the stored square is what the frame showed";
}

}  // namespace
