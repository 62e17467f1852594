// The journal's bytes: what goes in comes out, damage and newer formats are refused, a recording cut
// short by a crash still plays, and journals/ keeps only the newest.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "../platform/helpers.h"
#include "exec.h"
#include "app/journal.h"
#include "app/journal_store.h"

namespace {

using fistlane::Journal;
using fistlane::JournalFrame;
using K = fl::PointerEvent::Kind;

fistlane::JournalHeader header() {
  fistlane::JournalHeader h;
  h.build = "test build";
  h.platform = "window";
  h.seed = 42;
  h.scene = "Game";
  h.width = 540;
  h.height = 960;
  h.settings = {{"GetTutorial", 1}, {"OffSound", 0}};
  h.photos = "0123456789abcdef";
  h.ads = "fail";
  h.games = "signed-out";
  return h;
}

// Frames that use every part of a record: fixed and wall-clock frame times (whole microseconds and
// not), whole and fractional pointer positions, negative ones, focus, a resize, service answers.
std::vector<JournalFrame> frames() {
  std::vector<JournalFrame> f(8);
  for (auto& x : f) x.width = 540, x.height = 960;
  f[0].dt = 1.f / 60.f;
  f[1].dt = 1.f / 60.f;
  f[1].events = {{K::Down, {270.f, 400.f}}, {K::Move, {271.5f, 410.25f}}};
  f[2].dt = 0.0167f;  // from the window clock: whole tenths of a millisecond
  f[2].events = {{K::Up, {-3.f, 2000.f}}};
  f[3].dt = 0.016698f;  // not: as float bits
  f[3].paused = true;
  f[4].dt = 0.1f;
  f[4].width = 1080;
  f[4].height = 1920;
  f[4].answers = {R"({"service":"ads","op":"onAdsReady","args":["video"],"answer":true})"};
  f[5].dt = 0.f;
  f[5].paused = true;
  f[5].width = 1080;
  f[5].height = 1920;
  f[6].dt = 1.f / 60.f;
  f[6].width = 1080;
  f[6].height = 1920;
  f[6].answers = {R"({"service":"games","op":"signIn","args":[],"answer":false})", R"({"a":1})"};
  f[7].dt = 3e-7f;
  f[7].width = 1080;
  f[7].height = 1920;
  f[7].events = {{K::Move, {1e6f, 0.5f}}};
  return f;
}

// A whole journal as the writer leaves it on disk.
std::string written(const std::vector<JournalFrame>& fs, bool close = true) {
  fltest::TempDir d;
  const std::string path = (d.path / "j.fljournal").string();
  fistlane::JournalWriter w;
  std::string error;
  EXPECT_TRUE(w.open(path, header(), error)) << error;
  for (const auto& f : fs) EXPECT_TRUE(w.write(f, error)) << error;
  fistlane::JournalSummary s;
  s.score = 1234;
  s.lives = 2;
  if (close) {
    EXPECT_TRUE(w.close(s, error)) << error;
  }
  return apptest::readFile(path);
}

void expectSame(const JournalFrame& a, const JournalFrame& b) {
  EXPECT_EQ(a.dt, b.dt);  // bit for bit: the replay must feed the engine the very same number
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(a.events[i].kind, b.events[i].kind);
    EXPECT_EQ(a.events[i].position, b.events[i].position);
  }
  EXPECT_EQ(a.paused, b.paused);
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.answers, b.answers);
}

TEST(Journal, WhatIsWrittenIsReadBack) {
  const auto fs = frames();
  Journal j;
  std::string error;
  ASSERT_TRUE(fistlane::parseJournal(written(fs), j, error)) << error;
  EXPECT_EQ(j.header.build, "test build");
  EXPECT_EQ(j.header.platform, "window");
  EXPECT_EQ(j.header.seed, 42u);
  EXPECT_EQ(j.header.scene, "Game");
  EXPECT_EQ(j.header.width, 540);
  EXPECT_EQ(j.header.settings, header().settings);
  EXPECT_EQ(j.header.photos, "0123456789abcdef");
  EXPECT_EQ(j.header.ads, "fail");
  EXPECT_EQ(j.header.games, "signed-out");
  ASSERT_EQ(j.frames.size(), fs.size());
  for (std::size_t i = 0; i < fs.size(); ++i) {
    SCOPED_TRACE(i);
    expectSame(j.frames[i], fs[i]);
  }
  ASSERT_TRUE(j.summary);
  EXPECT_EQ(j.summary->frames, fs.size());
  EXPECT_EQ(j.summary->score, 1234);
  EXPECT_EQ(j.summary->lives, 2);
  EXPECT_FALSE(j.cutShort);
}

// The header names nothing of the player's machine; a journal of the format before, whose header
// still named the data directory, is read as it was (the path is not used).
TEST(Journal, TheHeaderNamesNoFolderAndTheFormatBeforeIsStillRead) {
  const std::string now = written(frames());
  const std::string headerLine = now.substr(0, now.find('\n', now.find('\n') + 1));
  EXPECT_EQ(headerLine.find("dataDir"), std::string::npos) << headerLine;
  EXPECT_EQ(headerLine.find('/'), std::string::npos) << headerLine;

  std::string before = now;
  before.replace(0, now.find('\n'), "FLJOURNAL 1");
  const std::size_t ads = before.find(",\"ads\"");
  ASSERT_NE(ads, std::string::npos);
  before.insert(ads, ",\"dataDir\":\"/home/player/.local/share/fistlane\"");
  Journal j;
  std::string error;
  ASSERT_TRUE(fistlane::parseJournal(before, j, error)) << error;
  EXPECT_EQ(j.header.photos, header().photos);
  EXPECT_EQ(j.header.ads, "fail");
  ASSERT_EQ(j.frames.size(), frames().size());
  ASSERT_TRUE(j.summary);
}

// The clock of a live run: whole steps, the rest carried, so that the sum of the frame times keeps
// up with the wall clock to within one step.
TEST(Journal, TheFrameClockKeepsUpWithTheWallClock) {
  fistlane::FrameClock clock(100.0);
  double wall = 100.0, game = 0.0;
  const double gaps[] = {0.016713, 0.016698, 0.0, 0.033333, 0.00004, 0.00004, 0.016667, 0.25};
  for (int round = 0; round < 50; ++round)
    for (double g : gaps) {
      wall += g;
      const float dt = clock.next(wall);
      EXPECT_GE(dt, 0.f);
      EXPECT_EQ(std::fmod(std::round(static_cast<double>(dt) * 1e4), 1.0), 0.0);
      game += dt;
    }
  EXPECT_NEAR(game, wall - 100.0, 1e-4);
}

TEST(Journal, AStillFixedStepFrameIsOneByte) {
  std::vector<JournalFrame> fs(1001);
  for (auto& f : fs) f.dt = 1.f / 60.f, f.width = 540, f.height = 960;
  std::vector<JournalFrame> one(1, fs[0]);
  // 1000 records of one byte, and the closing record's "frames":1001 is three digits longer than "frames":1.
  EXPECT_EQ(written(fs).size() - written(one).size(), 1000u + 3u);
}

// Each case damages a good journal; the reader must refuse it with a reason of the right kind.
TEST(Journal, DamageAndNewerFormatsAreRefused) {
  const std::string good = written(frames());
  const std::size_t body = good.find('\n', good.find('\n') + 1) + 1;
  const std::size_t closing = good.rfind('\x80');
  struct Case {
    const char* what;
    std::string bytes;
    const char* kind;  // the start of the reason
  };
  auto replaced = [&](std::size_t at, std::size_t n, const std::string& with) {
    std::string s = good;
    return s.replace(at, n, with);
  };
  const Case cases[] = {
      {"a newer format", replaced(0, 11, "FLJOURNAL " + std::to_string(fistlane::kJournalFormat + 1)),
       "the journal was written by a newer build"},
      {"not a journal", "PNG\r\n", "not a journal"},
      {"empty", "", "not a journal"},
      {"a bad format number", replaced(10, 1, "x"), "damaged journal"},
      {"a header that is not JSON", replaced(12, 1, "["), "damaged journal"},
      {"a header without its end", good.substr(0, 30), "damaged journal"},
      {"a header missing a key", replaced(good.find("\"seed\""), 6, "\"sead\""), "damaged journal"},
      {"an unknown way of signing in", replaced(good.find("signed-out"), 10, "signed-up!"), "damaged journal"},
      {"unknown record flags", replaced(body, 1, "\x40"), "damaged journal"},
      {"a first frame without its time", replaced(body, 1, "\x10"), "damaged journal"},
      {"a changed record", replaced(body + 1, 1, std::string(1, good[body + 1] ^ 1)), "damaged journal"},
      {"bytes after the closing record", good + "x", "damaged journal"},
      {"a closing record with another frame count",
       replaced(good.find("\"frames\":8"), 10, "\"frames\":9"), "damaged journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal j;
    std::string error;
    EXPECT_FALSE(fistlane::parseJournal(c.bytes, j, error));
    EXPECT_EQ(error.rfind(c.kind, 0), 0u) << error;
  }
  ASSERT_NE(closing, std::string::npos);
}

// A crash leaves a journal without its closing record, maybe with a record half written: what is
// whole plays, the rest is noted. No cut anywhere may crash the reader or make it read past the end.
TEST(Journal, ACutAnywhereLosesAtMostTheFrameInWriting) {
  const auto fs = frames();
  const std::string open = written(fs, false);
  const std::size_t body = open.find('\n', open.find('\n') + 1) + 1;
  for (std::size_t cut = body; cut <= open.size(); ++cut) {
    SCOPED_TRACE(cut);
    Journal j;
    std::string error;
    if (!fistlane::parseJournal(open.substr(0, cut), j, error)) {
      ADD_FAILURE() << error;
      continue;
    }
    EXPECT_FALSE(j.summary);
    ASSERT_LE(j.frames.size(), fs.size());
    for (std::size_t i = 0; i < j.frames.size(); ++i) expectSame(j.frames[i], fs[i]);
  }
  Journal whole;
  std::string error;
  ASSERT_TRUE(fistlane::parseJournal(open, whole, error));
  EXPECT_EQ(whole.frames.size(), fs.size());
  EXPECT_FALSE(whole.cutShort);
}

TEST(Journal, EveryFrameIsOnDiskBeforeTheNextRuns) {
  fltest::TempDir d;
  const std::string path = (d.path / "j.fljournal").string();
  fistlane::JournalWriter w;
  std::string error;
  ASSERT_TRUE(w.open(path, header(), error));
  const auto fs = frames();
  for (std::size_t i = 0; i < fs.size(); ++i) {
    ASSERT_TRUE(w.write(fs[i], error));
    Journal j;
    ASSERT_TRUE(fistlane::parseJournal(apptest::readFile(path), j, error)) << error;
    EXPECT_EQ(j.frames.size(), i + 1);
  }
}

// Every piece that reached the file is handed on at once with its place: put side by side, the
// pieces are the file after every frame (the browser rebuilds its journal from them after a crash).
TEST(Journal, ThePiecesHandedOnAreTheFile) {
  fltest::TempDir d;
  const std::string path = (d.path / "j.fljournal").string();
  fistlane::JournalWriter w;
  std::string pieces;
  int calls = 0;
  w.onWritten = [&](std::size_t offset, std::string_view bytes) {
    EXPECT_EQ(offset, pieces.size()) << "piece " << calls;
    pieces += bytes;
    ++calls;
  };
  std::string error;
  ASSERT_TRUE(w.open(path, header(), error));
  EXPECT_EQ(pieces, apptest::readFile(path)) << "the header";
  for (const auto& f : frames()) {
    ASSERT_TRUE(w.write(f, error));
    EXPECT_EQ(pieces, apptest::readFile(path));
  }
  fistlane::JournalSummary s;
  ASSERT_TRUE(w.close(s, error));
  EXPECT_EQ(pieces, apptest::readFile(path)) << "the closing record";
  EXPECT_EQ(calls, static_cast<int>(frames().size()) + 2);
}

TEST(JournalStore, KeepsTheNewestAndLeavesOtherFilesAlone) {
  fltest::TempDir d;
  fl::Files files(d.path);
  std::string error;
  std::vector<std::string> made;
  for (int i = 0; i < 25; ++i) {
    const std::string p = fistlane::newJournalPath(files, error);
    ASSERT_FALSE(p.empty()) << error;
    std::ofstream(p) << i;
    made.push_back(p);
  }
  std::ofstream(d.path / "journals" / "notes.txt") << "mine";
  fistlane::pruneJournals(files, fistlane::kJournalsKept);
  for (std::size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(std::filesystem::exists(made[i]), i >= made.size() - fistlane::kJournalsKept) << made[i];
  EXPECT_TRUE(std::filesystem::exists(d.path / "journals" / "notes.txt"));
}

}  // namespace
