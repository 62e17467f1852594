// The game's online client against a real server: bot games reach the shared board verified; a game
// that ends while the server is away waits in the outbox and arrives after the restart, once; a game
// the server refuses is put aside with its reason; the player's token is kept sealed.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fixture.h"
#include "services/online/online_client.h"

namespace {

using nlohmann::json;
using namespace fistlane::server;
using servertest::TempDir;
using servertest::TestServer;

std::string onlyPlayer(Store& store) {
  const auto top = store.top(Period::AllTime, 0, 10);
  return top.size() == 1 ? top[0].playerId : std::string();
}

TEST(Online, GamesReachTheBoardAndWaitOutAServerThatIsAway) {
  TempDir dir("online");
  const std::string db = (dir.path / "server.db").string();
  const auto data = dir.path / "player";
  auto server = std::make_unique<TestServer>(ApiConfig{}, db);
  const int port = server->port;
  const std::string url = server->url();

  // Online: the bot's game is on the shared board, verified, when the run ends.
  auto r = servertest::playBotGame(data, url, 1400, 3);
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(servertest::outbox(data).empty()) << r.output;
  const std::string me = onlyPlayer(*server->store);
  ASSERT_FALSE(me.empty()) << r.output;
  const int64_t first = server->store->top(Period::AllTime, 0, 10)[0].score;
  EXPECT_EQ(first, *[&] {
    fistlane::Journal j;
    std::string e;
    fistlane::parseJournal(servertest::botJournal(3), j, e);
    return j.summary->score;
  }());

  // The server goes away; the next game waits in the outbox.
  server->stop();
  server.reset();
  r = servertest::playBotGame(data, url, 1400, 5);
  ASSERT_EQ(r.code, 0) << r.output;
  const auto waiting = servertest::outbox(data);
  ASSERT_EQ(waiting.size(), 1u) << r.output;
  const std::string queued = apptest::readFile(waiting[0]);

  // Back again: the next run sends it; the one after sends nothing more.
  server = std::make_unique<TestServer>(ApiConfig{}, db, port);
  ASSERT_EQ(server->port, port);
  r = apptest::exec("--headless --no-draw --frames 2 --data-dir '" + data.string() + "' --services " + url);
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(servertest::outbox(data).empty()) << r.output;
  const auto stored = server->store->game(sha256Hex(queued));
  ASSERT_TRUE(stored) << r.output;
  EXPECT_EQ(stored->playerId, me);
  EXPECT_EQ(onlyPlayer(*server->store), me);

  // A file sent but still in the outbox (the run stopped before it was removed) is not counted again.
  std::filesystem::create_directories(data / "outbox");
  std::ofstream(data / "outbox" / "0-again.fljournal", std::ios::binary) << queued;
  r = apptest::exec("--headless --no-draw --frames 2 --data-dir '" + data.string() + "' --services " + url);
  EXPECT_TRUE(servertest::outbox(data).empty()) << r.output;
  EXPECT_EQ(server->store->top(Period::AllTime, 0, 10).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(data / "outbox" / "refused"));

  // The token is sealed in online.json: not there in the clear, and only this folder opens it.
  const json saved = json::parse(apptest::readFile(data / "online.json"));
  EXPECT_EQ(saved["id"], me);
  const std::string token = fistlane::openToken(saved["token"], data);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(server->store->playerByTokenHash(sha256Hex(token))->id, me);
  EXPECT_EQ(apptest::readFile(data / "online.json").find(token), std::string::npos);
  EXPECT_EQ(fistlane::openToken(saved["token"], dir.path), "");
  EXPECT_EQ(r.output.find(token), std::string::npos);
}

// What cannot be written is said with its reason, and nothing half-written is left: a directory in
// the way of online.json, an outbox that is a file.
TEST(Online, WhatCannotBeWrittenIsSaidAndLeavesNothingBehind) {
  TempDir dir("online-unwritable");
  TestServer server;
  const auto data = dir.path / "player";
  std::filesystem::create_directories(data / "online.json" / "in-the-way");
  std::ofstream(data / "outbox") << "not a folder";
  auto r = servertest::playBotGame(data, server.url());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("cannot keep the player in"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("is not kept: cannot"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::is_directory(data / "online.json" / "in-the-way"));
  EXPECT_EQ(apptest::readFile(data / "outbox"), "not a folder");
  for (const auto& e : std::filesystem::recursive_directory_iterator(data))
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(Online, ARefusedGameIsPutAsideWithTheServersReason) {
  TempDir dir("online-refused");
  TestServer server;
  const auto data = dir.path / "player";
  std::filesystem::create_directories(data / "outbox");
  std::string forged = servertest::botJournal(3);
  ASSERT_FALSE(forged.empty());
  forged[forged.size() / 2] ^= 1;
  std::ofstream(data / "outbox" / "1-forged.fljournal", std::ios::binary) << forged;
  auto r = apptest::exec("--headless --no-draw --frames 2 --data-dir '" + data.string() + "' --services " + server.url());
  ASSERT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(servertest::outbox(data).empty());
  EXPECT_TRUE(std::filesystem::exists(data / "outbox" / "refused" / "1-forged.fljournal"));
  EXPECT_NE(apptest::readFile(data / "outbox" / "refused" / "1-forged.fljournal.reason").find("journal_damaged"),
            std::string::npos);
  EXPECT_TRUE(server.store->top(Period::AllTime, 0, 10).empty());
}

// The journal keeps only the photo file's hash: the client sends the count the run began with, and
// the server replays on stand-in pictures of that count.
TEST(Online, AGameWithAPhotoSetIsVerifiedWithoutItsPictures) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"three", "3"}, {"unreadable", "unreadable"}};
  for (const auto& [kind, count] : cases) {
    SCOPED_TRACE(kind);
    TempDir dir("online-photos");
    TestServer server;
    const auto data = dir.path / "player";
    servertest::putPhotoFile(data, kind);
    auto r = apptest::exec("--headless --no-draw --autoplay-skill 0.3 --signed-in --setting GetTutorial=1 --frames 2500"
                           " --seed 3 --data-dir '" + data.string() + "' --services " + servertest::kNobody);
    ASSERT_EQ(r.code, 0) << r.output;
    const auto waiting = servertest::outbox(data);
    ASSERT_EQ(waiting.size(), 1u) << r.output;
    EXPECT_EQ(apptest::readFile(waiting[0].string() + ".photos"), count);
    const std::string journal = apptest::readFile(waiting[0]);
    fistlane::Journal j;
    std::string e;
    ASSERT_TRUE(fistlane::parseJournal(journal, j, e)) << e;
    EXPECT_FALSE(j.header.photos.empty());

    r = apptest::exec("--headless --no-draw --frames 2 --data-dir '" + data.string() + "' --services " + server.url());
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(servertest::outbox(data).empty()) << r.output;
    EXPECT_FALSE(std::filesystem::exists(waiting[0].string() + ".photos"));
    EXPECT_FALSE(std::filesystem::exists(data / "outbox" / "refused")) << r.output;
    const auto stored = server.store->game(sha256Hex(journal));
    ASSERT_TRUE(stored) << r.output;
    EXPECT_EQ(stored->score, *j.summary->score);
  }
}

// The count the client sends is that of the photo set the menu loads from the file the run began
// with, taken from the bytes read at the start for the journal's hash: the same count as a full load
// of the file, and "unreadable" for a file the menu does not load.
TEST(Online, ThePhotoCountIsThatOfTheFileTheRunBeganWith) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"none", "0"}, {"one", "1"}, {"three", "3"}, {"damaged", "unreadable"}, {"unreadable", "unreadable"}};
  for (const auto& [kind, count] : cases) {
    SCOPED_TRACE(kind);
    TempDir dir("online-photo-count");
    const auto data = dir.path / "player";
    servertest::putPhotoFile(data, kind);
    menu::PhotoSet set;
    std::string why;
    EXPECT_EQ(menu::loadFile(data / "userdata.dat", set, why) ? std::to_string(set.size()) : "unreadable", count);
    auto r = apptest::exec("--headless --no-draw --autoplay-skill 0.3 --signed-in --setting GetTutorial=1 --frames 2500"
                           " --seed 3 --data-dir '" + data.string() + "' --services " + servertest::kNobody);
    ASSERT_EQ(r.code, 0) << r.output;
    const auto waiting = servertest::outbox(data);
    ASSERT_FALSE(waiting.empty()) << r.output;
    EXPECT_EQ(apptest::readFile(waiting[0].string() + ".photos"), count);
  }
}

// The last heart can go to two cubes in one frame, and each loss reports the score: one game all the
// same, queued once.
TEST(Online, AScoreReportedTwiceInOneFrameIsOneGame) {
  TempDir dir("online-twice");
  fistlane::OnlineOptions o;
  o.url = servertest::kNobody;
  o.dataDir = dir.path;
  o.gameJournal = [](const fistlane::EndedGame& g, std::string&, bool&) { return "journal up to " + std::to_string(g.frames); };
  {
    fistlane::OnlineClient client(o);
    for (uint64_t frames : {100, 100, 250}) {
      fistlane::EndedGame g;
      g.journalPath = "run.fljournal";
      g.frames = frames;
      client.gameEnded(g);
    }
  }
  const auto files = servertest::outbox(dir.path);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(apptest::readFile(files[0]), "journal up to 100");
  EXPECT_EQ(apptest::readFile(files[1]), "journal up to 250");
}

TEST(Online, TheFlagTakesOnlyLocalOrAnAddress) {
  const auto r = apptest::exec("--headless --no-draw --frames 1 --services ftp://x");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("--services"), std::string::npos) << r.output;
}

}  // namespace
