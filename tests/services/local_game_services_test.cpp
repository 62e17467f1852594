// The local game-services profile: sign-in, reports, the stored file and its damage, the board screen.
#include "services/local/local_game_services.h"

#include <gtest/gtest.h>

#include <fstream>

#include "config.h"
#include "fixture.h"
#include "platform/intruders.h"

namespace {

using fistlane::GameProfile;
using fistlane::LocalGameServices;

// Drives LocalGameServices through sign-in, reports, restarts, damaged files and the leaderboard
// screen, and checks the result in three places: the callbacks' answers, the profile in memory and
// the file on disk. A typical test calls startGames(), signs in, sends reports, then runs
// frames(), because answers are delivered during an update and not inside the reporting call. The
// fixture's `clock` supplies the dates of score entries, and `done` gathers the answers in order
// for the whole test, across restarts too. Calling startGames() again in one test stands for a new
// run on the same data directory, so files left there, damaged ones included, are met by the next
// start.
std::string readText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GamesTest : public svtest::ServicesTest {
 protected:
  int64_t clock = 1735732800;  // 2025-01-01T12:00:00Z
  std::vector<std::string> done;

  LocalGameServices& games() { return *local.games; }
  void startGames(bool signedOut = false) {
    fistlane::LocalServiceOptions o;
    o.signedOut = signedOut;
    // The lambda reads the fixture's member at each call, so a test can move `clock` forward while
    // the services run and the next report gets the new date. A copied value would give every
    // entry the same date.
    o.clock = [this] { return clock; };
    start(o);
  }
  // Builds a callback that records its label with the outcome, such as "first:ok" or "score:no". A
  // call made while inUpdate is false adds ":outside", so comparing `done` with plain labels also
  // proves that the answer came during an update. The label is captured by value because the
  // callback runs after the caller's string is gone.
  fl::GameServices::Done note(const std::string& what) {
    return [this, what](bool ok) { done.push_back(what + (ok ? ":ok" : ":no") + (inUpdate ? "" : ":outside")); };
  }
  std::filesystem::path file() const { return dataDir() / LocalGameServices::kFileName; }
  // Returns the scores in stored order, so comparing the vector checks the sorting as well as the
  // content. A board that has no entry in the profile gives an empty vector instead of failing.
  std::vector<int64_t> board() {
    std::vector<int64_t> out;
    auto it = games().profile().boards.find(config::leaderboard_ratings);
    if (it != games().profile().boards.end())
      for (const auto& e : it->second) out.push_back(e.score);
    return out;
  }
};

TEST_F(GamesTest, SignsInAtOnceAndAnswersOnTheNextUpdate) {
  startGames();
  EXPECT_FALSE(games().isSignedIn());
  games().signIn(note("signIn"));
  EXPECT_TRUE(games().isSignedIn());
  games().reportProgress(config::achievement_first_date, 100.0, note("first"));
  // Signing in has already taken effect, but both answers must wait for the next frame, and they
  // then arrive in the order of the calls.
  EXPECT_TRUE(done.empty());
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"signIn:ok", "first:ok"}));
  EXPECT_EQ(games().profile().achievements.at(config::achievement_first_date), 100.0);
  games().signIn(nullptr);  // no callback is fine
  frames(1);
}

TEST_F(GamesTest, TheProfileSurvivesARestartInItsFile) {
  startGames();
  games().signIn(nullptr);
  games().reportProgress(config::achievement_one_hundred, 40.0, note("a"));
  games().reportScore(120, config::leaderboard_ratings, note("s1"));
  // One day in seconds, so the second score must be dated 2025-01-02 and the first 2025-01-01.
  clock += 86400;
  games().reportScore(75, config::leaderboard_ratings, note("s2"));
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"a:ok", "s1:ok", "s2:ok"}));
  ASSERT_TRUE(std::filesystem::exists(file()));

  // Parses the file's own text into a separate profile, so the check does not depend on what the
  // running services hold in memory.
  GameProfile p;
  std::string error;
  ASSERT_TRUE(LocalGameServices::fromJson(readText(file()), p, error)) << error;
  EXPECT_EQ(p.achievements.at(config::achievement_one_hundred), 40.0);

  startGames();  // a new run of the program on the same data directory
  const auto& entries = games().profile().boards.at(config::leaderboard_ratings);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].score, 120);
  EXPECT_EQ(entries[0].date, "2025-01-01T12:00:00Z");
  EXPECT_EQ(entries[1].score, 75);
  EXPECT_EQ(entries[1].date, "2025-01-02T12:00:00Z");
  EXPECT_EQ(games().profile().achievements.at(config::achievement_one_hundred), 40.0);
}

TEST_F(GamesTest, ReportsAreCheckedAndProgressNeverGoesBack) {
  startGames();
  games().signIn(nullptr);
  games().reportProgress(config::achievement_one_hundred, 100.0, note("full"));
  // A lower value is answered with ok but changes nothing: 100 stays 100 after a report of 30. A
  // value above the range is accepted and stored as 100, so 250 becomes 100. NaN and unknown ids
  // are answered with no, and the unknown achievement id gets no entry in the profile.
  games().reportProgress(config::achievement_one_hundred, 30.0, note("less"));
  games().reportProgress(config::achievement_first_date, 250.0, note("over"));
  games().reportProgress(config::achievement_first_date, std::nan(""), note("nan"));
  games().reportProgress("CgkIunknownAAAAAAA", 100.0, note("unknown"));
  games().reportScore(5, "CgkIunknownAAAAAAA", note("board"));
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"full:ok", "less:ok", "over:ok", "nan:no", "unknown:no", "board:no"}));
  EXPECT_EQ(games().profile().achievements.at(config::achievement_one_hundred), 100.0);
  EXPECT_EQ(games().profile().achievements.at(config::achievement_first_date), 100.0);
  EXPECT_EQ(games().profile().achievements.count("CgkIunknownAAAAAAA"), 0u);

  // The game repeats the one-hundred report on every hit: a report that changes nothing writes nothing.
  std::filesystem::remove(file());
  // With the file deleted beforehand, any save would create it again, so its absence after the
  // frame shows that the repeated 100 was not written.
  games().reportProgress(config::achievement_one_hundred, 100.0, nullptr);
  frames(1);
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(GamesTest, TheBoardKeepsEveryReportBestFirst) {
  startGames();
  games().signIn(nullptr);
  const int64_t scores[] = {5, 30, 10, 30, 0, 7, 12, 3, 8, 9, 11, 1, 30};
  for (int64_t s : scores) {
    // Gives every report its own second, so that the three scores of 30 have different dates and
    // their order can be checked.
    ++clock;
    games().reportScore(s, config::leaderboard_ratings, nullptr);
  }
  frames(1);
  EXPECT_EQ(board(), (std::vector<int64_t>{30, 30, 30, 12, 11, 10, 9, 8, 7, 5, 3, 1, 0}));
  // Equal scores: the older one first.
  const auto& e = games().profile().boards.at(config::leaderboard_ratings);
  // The dates are fixed-width text running from year to second, so comparing the strings compares
  // the times.
  EXPECT_LT(e[0].date, e[1].date);
  EXPECT_LT(e[1].date, e[2].date);
  games().reportScore(4, config::leaderboard_ratings, note("low"));  // below the tenth: kept in its place
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"low:ok"}));
  EXPECT_EQ(board(), (std::vector<int64_t>{30, 30, 30, 12, 11, 10, 9, 8, 7, 5, 4, 3, 1, 0}));

  // The order holds whatever order a hand-edited file has.
  GameProfile p;
  std::string error;
  ASSERT_TRUE(LocalGameServices::fromJson(
      R"({"version":1,"leaderboards":{"b":[{"score":1,"date":"x"},{"score":9,"date":"y"},{"score":4,"date":"z"}]}})",
      p, error))
      << error;
  ASSERT_EQ(p.boards.at("b").size(), 3u);
  EXPECT_EQ(p.boards.at("b")[0].score, 9);
  EXPECT_EQ(p.boards.at("b")[2].score, 1);
}

// Years of play: the kept reports stop at their bound, the lowest going first, so the file can always
// be read back at the next start (a file past the reader's limit would cost the whole profile).
TEST_F(GamesTest, ALifetimeOfReportsStaysReadable) {
  {
    std::string text = R"({"version":1,"achievements":{},"leaderboards":{")" + std::string(config::leaderboard_ratings) + R"(":[)";
    // Entry i scores 100000 - i, which makes the scores distinct and already best first. The file
    // starts exactly full, with 100000 - (kMaxReports - 1) as its lowest score, so the next
    // reports test the bound itself.
    for (std::size_t i = 0; i < LocalGameServices::kMaxReports; ++i)
      text += (i ? "," : "") + std::string(R"({"score":)") + std::to_string(100000 - int64_t(i)) + R"(,"date":"2025-01-01"})";
    text += "]}}";
    std::filesystem::create_directories(dataDir());
    std::ofstream(file()) << text;
  }
  startGames();
  games().signIn(nullptr);
  ASSERT_EQ(board().size(), LocalGameServices::kMaxReports);
  games().reportScore(1, config::leaderboard_ratings, nullptr);           // below every kept one
  games().reportScore(200000, config::leaderboard_ratings, note("best"));  // a new best
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"best:ok"}));
  auto kept = board();
  ASSERT_EQ(kept.size(), LocalGameServices::kMaxReports);
  EXPECT_EQ(kept.front(), 200000);
  // The lowest score at the start was 100000 - kMaxReports + 1, and the new best pushes it out, so
  // the last one kept is one higher. With a bound of 3, the scores 100000, 99999, 99998 would
  // become 200000, 100000, 99999, and 100000 - 3 + 2 is 99999.
  EXPECT_EQ(kept.back(), 100000 - int64_t(LocalGameServices::kMaxReports) + 2);
  EXPECT_LT(std::filesystem::file_size(file()), LocalGameServices::kMaxFileBytes);
  // And it comes back whole after a restart.
  local = {};
  startGames();
  EXPECT_EQ(board(), kept);
}

TEST_F(GamesTest, ASignedOutPlayerReportsNothing) {
  startGames(/*signedOut=*/true);
  games().signIn(note("signIn"));
  EXPECT_FALSE(games().isSignedIn());
  // Reports from a signed-out player still get an answer on the next frame, but it is a refusal:
  // neither the profile nor the disk changes, and not even an empty file is created.
  games().reportProgress(config::achievement_first_date, 100.0, note("first"));
  games().reportScore(42, config::leaderboard_ratings, note("score"));
  frames(1);
  EXPECT_EQ(done, (std::vector<std::string>{"signIn:no", "first:no", "score:no"}));
  EXPECT_FALSE(games().isSignedIn());
  EXPECT_TRUE(games().profile().achievements.empty());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(GamesTest, ADamagedFileIsKeptAsideAndTheProfileStartsEmpty) {
  // Each text fails at a different point: JSON syntax, the type of the root, the version, or the
  // type or presence of a field. The binary case passes its length because its first byte is zero,
  // and a string built from a plain C pointer would end there and be empty.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"cut JSON", R"({"version":1,"achievements":{"a":)"},
      {"not an object", "[1,2,3]"},
      {"no version", R"({"achievements":{}})"},
      {"unknown version", R"({"version":7})"},
      {"progress not a number", R"({"version":1,"achievements":{"CgkIfl0a1b2cEAIQAQ":"full"}})"},
      {"entry without a date", R"({"version":1,"leaderboards":{"CgkIfl0a1b2cEAIQAw":[{"score":3}]}})"},
      {"binary", std::string("\x00\xff\xfe garbage \x01", 14)},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    // Clears the copy kept aside by the previous case. Otherwise ".bad" would be taken and this
    // case's file would go to another name.
    std::filesystem::remove_all(dataDir());
    std::filesystem::create_directories(dataDir());
    { std::ofstream(file(), std::ios::binary) << text; }
    startGames();
    EXPECT_TRUE(logHas("is damaged"));
    EXPECT_TRUE(games().profile().achievements.empty());
    EXPECT_TRUE(games().profile().boards.empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
    auto bad = file();
    bad += ".bad";
    EXPECT_EQ(readText(bad), text);  // every byte kept

    // Play goes on and is saved afresh.
    games().signIn(nullptr);
    games().reportScore(9, config::leaderboard_ratings, note("after"));
    frames(1);
    EXPECT_EQ(done.back(), "after:ok");
    EXPECT_TRUE(std::filesystem::exists(file()));
  }

  // A second damaged file does not replace the first one kept aside.
  { std::ofstream(file(), std::ios::binary) << "second damage"; }
  // The last case of the loop left its ".bad" in place, so this damage has to go to the next name,
  // ".bad2".
  startGames();
  auto bad2 = file();
  bad2 += ".bad2";
  EXPECT_EQ(readText(bad2), "second damage");
}

TEST_F(GamesTest, AnythingButAFileInTheProfilesPlaceIsRefusedAndMovedAsideWhole) {
  for (const auto& c : fltest::kIntruders) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dataDir());
    std::filesystem::create_directories(dataDir());
    fltest::plant(c.kind, file());
    // Opening some kinds of file can block, for example a pipe that has no writer. The time bound
    // turns such a wait into a failure of this case.
    ASSERT_TRUE(fltest::finishesWithin(std::chrono::seconds(20), [&] { startGames(); })) << "waited on it";
    EXPECT_TRUE(logHas(c.reason));
    EXPECT_TRUE(games().profile().boards.empty());
    auto bad = file();
    bad += ".bad";
    // Comparing the type under the new name shows that the planted thing itself was moved, not
    // read and rewritten as an ordinary file.
    EXPECT_EQ(fltest::typeAt(bad), fltest::plantedType(c.kind));
    games().signIn(nullptr);
    games().reportScore(9, config::leaderboard_ratings, note(c.name));
    frames(1);
    EXPECT_EQ(done.back(), std::string(c.name) + ":ok") << "play is saved afresh";
    EXPECT_EQ(fltest::typeAt(file()), std::filesystem::file_type::regular);
  }
}

TEST_F(GamesTest, ADamagedFileThatCannotBeMovedAsideIsNeverWrittenOver) {
  std::filesystem::create_directories(dataDir());
  { std::ofstream(file(), std::ios::binary) << "{damaged"; }
  for (int i = 1; i < 100; ++i) {  // every name for it is taken
    auto p = file();
    // The first name has no number, so the loop fills ".bad", ".bad2" and so on up to ".bad99",
    // which leaves no name to move the damaged file to.
    p += i == 1 ? std::string(".bad") : ".bad" + std::to_string(i);
    std::ofstream(p) << "old";
  }
  startGames();
  EXPECT_TRUE(logHas("cannot be moved aside"));
  games().signIn(nullptr);
  games().reportScore(9, config::leaderboard_ratings, note("score"));
  frames(1);
  // The answer is no because the score could not be saved: writing it would destroy the damaged
  // bytes, which exist nowhere else. The score is still added to the profile in memory.
  EXPECT_EQ(done, (std::vector<std::string>{"score:no"}));
  EXPECT_EQ(readText(file()), "{damaged");
  EXPECT_EQ(board(), (std::vector<int64_t>{9}));  // this run still shows it
}

// One game reported at its game over and again at the game over after a continue, and a later
// equal score: the player is listed once, with the best score and the day it was first reached.
TEST_F(GamesTest, TheLeaderboardScreenListsEachPlayersBestOnceWithItsDateAndCloses) {
  startGames();
  games().signIn(nullptr);
  games().reportScore(15, config::leaderboard_ratings, nullptr);
  // The four reports are 15 on January 1, 40 twice on January 3 and 40 again on January 4. The one
  // row shown must therefore have 40 with 2025-01-03, the earliest day of the best score.
  clock += 2 * 86400;
  games().reportScore(40, config::leaderboard_ratings, nullptr);
  games().reportScore(40, config::leaderboard_ratings, nullptr);
  clock += 86400;
  games().reportScore(40, config::leaderboard_ratings, nullptr);
  games().showLeaderboard();
  frames(2);
  fl::Object* screen = games().leaderboardScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_GE(screen->get<fl::Canvas>()->sortOrder, 100);
  const auto texts = svtest::textsUnder(*screen);
  EXPECT_EQ(texts, (std::vector<std::string>{"Leaderboard", "1", "You", "40", "2025-01-03"}));
  EXPECT_EQ(board(), (std::vector<int64_t>{40, 40, 40, 15})) << "every report stays in the file";

  games().showLeaderboard();  // already up: still one screen
  frames(1);
  int screens = 0;
  // The comparison adds 1 for each object with that name, so a second screen stacked over the
  // first would make the count 2.
  engine->scene().forEach([&](const fl::Object& o) { screens += o.name() == "Leaderboard"; });
  EXPECT_EQ(screens, 1);

  // Closing must both clear the pointer the services hand out and remove the object from the
  // scene.
  tap(games().closeControl());
  EXPECT_EQ(games().leaderboardScreen(), nullptr);
  EXPECT_EQ(engine->scene().find("Leaderboard"), nullptr);
}

TEST_F(GamesTest, TheScreenShowsTheSharedBoardOrSaysItShowsOnlyLocalScores) {
  using Rows = std::optional<std::vector<LocalGameServices::SharedRow>>;
  struct Case {
    std::string what;
    // An empty function means that no shared board is set up, while a function returning an empty
    // optional means that it was asked and gave nothing. Both fall back to the local row, but only
    // the second must show the notice.
    std::function<Rows()> shared;
    std::vector<std::string> expected;  // in this order among the screen's texts
    bool localOnly;
  };
  const std::vector<Case> cases = {
      {"no server configured", {}, {"1", "You", "15", "2025-01-01"}, false},
      {"a server that does not answer", [] { return Rows(); }, {"1", "You", "15", "2025-01-01"}, true},
      {"the shared board", [] { return Rows({{7, "Ann", 900}, {8, "Bob (you)", 15}}); },
       {"7", "Ann", "900", "", "8", "Bob (you)", "15"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The data directory is not cleared between cases, so scores of 15 pile up in the file. The
    // local row stays the same, because a player is listed once and `clock` does not move.
    startGames();
    games().sharedBoard = c.shared;
    games().signIn(nullptr);
    games().reportScore(15, config::leaderboard_ratings, nullptr);
    games().showLeaderboard();
    frames(2);
    ASSERT_NE(games().leaderboardScreen(), nullptr);
    const auto texts = svtest::textsUnder(*games().leaderboardScreen());
    // Looks for the expected texts as one unbroken run, so titles and notices around the rows do
    // not matter. Shared rows carry no date, hence the empty text between "900" and "8".
    EXPECT_NE(std::search(texts.begin(), texts.end(), c.expected.begin(), c.expected.end()), texts.end())
        << ::testing::PrintToString(texts);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Local scores only"), c.localOnly ? 1 : 0);
    tap(games().closeControl());
  }
}

}  // namespace
