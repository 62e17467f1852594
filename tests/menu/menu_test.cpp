// The menu's creation, the sound toggle across a scene reload, the turning objects and the taps on them.
#include <cmath>

#include "config.h"
#include "menu_fixture.h"
#include "platform/audio.h"
#include "track/occlusion_fog.h"

using menu_test::MenuFixture;
using menu_test::Options;

namespace {

// An empty suite class: the state lives in the fixture, which gives each test its own data
// directory and engine. Tests call start() first, since menu(), find() and the taps need a loaded
// scene, and each tap or click runs two frames, one for the press and one for the release.
class Menu : public MenuFixture {};

TEST_F(Menu, CreationSignsInReportsTheAchievementReadsTheLayoutAndLoadsTheStore) {
  start();
  ASSERT_EQ(games.calls.size(), 2u);
  EXPECT_EQ(games.calls[0], "signIn");
  // The recording double formats the progress with std::to_string, so the expected text is built
  // the same way and the two agree on the number of decimals.
  EXPECT_EQ(games.calls[1], std::string("progress ") + config::achievement_first_date + " " + std::to_string(100.0));

  MenuManager& m = menu();
  EXPECT_EQ(m.GridCellSize, 320.f);
  EXPECT_EQ(m.GridPaddLeft, 30.f);
  EXPECT_EQ(m.GridPaddTop, 30.f);
  EXPECT_EQ(m.GridPaddBottom, 30.f);
  EXPECT_EQ(m.GridSpacing, fl::Vec2(30.f, 30.f));
  EXPECT_EQ(m.referenceResolution, fl::Vec2(1080.f, 1920.f));
  EXPECT_EQ(m.crapperSize, 1024.f);
  EXPECT_EQ(m.crapperScaleFactor, 1.f);
  EXPECT_FALSE(m.imageboxIsOpened);
  EXPECT_FALSE(m.Cropping);

  ASSERT_NE(DataTransistor::UserData, nullptr);
  EXPECT_TRUE(DataTransistor::UserData->userTextures.empty());
  EXPECT_FALSE(std::filesystem::exists(dataFile())) << "a first start creates no file";
  // Sound is on by default; creation applies the setting without the toggle's log lines.
  EXPECT_EQ(engine->audio().masterVolume(), 1.f);
  EXPECT_EQ(find("SoundButton").get<fl::Image>()->sprite, "sound_on");
  EXPECT_FALSE(logged("offsound"));
  EXPECT_FALSE(logged("onsound"));
  EXPECT_FALSE(find("StoreMessage").activeSelf());
}

TEST_F(Menu, CreationWithStoredPhotosLoadsThemAndLogsTheDataDirectory) {
  // Has to run before start(): it writes the file, then detaches and clears UserData, so whatever
  // the test sees afterwards was loaded by the menu itself. The unequal sizes show that the second
  // photo kept its place.
  storePhotos({menu_test::plainPicture(8, 8, 10), menu_test::plainPicture(5, 7, 20)});
  start();
  ASSERT_NE(DataTransistor::UserData, nullptr);
  ASSERT_EQ(DataTransistor::UserData->userTextures.size(), 2u);
  EXPECT_EQ(DataTransistor::UserData->userTextures[1]->width(), 5);
  EXPECT_TRUE(logged(dataDir().string()));
}

TEST_F(Menu, WorksWithoutGameServices) {
  Options o;
  o.withServices = false;
  start(o);
  ASSERT_NE(DataTransistor::UserData, nullptr);
  frames(5);
}

TEST_F(Menu, StoredSoundOffStartsSilentWithTheOffIcon) {
  Options o;
  // beforeMenu runs once the engine exists but before the scene is loaded, so the menu finds the
  // setting at its creation. A stored 0 means silent, 1 means audible.
  o.beforeMenu = [](fl::Engine& e) { e.settings().setInt("OffSound", 0); };
  start(o);
  EXPECT_EQ(engine->audio().masterVolume(), 0.f);
  EXPECT_EQ(find("SoundButton").get<fl::Image>()->sprite, "sound_off");
}

TEST_F(Menu, SoundToggleStoresItsValueAcrossASceneReload) {
  start();
  click("SoundButton");
  EXPECT_TRUE(logged("offsound"));
  EXPECT_EQ(engine->audio().masterVolume(), 0.f);
  EXPECT_EQ(find("SoundButton").get<fl::Image>()->sprite, "sound_off");
  // The default passed here is the opposite of the expected value, so a key that was never written
  // fails. The check for 1 at the end uses default 0 for the same reason.
  EXPECT_EQ(engine->settings().getInt("OffSound", 1), 0);

  engine->loadScene("Menu");
  frame();
  EXPECT_EQ(engine->audio().masterVolume(), 0.f);
  EXPECT_EQ(find("SoundButton").get<fl::Image>()->sprite, "sound_off");

  // The first click left "offsound" in the log; without clearing it the check below that the line
  // is absent could not hold.
  engine->log().clear();
  click("SoundButton");
  EXPECT_TRUE(logged("onsound"));
  EXPECT_FALSE(logged("offsound"));
  EXPECT_EQ(engine->audio().masterVolume(), 1.f);
  EXPECT_EQ(find("SoundButton").get<fl::Image>()->sprite, "sound_on");
  EXPECT_EQ(engine->settings().getInt("OffSound", 0), 1);
}

TEST_F(Menu, TheThreeObjectsTurnOneDegreePerFixedStepAboutTheirOwnForwardAxis) {
  start();
  const char* names[] = {"PlayButton", "Reitings", "ImageBox"};
  fl::Quat before[3];
  for (int i = 0; i < 3; ++i) before[i] = find(names[i]).localRotation();
  // Steps are counted from the engine's own clock, not assumed to equal the frames, so the
  // expected angle stays right if a frame runs more or fewer fixed steps.
  const uint64_t steps0 = engine->time().fixedStep;
  frames(30);
  const auto steps = static_cast<float>(engine->time().fixedStep - steps0);
  ASSERT_GT(steps, 0.f);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    // Multiplying the turn on the right applies it in the object's own frame. After 30 steps that
    // is 30 degrees about local z, whatever tilt the object started with.
    EXPECT_TRUE(fl::approxEqual(find(names[i]).localRotation(), before[i] * fl::euler(0.f, 0.f, steps)));
  }
}

TEST_F(Menu, TapOnThePlayObjectShattersItFogsTheViewAndLoadsTheGameAfterOneAndAHalfSeconds) {
  start();
  fl::Object& play = find("PlayButton");
  const fl::Vec2 at = screenOf(play.position());
  // Press and release are sent apart because the reaction belongs to the press: everything up to
  // the release is checked after a single frame with the pointer still down.
  press(at);
  frame();
  EXPECT_FALSE(find("SoundButton").activeSelf()) << "hidden at once";
  fl::Object* holder = play.child(0);
  // Child 0 of the holder is the intact object and the remaining children are its pieces, so
  // shattering means hiding the first and showing the rest.
  EXPECT_FALSE(holder->child(0)->activeSelf());
  for (std::size_t i = 1; i < holder->childCount(); ++i) EXPECT_TRUE(holder->child(i)->activeSelf());
  auto* audio = dynamic_cast<fl::NullAudio*>(&engine->audio());
  ASSERT_NE(audio, nullptr);
  ASSERT_FALSE(audio->played.empty());
  EXPECT_EQ(audio->played.back(), "break");
  auto* fog = find("Main Camera").get<OcclusionFog>();
  // The fade takes 25 steps, so one step adds 1 / 25 = 0.04. Thirty more frames are enough to
  // reach 1, and another thirty show that it stays there.
  EXPECT_NEAR(fog->FogColor.w, 0.04f, 1e-6f) << "the first step of the fade is at once";
  release(at);
  frames(30);
  EXPECT_NEAR(fog->FogColor.w, 1.f, 1e-5f);
  frames(30);
  EXPECT_NEAR(fog->FogColor.w, 1.f, 1e-5f) << "25 steps and no more";

  // 1.5 s after the tap (75 frames of 0.02 s) the background load of "Game" starts.
  const double tapped = engine->time().now - 61 * kDt;
  while (engine->scene().name() == "Menu" && engine->time().now < tapped + 3.0) frame();
  EXPECT_EQ(engine->scene().name(), "Game");
  // tapped lies 1 + 30 + 30 = 61 frames back, just before the press was handled. The 1e-6 absorbs
  // rounding in the summed frame times, and the upper limit leaves four frames, 0.08 s, for the
  // load to finish and the scene to switch.
  EXPECT_GE(engine->time().now - tapped, 1.5 - 1e-6);
  EXPECT_LT(engine->time().now - tapped, 1.5 + 4 * kDt);
}

TEST_F(Menu, TapsOnRatingsOpenTheLeaderboardAndOnPhotosTheBox) {
  start();
  tap(screenOf(find("Reitings").position()));
  EXPECT_EQ(games.calls.back(), "leaderboard");
  EXPECT_FALSE(menu().imageboxIsOpened);

  tap(screenOf(find("ImageBox").position()));
  EXPECT_TRUE(menu().imageboxIsOpened);
  EXPECT_TRUE(find("ImageBoxMenu").activeSelf());
  EXPECT_FALSE(find("SoundButton").activeSelf());

  // While the box is open a tap over a 3D object reaches nothing behind the box.
  const std::size_t calls = games.calls.size();
  tap(screenOf(find("Reitings").position()));
  tap(screenOf(find("PlayButton").position()));
  // The leaderboard call from the earlier tap is already in the list, so the count is compared,
  // not the last entry.
  EXPECT_EQ(games.calls.size(), calls);
  EXPECT_TRUE(find("PlayButton").child(0)->child(0)->activeSelf());
  EXPECT_EQ(engine->scene().name(), "Menu");
}

TEST_F(Menu, ATapThatHitsNoObjectDoesNothing) {
  start();
  const std::size_t calls = games.calls.size();
  tap({10.f, 900.f});  // beside the objects, below the sound button
  // 100 frames are 2 s, longer than the 1.5 s between a tap on the play object and the load, so a
  // wrongly started game would show up in the scene name.
  frames(100);
  EXPECT_EQ(games.calls.size(), calls);
  EXPECT_FALSE(menu().imageboxIsOpened);
  EXPECT_EQ(engine->scene().name(), "Menu");
  EXPECT_TRUE(find("SoundButton").activeSelf());
}

TEST_F(Menu, APressOnAWidgetInFrontOfAnObjectIsNotATapOnTheObject) {
  start();
  // A service's full-screen overlay (the leaderboard screen, an advert) over the turning objects.
  fl::Object& overlay = engine->scene().create("Overlay");
  overlay.add<fl::Canvas>().sortOrder = 10;
  auto& r = overlay.add<fl::UiRect>();
  // Anchors at opposite corners with a zero sizeDelta stretch the overlay over the whole screen,
  // so it covers both tapped objects.
  r.anchorMin = {0.f, 0.f};
  r.anchorMax = {1.f, 1.f};
  r.sizeDelta = {0.f, 0.f};
  overlay.add<fl::Image>().color = {0.f, 0.f, 0.f, 0.5f};
  // The overlay needs one frame to be laid out before it can catch a press; the frame after
  // destroy() likewise lets it go before the last tap.
  frame();
  tap(screenOf(find("PlayButton").position()));
  tap(screenOf(find("ImageBox").position()));
  EXPECT_TRUE(find("PlayButton").child(0)->child(0)->activeSelf());
  EXPECT_FALSE(menu().imageboxIsOpened);
  overlay.destroy();
  frame();
  tap(screenOf(find("ImageBox").position()));
  EXPECT_TRUE(menu().imageboxIsOpened) << "and without it the tap lands";
}

}  // namespace
