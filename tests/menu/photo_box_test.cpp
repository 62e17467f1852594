// The photo box: grid numbers from the screen, marking and unmarking, deleting, and the gallery's
// permission flow.
#include <algorithm>

#include "menu_fixture.h"

using menu_test::MenuFixture;
using menu_test::Options;
using menu_test::plainPicture;

namespace {

// Shared steps for the box tests. Photos have to be stored before start() for the menu to load
// them, and the box has to be open and laid out before a tile can be tapped, because centreOf()
// reads the rectangle of the last layout; the helpers keep that order.
class PhotoBox : public MenuFixture {
 protected:
  void openBox() {
    // ImageBox is an object in the 3D scene, not a widget, so its screen point comes from the
    // camera projection and click() can't be used.
    tap(screenOf(find("ImageBox").position()));
    ASSERT_TRUE(menu().imageboxIsOpened);
    frame();  // laid out
  }
  // Three photos told apart by their shade: 10, 20, 30.
  void startWithThree() {
    storePhotos({plainPicture(4, 4, 10), plainPicture(4, 4, 20), plainPicture(4, 4, 30)});
    start();
    openBox();
  }
  // plainPicture() fills every byte with the shade, so the first byte is enough to tell which
  // photo a tile shows.
  static uint8_t shadeOf(const fl::Object& tile) { return tile.get<fl::Image>()->texture->rawData()[0]; }
};

// One screen size with the values put into the layout (designCell, pads, designSpacing) and those
// expected after opening (cell, wantPads, spacing). Both padding arrays run left, top, bottom.
struct GridCase {
  const char* name;
  fl::Vec2 screen;
  float designCell;
  float pads[3];  // left, top, bottom
  fl::Vec2 designSpacing;
  float cell;
  float wantPads[3];
  fl::Vec2 spacing;
};

// Takes the box helpers from PhotoBox and adds the parameter, which TEST_P needs for GetParam().
class GridNumbers : public PhotoBox, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridNumbers, FollowTheScreenWidthFromTheDesignValues) {
  const GridCase& c = GetParam();
  Options o;
  o.screen = c.screen;
  // Runs inside the scene builder right after buildMenu, so the menu takes these numbers as its
  // design values. The case is captured by copy because the fixture keeps the callback in its
  // options.
  o.adjustMenu = [c](fl::Scene& scene) {
    auto* g = scene.find("ScrollContentImage")->get<fl::GridLayout>();
    g->cellSize = {c.designCell, c.designCell};
    g->paddingLeft = c.pads[0];
    g->paddingTop = c.pads[1];
    g->paddingBottom = c.pads[2];
    // Set to a value unlike the other paddings, so a write to the right side would be noticed.
    g->paddingRight = 17.f;
    g->spacing = c.designSpacing;
  };
  start(o);
  for (int opening = 0; opening < 2; ++opening) {  // a second opening must not compound the scaling
    SCOPED_TRACE(opening);
    // Opened by a direct call, so the test depends on no tap position at these screen sizes. If
    // the second round scaled the already scaled cell, the "narrower" case would give 200 * 720 /
    // 1080 = 133.3 in place of 200.
    menu().ShowImageBoxUI();
    const auto* g = find("ScrollContentImage").get<fl::GridLayout>();
    EXPECT_FLOAT_EQ(menu().CanvasMyScaler.x, c.screen.x / 1080.f);
    EXPECT_FLOAT_EQ(menu().CanvasMyScaler.y, c.screen.y / 1920.f);
    EXPECT_FLOAT_EQ(g->cellSize.x, c.cell);
    EXPECT_FLOAT_EQ(g->cellSize.y, c.cell);
    EXPECT_EQ(g->paddingLeft, c.wantPads[0]);
    EXPECT_EQ(g->paddingTop, c.wantPads[1]);
    EXPECT_EQ(g->paddingBottom, c.wantPads[2]);
    EXPECT_EQ(g->paddingRight, 17.f) << "the right padding stays as designed";
    EXPECT_NEAR(g->spacing.x, c.spacing.x, 1e-3f);
    EXPECT_NEAR(g->spacing.y, c.spacing.y, 1e-3f);
    menu().HideImageBoxMenu();
  }
}

// The cell is the design cell times width / 1080, and d is the design cell minus that. Paddings
// grow by h = d / 2 and are cut to whole numbers; both spacings become the horizontal design
// spacing plus d. In "half", the left padding is 0 + 75.25, cut to 75, and the spacing 3 + 150.5 =
// 153.5.
INSTANTIATE_TEST_SUITE_P(
    Screens, GridNumbers,
    ::testing::Values(
        // 720 of 1080: cell 200, d = 100, paddings + 50, spacing 10 + 100 both ways.
        GridCase{"narrower", {720.f, 1280.f}, 300.f, {20.f, 30.f, 40.f}, {10.f, 10.f}, 200.f, {70.f, 80.f, 90.f}, {110.f, 110.f}},
        // d = 0: the design values, except that the vertical spacing takes the horizontal one.
        GridCase{"equal", {1080.f, 1920.f}, 320.f, {30.f, 30.f, 30.f}, {30.f, 55.f}, 320.f, {30.f, 30.f, 30.f}, {30.f, 30.f}},
        // 1440: cell 426.67, d = -106.67, h = -53.33: paddings cut toward zero (-23, not -24).
        GridCase{"wider", {1440.f, 2560.f}, 320.f, {30.f, 30.f, 60.f}, {30.f, 30.f}, 1280.f / 3.f, {-23.f, -23.f, 6.f},
                 {30.f - 320.f / 3.f, 30.f - 320.f / 3.f}},
        // Odd halves: 540 of 1080, cell 301 -> 150.5, d = 150.5, h = 75.25.
        GridCase{"half", {540.f, 960.f}, 301.f, {0.f, 1.f, 2.f}, {3.f, 4.f}, 150.5f, {75.f, 76.f, 77.f}, {153.5f, 153.5f}}),
    [](const ::testing::TestParamInfo<GridCase>& i) { return std::string(i.param.name); });

TEST_F(PhotoBox, OpeningShowsOneTilePerPhotoInOrderNamedByIndex) {
  startWithThree();
  const auto t = tiles();
  ASSERT_EQ(t.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i]->name(), std::to_string(i));
    EXPECT_TRUE(t[i]->compareTag("UserImage"));
    // Compares the references, not the pixels: the tile shares the stored texture and holds no
    // copy of it.
    EXPECT_EQ(t[i]->get<fl::Image>()->texture, DataTransistor::UserData->userTextures[i]);
    EXPECT_EQ(t[i]->childCount(), 0u);
  }
  // The grid lays them out in one row of three square cells.
  const fl::Rect a = t[0]->get<fl::UiRect>()->screenRect, b = t[1]->get<fl::UiRect>()->screenRect;
  // The default screen is 1080 wide, so the scale is 1 and the design cell of 320 and gap of 30
  // appear unchanged in pixels.
  EXPECT_NEAR(a.size().x, 320.f, 1e-3f);
  EXPECT_NEAR(a.size().y, 320.f, 1e-3f);
  EXPECT_NEAR(b.min.x - a.max.x, 30.f, 1e-3f);
  EXPECT_NEAR(a.min.y, b.min.y, 1e-3f);
}

TEST_F(PhotoBox, AnEmptyStoreOpensAnEmptyGridAndDeleteSavesTheEmptySet) {
  start();
  openBox();
  EXPECT_TRUE(tiles().empty());
  click("DeleteButton");
  // A first start writes no file, so its existence here proves that deleting with nothing marked
  // still saves.
  ASSERT_TRUE(std::filesystem::exists(dataFile()));
  frame();
  EXPECT_TRUE(tiles().empty());
  EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
}

TEST_F(PhotoBox, TappingATileMarksItAndTappingAgainClearsTheMark) {
  startWithThree();
  fl::Object* tile = tiles()[1];
  const fl::Vec2 at = centreOf(*tile);
  tap(at);
  MenuManager& m = menu();
  ASSERT_EQ(m.chekedImages.size(), 1u);
  EXPECT_EQ(m.chekedImages[0].get(), tile);
  EXPECT_FLOAT_EQ(tile->get<fl::Image>()->color.w, 0.5f);
  // Only the alpha drops to one half; the colour channels stay at 1.
  EXPECT_FLOAT_EQ(tile->get<fl::Image>()->color.x, 1.f);
  ASSERT_EQ(tile->childCount(), 1u);
  const fl::Object& marker = *tile->child(0);
  EXPECT_EQ(marker.get<fl::Image>()->sprite, "check");
  // The marker's size is worked out for a 320 x 320 parent. With the 1080-wide screen the scaler
  // is 1, so 200 is expected.
  EXPECT_FLOAT_EQ(marker.get<fl::UiRect>()->size(fl::Vec2(320.f)).x, m.CanvasMyScaler.x * 200.f);

  tap(at);
  EXPECT_TRUE(m.chekedImages.empty());
  EXPECT_FLOAT_EQ(tile->get<fl::Image>()->color.w, 1.f);
  EXPECT_EQ(tile->childCount(), 0u) << "the marker is gone";
}

TEST_F(PhotoBox, APressOnOneTileAndAReleaseOnAnotherMarksNeither) {
  startWithThree();
  // A mark needs press and release on the same tile, so neither the pressed tile nor the one under
  // the release may change.
  press(centreOf(*tiles()[0]));
  frame();
  release(centreOf(*tiles()[2]));
  frame();
  EXPECT_TRUE(menu().chekedImages.empty());
  for (fl::Object* t : tiles()) EXPECT_FLOAT_EQ(t->get<fl::Image>()->color.w, 1.f);
}

TEST_F(PhotoBox, DeletingMarkedPhotosZeroAndTwoLeavesTheFormerPhotoOneAsTileZero) {
  startWithThree();
  // Marking both ends catches index slips: once photo 0 is removed, photo 2 sits at index 1, and
  // deleting by a stale index would hit the wrong photo or none.
  tap(centreOf(*tiles()[0]));
  tap(centreOf(*tiles()[2]));
  ASSERT_EQ(menu().chekedImages.size(), 2u);
  click("DeleteButton");
  EXPECT_TRUE(menu().chekedImages.empty());
  // No extra frame is needed before counting, since tiles() leaves out those already marked as
  // destroyed.
  const auto t = tiles();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]->name(), "0");
  EXPECT_EQ(shadeOf(*t[0]), 20);
  EXPECT_EQ(t[0]->get<fl::Image>()->color.w, 1.f);

  // The file holds just that photo.
  DataTransistor::UserData.reset();
  std::string error;
  // UserData was dropped just before, so the values checked from here on come from the file and
  // not from memory.
  ASSERT_TRUE(DataTransistor::LoadUserData(error)) << error;
  ASSERT_EQ(DataTransistor::UserData->userTextures.size(), 1u);
  EXPECT_EQ(DataTransistor::UserData->userTextures[0]->rawData()[0], 20);
  // The stored widths run parallel to the photos, so deleting has to shrink both; one 4-pixel-wide
  // photo leaves one entry.
  EXPECT_EQ(DataTransistor::UserData->width, std::vector<int32_t>{4});
}

TEST_F(PhotoBox, ClosingEmptiesTheMarksAndReopeningShowsAllTilesUnmarked) {
  startWithThree();
  tap(centreOf(*tiles()[0]));
  click("CloseButton");
  EXPECT_FALSE(menu().imageboxIsOpened);
  EXPECT_FALSE(find("ImageBoxMenu").activeSelf());
  EXPECT_TRUE(find("SoundButton").activeSelf());
  EXPECT_TRUE(menu().chekedImages.empty());
  openBox();
  for (fl::Object* t : tiles()) {
    EXPECT_FLOAT_EQ(t->get<fl::Image>()->color.w, 1.f);
    EXPECT_EQ(t->childCount(), 0u);
  }
  // And a delete now removes nothing.
  click("DeleteButton");
  // Three tiles left means the mark set before closing did not survive in some hidden form.
  EXPECT_EQ(tiles().size(), 3u);
}

TEST_F(PhotoBox, ARebuildOfTheGridForgetsTheMarksSoADeleteNeverRemovesAnotherPhoto) {
  startWithThree();
  tap(centreOf(*tiles()[0]));
  ASSERT_EQ(menu().chekedImages.size(), 1u);
  // The cropper adds a photo and rebuilds the grid with the mark still set.
  pickIntoCropper(plainPicture(6, 6, 40));
  ASSERT_TRUE(menu().Cropping);
  click("AcceptButton");
  EXPECT_TRUE(menu().chekedImages.empty()) << "the marked tile was destroyed by the rebuild";
  ASSERT_EQ(tiles().size(), 4u);
  click("DeleteButton");
  const auto t = tiles();
  ASSERT_EQ(t.size(), 4u) << "nothing was marked on the new tiles";
  // Photo 0, whose old tile carried the mark, is still first, and the new photo was added at the
  // end.
  EXPECT_EQ(shadeOf(*t[0]), 10);
  EXPECT_EQ(shadeOf(*t[3]), 40);
}

TEST_F(PhotoBox, ADragAcrossTheGridScrollsAndMarksNothing) {
  std::vector<fl::TextureRef> many;
  // Three cells of 320 with their gaps and paddings take 1050 of the 1080 pixels, so 21 photos
  // make seven rows, about 2480 pixels high on a 1920-pixel screen.
  for (int i = 0; i < 21; ++i) many.push_back(plainPicture(2, 2, static_cast<uint8_t>(i)));
  storePhotos(many);
  start();
  openBox();
  fl::Object* first = tiles()[3];
  const fl::Vec2 from = centreOf(*first);
  press(from);
  frame();
  // Screen y points up, so this drags the content upwards and the scroll position grows from 0.
  move(from + fl::Vec2(0.f, 200.f));
  frame();
  release(from + fl::Vec2(0.f, 300.f));
  frame();
  EXPECT_TRUE(menu().chekedImages.empty());
  EXPECT_GT(find("ScrollView").get<fl::ScrollView>()->position, 0.f) << "seven rows are taller than the view";
}

// ---- the gallery ----

struct PermissionCase {
  const char* name;
  fl::Permission check;
  // Used up in order, one per request; when none are left the scripted gallery answers Denied.
  std::vector<fl::Permission> answers;
  std::vector<std::string> lines;  // the flow's log lines, in order
  int requests;
  bool picks;
};

class Permissions : public PhotoBox, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(Permissions, AskAsOftenAsTheFlowSaysAndOpenThePickerOnlyWhenGranted) {
  const PermissionCase& c = GetParam();
  start();
  openBox();
  gallery.check = c.check;
  gallery.answers.assign(c.answers.begin(), c.answers.end());
  // A cancelled pick still counts as a pick but opens no cropper, so all cases can share the final
  // check on Cropping.
  gallery.pickResult = std::nullopt;
  engine->log().clear();
  click("AddButton");
  // Answers arrive on a later service update, and the longest flow waits for three of them in
  // turn: two requests and the pick.
  frames(4);
  std::vector<std::string> lines;
  // Other info lines may be in the log as well, so only the two that belong to the flow are
  // compared.
  for (const std::string& l : infoLines())
    if (l == "Asking" || l == "Not allowed") lines.push_back(l);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(gallery.requests, c.requests);
  EXPECT_EQ(gallery.picks, c.picks ? 1 : 0);
  if (c.picks) {
    EXPECT_EQ(gallery.pickTitle, "Select Photos");
    EXPECT_EQ(gallery.pickMime, "image/*");
  }
  EXPECT_FALSE(menu().Cropping);
}

using P = fl::Permission;
// ShouldAsk logs "Asking" and requests once; a denial then logs "Not allowed" and requests a
// second and last time. An initial Denied skips the first stage, so it requests once at most. An
// answer of ShouldAsk ends the flow with neither a retry nor a picker.
INSTANTIATE_TEST_SUITE_P(
    Flow, Permissions,
    ::testing::Values(PermissionCase{"granted", P::Granted, {}, {}, 0, true},
                      PermissionCase{"askedAndGranted", P::ShouldAsk, {P::Granted}, {"Asking"}, 1, true},
                      PermissionCase{"askedDeniedThenGranted", P::ShouldAsk, {P::Denied, P::Granted},
                                     {"Asking", "Not allowed"}, 2, true},
                      PermissionCase{"askedAndRefusedTwice", P::ShouldAsk, {P::Denied, P::Denied},
                                     {"Asking", "Not allowed"}, 2, false},
                      PermissionCase{"askedStillUndecided", P::ShouldAsk, {P::ShouldAsk}, {"Asking"}, 1, false},
                      PermissionCase{"deniedThenGranted", P::Denied, {P::Granted}, {"Not allowed"}, 1, true},
                      PermissionCase{"deniedAndRefused", P::Denied, {P::Denied}, {"Not allowed"}, 1, false}),
    [](const ::testing::TestParamInfo<PermissionCase>& i) { return std::string(i.param.name); });

TEST_F(PhotoBox, ACancelledPickLogsNullChoosenAndChangesNothing) {
  start();
  openBox();
  gallery.pickResult = std::nullopt;
  click("AddButton");
  frames(2);
  EXPECT_TRUE(logged("null choosen"));
  EXPECT_FALSE(menu().Cropping);
  EXPECT_FALSE(find("Crapper").activeSelf());
}

TEST_F(PhotoBox, APickedPictureIsLoadedWithItsLongerSideAtMost1024AndOpensTheCropper) {
  start();
  openBox();
  pickIntoCropper(plainPicture(300, 200, 90));
  EXPECT_EQ(gallery.loadedPath, "/pictures/photo.png");
  // The scripted gallery returns its picture unscaled, so what is checked is the limit handed to
  // the loader, not a resize.
  EXPECT_EQ(gallery.loadMaxSize, 1024);
  EXPECT_TRUE(menu().Cropping);
  EXPECT_TRUE(find("Crapper").activeSelf());
  EXPECT_EQ(menu().currenttexture, gallery.image);
}

TEST_F(PhotoBox, APictureThatCannotBeLoadedLeavesTheCropperClosedAndSaysSo) {
  start();
  openBox();
  // With no image set, the gallery reports "not a picture"; that text has to reach the log as a
  // warning while the player sees the store message.
  pickIntoCropper(nullptr);
  EXPECT_FALSE(menu().Cropping);
  EXPECT_FALSE(find("Crapper").activeSelf());
  EXPECT_TRUE(warned("not a picture"));
  EXPECT_TRUE(find("StoreMessage").activeSelf());
}

TEST_F(PhotoBox, AnAnswerThatArrivesAfterTheMenuHasGoneIsIgnored) {
  start();
  openBox();
  gallery.check = fl::Permission::ShouldAsk;
  gallery.answers = {fl::Permission::Granted};
  // Holding the gallery back keeps the granted answer pending across the scene change; it is
  // delivered only once "Game" has replaced the menu.
  gallery.hold = true;
  click("AddButton");
  ASSERT_EQ(gallery.pending.size(), 1u) << "the answer is still on its way";
  engine->loadScene("Game");
  frames(2);
  gallery.hold = false;
  frames(2);
  EXPECT_TRUE(gallery.pending.empty());
  // A granted answer would normally open the picker, so zero picks with an empty queue shows it
  // was delivered and then dropped.
  EXPECT_EQ(gallery.picks, 0);
  EXPECT_FALSE(logged("Asking"));
}

}  // namespace
