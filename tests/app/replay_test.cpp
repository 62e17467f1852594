// --replay end to end with the built executable: a recorded game plays back to the same trace; a
// journal it cannot trust, or flags that would make it another game, are refused before anything
// runs; a replay that goes another way than the recording stops and says where.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../platform/helpers.h"
#include "exec.h"

namespace {

struct Recorded {
  fltest::TempDir d;
  std::filesystem::path journal = d.path / "game.fljournal";
  std::string liveHash;
  Recorded() {
    const apptest::Result r = apptest::exec(
        "--headless --no-draw --autoplay --scene Game --setting GetTutorial=1 --seed 4 --frames 900 --data-dir " +
            (d.path / "data").string() + " --journal " + journal.string() + " --trace-hash " + (d.path / "live").string(),
        apptest::quiet());
    EXPECT_EQ(r.code, 0) << r.output;
    liveHash = apptest::readFile(d.path / "live");
  }
  std::filesystem::path copy(const std::string& name, const std::string& bytes) const {
    const auto p = d.path / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

bool oneLineError(const apptest::Result& r) {
  return !r.output.empty() && r.output.find('\n') == r.output.size() - 1 && r.output.rfind("fistlane: ", 0) == 0;
}

TEST(Replay, ARecordedGamePlaysBackToTheSameTrace) {
  Recorded rec;
  const apptest::Result r = apptest::exec("--headless --no-draw --replay " + rec.journal.string() + " --trace-hash -", apptest::quiet());
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.output, rec.liveHash);
  EXPECT_EQ(rec.liveHash.size(), 17u);  // 16 hex digits and the newline
  EXPECT_EQ(apptest::readFile(rec.journal).find(rec.d.path.string()), std::string::npos)
      << "the journal names the folder it was recorded in";

  // A recording that stopped in the middle (a crash) still plays what it has, and says so.
  const std::string bytes = apptest::readFile(rec.journal);
  const auto cut = rec.copy("cut.fljournal", bytes.substr(0, bytes.size() * 2 / 3));
  const apptest::Result c = apptest::exec("--headless --no-draw --replay " + cut.string() + " --trace-hash " +
                                          (rec.d.path / "cut-hash").string());
  EXPECT_EQ(c.code, 0) << c.output;
  EXPECT_NE(c.output.find("the recording stopped early"), std::string::npos) << c.output;
}

TEST(Replay, UntrustedJournalsAndSecondVoicesAreRefused) {
  Recorded rec;
  const std::string bytes = apptest::readFile(rec.journal);
  std::string newer = bytes;
  newer.replace(0, 11, "FLJOURNAL 9");
  std::string damaged = bytes;
  damaged[damaged.size() / 2] ^= 0x5a;
  const std::string j = " --replay " + rec.journal.string();
  const std::string cases[] = {
      "--headless --no-draw --replay " + rec.copy("newer.fljournal", newer).string(),
      "--headless --no-draw --replay " + rec.copy("damaged.fljournal", damaged).string(),
      "--headless --no-draw --replay " + rec.copy("empty.fljournal", "").string(),
      "--headless --no-draw" + j + " --seed 5",
      "--headless --no-draw" + j + " --scene Menu",
      "--headless --no-draw" + j + " --setting GetTutorial=0",
      "--headless --no-draw" + j + " --autoplay",
      "--headless --no-draw" + j + " --ads fail",
      "--headless --no-draw" + j + " --journal " + (rec.d.path / "again.fljournal").string(),
  };
  for (const std::string& c : cases) {
    SCOPED_TRACE(c);
    const apptest::Result r = apptest::exec(c);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(oneLineError(r)) << r.output;
  }
  const apptest::Result newerRun = apptest::exec(cases[0]);
  EXPECT_NE(newerRun.output.find("newer build"), std::string::npos) << newerRun.output;
}

// The photo session picks a picture; replayed with another picture under the same name, the gallery's
// answer differs from the recorded one, and the replay stops there.
TEST(Replay, AnotherAnswerThanTheRecordingStopsTheReplayWhereItHappens) {
  fltest::TempDir d;
  const std::string source = FISTLANE_SOURCE_DIR;
  const std::filesystem::path journal = d.path / "photos.fljournal";
  const apptest::Result live = apptest::exec(
      "--headless --no-draw --size 540x960 --setting GetTutorial=1 --gallery " + source + "/tests/app/data --input " +
          source + "/tests/menu/data/photo_session.jsonl --frames 200 --data-dir " + (d.path / "data").string() +
          " --journal " + journal.string(),
      apptest::quiet());
  ASSERT_EQ(live.code, 0) << live.output;
  std::filesystem::create_directories(d.path / "other");
  std::string picture = apptest::readFile(source + "/tests/app/data/stripes.png");
  picture[picture.size() - 20] ^= 1;  // inside the image data: the same name, other bytes
  std::ofstream(d.path / "other" / "stripes.png", std::ios::binary) << picture;

  const apptest::Result same = apptest::exec("--headless --no-draw --replay " + journal.string() + " --gallery " +
                                             source + "/tests/app/data", apptest::quiet());
  EXPECT_EQ(same.code, 0) << same.output;
  const apptest::Result other =
      apptest::exec("--headless --no-draw --replay " + journal.string() + " --gallery " + (d.path / "other").string());
  EXPECT_EQ(other.code, 1);
  EXPECT_NE(other.output.find("the replay went another way at frame "), std::string::npos) << other.output;
  EXPECT_NE(other.output.find("\"op\":\"pickImage\""), std::string::npos) << other.output;
}

}  // namespace
