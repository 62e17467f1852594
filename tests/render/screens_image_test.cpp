// The game's own screens as a player sees them, at the four phone sizes: the game-over screen with
// its choice cubes, caption, result board and banner, read back from the drawn picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "flow/game_screens.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "render_fixture.h"
#include "scenes/scenes.h"
#include "services/local/local_ads.h"
#include "services/local/local_services.h"

namespace rendertest {
namespace {

class GameOverScreen : public RenderTest, public ::testing::WithParamInterface<PhoneSize> {
 protected:
  // The real "Game" scene with the house adverts, played to game over with a continue on offer, and
  // left until the banner is up over the choice screen.
  void playToGameOver() {
    const PhoneSize s = GetParam();
    dataDir = std::filesystem::temp_directory_path() / ("fistlane-render-screens-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dataDir);
    fl::EngineDesc d;
    d.dataDir = dataDir;
    d.echoLog = false;
    d.screenSize = {float(s.w), float(s.h)};
    engine = std::make_unique<fl::Engine>(d);
    fistlane::BackendOptions o;
    o.headless = true;
    o.width = s.w;
    o.height = s.h;
    backend = fistlane::makeSdlBackend(o);
    std::string error;
    ASSERT_TRUE(backend->attach(*engine, error)) << error;
    sdl = dynamic_cast<fistlane::sdl::SdlBackend*>(backend.get());
    local = std::make_unique<fistlane::LocalServices>(fistlane::makeLocalServices(*engine));
    engine->setServices(local->services);
    scenes::registerAll(*engine);
    engine->settings().setInt("GetTutorial", 1);
    engine->loadScene("Game");
    auto step = [&] {
      backend->pollEvents(*engine);
      engine->frame(1.f / 60.f);
    };
    for (int i = 0; i < 140; ++i) step();  // the intro, and the adverts ready (a continue is offered)
    mc = engine->scene().find("Char")->get<MovingChar>();
    ASSERT_TRUE(mc->rewardAdd) << "no rewarded advert ready";
    for (int i = 0; i < 12; ++i) mc->Score += 1;
    while (!mc->GameOver) mc->MinusHP();
    for (int i = 0; i < 400 && !(local->ads->bannerStrip() && local->ads->bannerStrip()->activeSelf()); ++i) step();
    ASSERT_FALSE(mc->initMenu) << "the choice cubes never came";
    ASSERT_TRUE(local->ads->bannerStrip() && local->ads->bannerStrip()->activeSelf()) << "no banner";
    frame();
  }
  void TearDown() override {
    RenderTest::TearDown();
    local.reset();
  }

  fl::Rect rectOf(const fl::Object& o) const { return o.get<fl::UiRect>()->screenRect; }
  fl::Rect rectOf(const char* name) const { return rectOf(*engine->scene().find(name)); }

  // The screen box of a choice cube's intact piece, from its eight corners.
  fl::Rect boxOf(const fl::ObjectRef& cube) const {
    const fl::Object& intact = *cube->child(0)->child(0);
    fl::Rect r{fl::Vec2(1e9f), fl::Vec2(-1e9f)};
    for (int k = 0; k < 8; ++k) {
      const fl::Vec3 corner((k & 1) ? 0.5f : -0.5f, (k & 2) ? 0.5f : -0.5f, (k & 4) ? 0.5f : -0.5f);
      const fl::Vec2 p = project(intact.transformPoint(corner));
      r.min = glm::min(r.min, p);
      r.max = glm::max(r.max, p);
    }
    return r;
  }

  template <class F>
  int countIn(const fl::Rect& r, F&& pred) const {
    int n = 0;
    for (int y = std::max(0, int(r.min.y)); y < std::min(h, int(r.max.y)); ++y)
      for (int x = std::max(0, int(r.min.x)); x < std::min(w, int(r.max.x)); ++x) n += pred(at(x, y));
    return n;
  }
  static float area(const fl::Rect& r) { return std::max(0.f, r.size().x) * std::max(0.f, r.size().y); }
  static bool overlap(const fl::Rect& a, const fl::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
  }

  void bannerLeavesTheScoreAndHearts();
  void choiceCubesAreWholeAndShowTheirIcons();
  void captionByTheCubeAndBoardWithTheResult();

  std::unique_ptr<fistlane::LocalServices> local;
  MovingChar* mc = nullptr;
};

bool heart(Pixel p) { return p.r > 90 && p.r > 2 * p.g && p.r > p.b + 40; }
bool white(Pixel p) { return p.r > 200 && p.g > 200 && p.b > 200; }
bool yellow(Pixel p) { return p.r > 200 && p.g > 180 && p.b < 90; }

// One game over per size (each takes a few seconds to draw), read three ways.
TEST_P(GameOverScreen, ShowsEveryPartWholeAndInItsPlace) {
  playToGameOver();
  SCOPED_TRACE(GetParam().name);
  {
    SCOPED_TRACE("the banner leaves the score and every heart in view");
    bannerLeavesTheScoreAndHearts();
  }
  {
    SCOPED_TRACE("the choice cubes are whole on the screen and show their icons");
    choiceCubesAreWholeAndShowTheirIcons();
  }
  {
    SCOPED_TRACE("the caption sits by the continue cube and the board shows the result");
    captionByTheCubeAndBoardWithTheResult();
  }
}

void GameOverScreen::bannerLeavesTheScoreAndHearts() {
  const fl::Rect banner = rectOf(*local->ads->bannerStrip()->child(0));
  const fl::Rect score = rectOf(*mc->scoreTxt);
  EXPECT_FALSE(overlap(banner, score));
  EXPECT_GT(countIn(score, white), 20) << "the score is drawn";
  EXPECT_EQ(countIn(banner, heart), 0) << "no heart under the banner";
  // Each heart (dimmed now) shows in its own quarter of the row.
  const fl::Rect row = rectOf(*mc->LifesImg);
  EXPECT_FALSE(overlap(banner, row));
  for (int k = 0; k < 4; ++k) {
    const fl::Rect cell = rectOf(*mc->LifesImg->child(static_cast<std::size_t>(k)));
    EXPECT_GT(countIn(cell, heart), 0.25f * area(cell)) << "heart " << k;
  }
}

// Each choice cube is whole on the screen, in front of the fists, and wears its icon's colour.
void GameOverScreen::choiceCubesAreWholeAndShowTheirIcons() {
  struct Cube {
    const char* name;
    fl::ObjectRef cube;
    bool (*colour)(Pixel);
  };
  const Cube cubes[] = {
      {"menu", mc->ExitCubeInst, [](Pixel p) { return p.b > p.r + 50 && p.b > 120; }},
      {"retry", mc->RetryCubeInst, [](Pixel p) { return p.g > p.r + 40 && p.g > p.b + 30; }},
      {"continue", mc->GoOnCubeInst, [](Pixel p) { return p.r > 170 && p.g > 90 && p.b < 110 && p.r > p.b + 90; }},
  };
  for (const Cube& c : cubes) {
    ASSERT_TRUE(c.cube) << c.name;
    const fl::Rect box = boxOf(c.cube);
    EXPECT_GE(box.min.x, 1.f) << c.name << " cut by the left edge";
    EXPECT_LE(box.max.x, float(w - 1)) << c.name << " cut by the right edge";
    EXPECT_GE(box.min.y, 1.f) << c.name;
    EXPECT_LE(box.max.y, float(h - 1)) << c.name;
    // A spinning cube fills well over a third of its box; fists in front would take that away.
    EXPECT_GT(countIn(box, c.colour), 0.3f * area(box)) << c.name << " hidden or not in its icon's colour";
    // The icon's white symbol: every channel high, where the icon's colour keeps one low.
    EXPECT_GT(countIn(box, [](Pixel p) { return std::min({p.r, p.g, p.b}) > 150; }), 0.02f * area(box))
        << c.name << " shows no symbol";
  }
}

void GameOverScreen::captionByTheCubeAndBoardWithTheResult() {
  const fl::Rect cube = boxOf(mc->GoOnCubeInst);
  const fl::Rect caption = rectOf(*mc->AdDescription);
  EXPECT_LE(caption.max.y, cube.min.y + 0.25f * cube.size().y) << "under the cube";
  EXPECT_LT(cube.min.y - caption.max.y, 0.06f * float(h)) << "and close to it";
  EXPECT_GT(countIn(caption, white), 50) << "the caption is drawn";
  const fl::Rect board = rectOf("ResultBoard");
  EXPECT_LE(board.max.y, caption.min.y + 1.f);
  EXPECT_GT(countIn(board, yellow), 100) << "GAME OVER";
  EXPECT_GT(countIn(board, white), 100) << "the score line";
  for (const fl::ObjectRef& held : {mc->ExitCubeInst, mc->RetryCubeInst})
    EXPECT_GT(board.min.y, project(held->position()).y) << "the board stays above the held cubes";
}

INSTANTIATE_TEST_SUITE_P(Phones, GameOverScreen,
                         phoneSizes(),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rendertest
