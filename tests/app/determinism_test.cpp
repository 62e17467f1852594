// Determinism of the real game: long bot games of the "Game" scene and of the menu with a photo
// session give a trace whose hash is written down here, and their journals replay to the same hash.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../platform/helpers.h"
#include "exec.h"

namespace {

// The hashes of the full trace (every part) of the runs below. A change that alters what the game
// does - or what the trace shows of it - changes them; see golden() for what to do then.
constexpr const char* kGameGolden = "561c9b31ee24cd61";
constexpr const char* kPhotoSessionGolden = "4d5e064b889528b9";

// Runs in `dir`, with the data directory "data" and the gallery beside it: the picker shows its
// folder's name, and the golden hash must not depend on where the test's temporary folder happens to be.
std::string hashOf(const std::filesystem::path& dir, const std::string& args, const char* out) {
  std::filesystem::create_directories(dir);
  const apptest::Result r = apptest::exec(args + " --trace-hash " + out, apptest::quiet(dir));
  EXPECT_EQ(r.code, 0) << args << "\n" << r.output;
  std::string h = apptest::readFile(dir / out);
  if (!h.empty() && h.back() == '\n') h.pop_back();
  return h;
}

std::string golden(const char* run, const std::string& got, const char* want) {
  return std::string("The trace of ") + run + " changed: its hash is now " + got + ", the golden one is " + want +
         ".\nIf your change is meant to alter what the game does (or what the trace shows), put the new hash "
         "in tests/app/determinism_test.cpp and say in the commit message what the game now does "
         "differently and why. If it is not, the change has altered the game by mistake.";
}

struct Case {
  const char* what;
  std::string args;  // besides --data-dir and --journal
  const char* golden;
  std::string replayArgs;
};

TEST(Determinism, LongBotGamesMatchTheirGoldenHashAndReplayToIt) {
  fltest::TempDir d;
  const std::string source = FISTLANE_SOURCE_DIR;
  // The picker shows its folder's name, so the runs use a copy named as it is relative to their folder.
  const std::string gallery = "gallery";
  const Case cases[] = {
      {"the bot's 10000-frame game of the \"Game\" scene",
       "--headless --no-draw --autoplay --scene Game --setting GetTutorial=1 --signed-in --seed 11 --frames 10000",
       kGameGolden, ""},
      {"the menu with a photo session, then the bot's game, 10000 frames",
       "--headless --no-draw --size 540x960 --setting GetTutorial=1 --gallery " + gallery + " --input " + source +
           "/tests/menu/data/photo_session.jsonl --autoplay-from 200 --seed 5 --frames 10000",
       kPhotoSessionGolden, " --gallery " + gallery},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto dir = d.path / std::to_string(n++);
    std::filesystem::create_directories(dir / gallery);
    for (const auto& e : std::filesystem::directory_iterator(source + "/tests/app/data"))
      if (e.is_regular_file()) std::filesystem::copy_file(e.path(), dir / gallery / e.path().filename());
    const std::string live = hashOf(dir, c.args + " --data-dir data --journal game.fljournal", "live");
    EXPECT_EQ(live, c.golden) << golden(c.what, live, c.golden);
    const std::string replayed = hashOf(dir, "--headless --no-draw --replay game.fljournal" + c.replayArgs, "replay");
    EXPECT_EQ(replayed, live) << "the journal of " << c.what << " replays to another trace";
  }
}

// --signed-in: a game that starts in "Game" reports its final score to the leaderboard.
TEST(Determinism, AGameStartedSignedInReportsItsScore) {
  fltest::TempDir d;
  const auto trace = d.path / "trace.jsonl";
  const apptest::Result r = apptest::exec(
      "--headless --no-draw --autoplay-skill 0.3 --scene Game --setting GetTutorial=1 --signed-in --seed 11 --frames 3000 "
      "--trace-fields frame,services --data-dir " + (d.path / "data").string() + " --trace " + trace.string(), apptest::quiet());
  ASSERT_EQ(r.code, 0) << r.output;
  const std::string t = apptest::readFile(trace);
  EXPECT_NE(t.find(R"("op":"reportScore","args":[)"), std::string::npos);
  EXPECT_NE(t.find(R"("op":"isSignedIn","args":[],"answer":true)"), std::string::npos);
  EXPECT_EQ(t.find(R"("op":"isSignedIn","args":[],"answer":false)"), std::string::npos);
}

}  // namespace
