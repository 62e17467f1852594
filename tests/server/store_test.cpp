// The store on real databases: SQLite always, PostgreSQL when FISTLANE_TEST_PG_URI names one (the
// scripts/test stage 60-server-postgres starts a server for it). Each case starts from an empty schema.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <pqxx/pqxx>

#include "fixture.h"
#include "server/store.h"

namespace {

using namespace fistlane::server;

constexpr int64_t kMonday = 1798416000;  // 2026-12-28 00:00:00 UTC, a Monday

struct Backend {
  std::string name;
  // Opens the store on an empty database (the same database again when `fresh` is false).
  std::function<std::unique_ptr<Store>(bool fresh)> open;
};

class StoreTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgresql") {
      const char* uri = std::getenv("FISTLANE_TEST_PG_URI");
      if (!uri || !*uri) GTEST_SKIP() << "FISTLANE_TEST_PG_URI is not set (the PostgreSQL stage sets it)";
      uri_ = uri;
    }
    store = open(true);
  }
  // An empty database given the SQL text of an older schema and its rows, as the store finds it.
  void writeOld(const std::string& sql) {
    if (GetParam() == "sqlite") {
      const std::string path = (dir_.path / "t.db").string();
      std::filesystem::remove(path);
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
      sqlite3_close(db);
    } else {
      pqxx::connection c(uri_);
      pqxx::nontransaction w(c);
      w.exec("DROP SCHEMA public CASCADE");
      w.exec("CREATE SCHEMA public");
      w.exec(sql);
    }
  }
  // The names of the indexes on `table` and what each holds, in the database's own words.
  std::map<std::string, std::string> indexes(const std::string& table) {
    std::map<std::string, std::string> out;
    if (GetParam() == "sqlite") {
      sqlite3* db = nullptr;
      EXPECT_EQ(sqlite3_open((dir_.path / "t.db").string().c_str(), &db), SQLITE_OK);
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT name, COALESCE(sql, '') FROM sqlite_master WHERE type = 'index' AND tbl_name = ?",
                         -1, &st, nullptr);
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(st) == SQLITE_ROW)
        out[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      sqlite3_finalize(st);
      sqlite3_close(db);
    } else {
      pqxx::connection c(uri_);
      pqxx::nontransaction w(c);
      for (const auto& r : w.exec_params("SELECT indexname, indexdef FROM pg_indexes WHERE tablename = $1", table))
        out[r[0].as<std::string>()] = r[1].as<std::string>();
    }
    return out;
  }
  std::unique_ptr<Store> open(bool fresh) {
    if (GetParam() == "sqlite") {
      if (fresh) std::filesystem::remove(dir_.path / "t.db");
      return openSqliteStore((dir_.path / "t.db").string());
    }
    if (fresh) {
      pqxx::connection c(uri_);
      pqxx::nontransaction w(c);
      w.exec("DROP SCHEMA public CASCADE");
      w.exec("CREATE SCHEMA public");
    }
    return openPostgresStore(uri_);
  }
  void player(const std::string& id, const std::string& name = "") {
    store->createPlayer(id, "hash-of-" + id, 100);
    if (!name.empty()) store->setName(id, name);
  }

  servertest::TempDir dir_{"store"};
  std::string uri_;
  std::unique_ptr<Store> store;
};

TEST_P(StoreTest, MigrationsRunOnceAndKeepTheData) {
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
  player("p1", "First");
  store.reset();
  store = open(false);
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
  ASSERT_TRUE(store->player("p1"));
  EXPECT_EQ(store->player("p1")->name, "First");
}

TEST_P(StoreTest, PlayersByTokenHashAndId) {
  player("p1");
  EXPECT_EQ(store->playerByTokenHash("hash-of-p1")->id, "p1");
  EXPECT_FALSE(store->playerByTokenHash("hash-of-p2"));
  EXPECT_FALSE(store->player("p2"));
  EXPECT_THROW(store->createPlayer("p2", "hash-of-p1", 1), StoreError);  // a token hash is one player's
  EXPECT_THROW(store->createPlayer("p1", "other", 1), StoreError);
}

TEST_P(StoreTest, TextFromOutsideIsOnlyEverData) {
  const std::vector<std::string> hostile = {
      "x'); DROP TABLE players; --", "' OR '1'='1", "$1", "\"; DELETE FROM games; --", "<script>alert(1)</script>",
      "Robert\\'); --"};
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    SCOPED_TRACE(hostile[i]);
    const std::string id = "p" + std::to_string(i);
    store->createPlayer(id, hostile[i], 1);
    store->setName(id, hostile[i]);
    EXPECT_EQ(store->playerByTokenHash(hostile[i])->name, hostile[i]);
    EXPECT_FALSE(store->player(hostile[i]));
  }
  EXPECT_TRUE(store->player("p0"));  // the table is still there
}

TEST_P(StoreTest, AGameIsStoredOnceAndRaisesOnlyTheBests) {
  player("p1");
  EXPECT_TRUE(store->addGame({"g1", "p1", 50, 100, kMonday + 10}));
  EXPECT_FALSE(store->addGame({"g1", "p1", 999, 100, kMonday + 10}));  // same hash: nothing changes
  EXPECT_EQ(store->game("g1")->score, 50);
  EXPECT_TRUE(store->addGame({"g2", "p1", 20, 100, kMonday + 20}));
  auto top = store->top(Period::AllTime, 0, 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].score, 50);
  EXPECT_EQ(top[0].at, kMonday + 10);
  EXPECT_TRUE(store->addGame({"g3", "p1", 70, 100, kMonday + 30}));
  EXPECT_EQ(store->top(Period::AllTime, 0, 10)[0].score, 70);
  EXPECT_FALSE(store->game("nope"));
}

// The boards keep the name beside each best: a name set after the games shows on every board, in
// the place and among the neighbours, and a later best keeps it.
TEST_P(StoreTest, ANameSetAfterTheGamesReachesEveryBoard) {
  player("p1", "Old");
  player("p2", "Other");
  store->addGame({"g1", "p1", 40, 1, kMonday + 5});
  store->addGame({"g2", "p2", 90, 1, kMonday + 6});
  store->setName("p1", "New");
  for (Period p : {Period::AllTime, Period::Week, Period::Day}) {
    const int64_t start = periodStart(p, kMonday + 5);
    EXPECT_EQ(store->top(p, start, 10).at(1).name, "New") << periodName(p);
    const auto me = store->placeOf(p, start, "p1");
    ASSERT_TRUE(me);
    EXPECT_EQ(me->name, "New");
    const auto near = store->around(p, start, "p2", 1).entries;
    ASSERT_EQ(near.size(), 2u);
    EXPECT_EQ(near[1].name, "New");
    EXPECT_EQ(store->around(p, start, "p1", 0).me->name, "New");
  }
  store->addGame({"g3", "p1", 95, 1, kMonday + 7});
  EXPECT_EQ(store->top(Period::AllTime, 0, 1).at(0).name, "New");
  EXPECT_EQ(store->player("p1")->name, "New");
}

TEST_P(StoreTest, BoardOrderTiesAndPlaces) {
  // score, time: p3 and p4 tie on score, the earlier one ranks first; p5 and p6 tie on both, by id.
  const std::vector<std::tuple<std::string, int64_t, int64_t>> games = {
      {"p1", 10, 5}, {"p2", 90, 5}, {"p4", 50, 7}, {"p3", 50, 6}, {"p6", 30, 8}, {"p5", 30, 8}};
  for (const auto& [id, score, at] : games) {
    player(id, "name " + id);
    store->addGame({"g" + id, id, score, 1, kMonday + at});
  }
  const std::vector<std::string> order = {"p2", "p3", "p4", "p5", "p6", "p1"};
  const auto top = store->top(Period::AllTime, 0, 10);
  ASSERT_EQ(top.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(top[i].playerId, order[i]);
    EXPECT_EQ(top[i].rank, static_cast<int64_t>(i + 1));
    EXPECT_EQ(top[i].name, "name " + order[i]);
    EXPECT_EQ(store->placeOf(Period::AllTime, 0, order[i])->rank, static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(store->top(Period::AllTime, 0, 2).size(), 2u);
  // Around a place: the neighbours on both sides, fewer at the ends of the board.
  struct Around {
    std::string id;
    int radius;
    std::vector<std::string> ids;
    int64_t firstRank;
  };
  const std::vector<Around> cases = {
      {"p4", 1, {"p3", "p4", "p5"}, 2},
      {"p5", 2, {"p3", "p4", "p5", "p6", "p1"}, 2},  // the tie on score and time, split by id
      {"p2", 2, {"p2", "p3", "p4"}, 1},
      {"p1", 3, {"p4", "p5", "p6", "p1"}, 3},
      {"p6", 0, {"p6"}, 5},
  };
  for (const Around& a : cases) {
    SCOPED_TRACE(a.id + " " + std::to_string(a.radius));
    const auto near = store->around(Period::AllTime, 0, a.id, a.radius);
    ASSERT_TRUE(near.me);
    EXPECT_EQ(near.me->rank, store->placeOf(Period::AllTime, 0, a.id)->rank);
    EXPECT_EQ(near.me->playerId, a.id);
    const auto& got = near.entries;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ids.push_back(got[i].playerId);
      EXPECT_EQ(got[i].rank, a.firstRank + static_cast<int64_t>(i));
    }
    EXPECT_EQ(ids, a.ids);
  }
  EXPECT_FALSE(store->placeOf(Period::AllTime, 0, "nobody"));
  const auto nobody = store->around(Period::AllTime, 0, "nobody", 5);
  EXPECT_FALSE(nobody.me);
  EXPECT_TRUE(nobody.entries.empty());
}

TEST_P(StoreTest, TheWeekAndTheDayHoldOnlyTheirGames) {
  player("old");
  player("new");
  store->addGame({"g-old", "old", 500, 1, kMonday - 1});  // Sunday night: last week
  store->addGame({"g-new", "new", 5, 1, kMonday + 86400 + 1});  // Tuesday
  const int64_t tuesday = kMonday + 86400 + 100;
  auto ids = [](const std::vector<BoardEntry>& b) {
    std::vector<std::string> v;
    for (const auto& e : b) v.push_back(e.playerId);
    return v;
  };
  EXPECT_EQ(ids(store->top(Period::AllTime, 0, 10)), (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(ids(store->top(Period::Week, periodStart(Period::Week, tuesday), 10)), std::vector<std::string>{"new"});
  EXPECT_EQ(ids(store->top(Period::Day, periodStart(Period::Day, tuesday), 10)), std::vector<std::string>{"new"});
  EXPECT_TRUE(store->top(Period::Day, periodStart(Period::Day, kMonday + 5), 10).empty());
}

TEST_P(StoreTest, AchievementsAreGrantedOnce) {
  player("p1");
  store->addGame({"g1", "p1", 120, 1, 10});
  EXPECT_TRUE(store->grant("p1", "a", "g1", 10));
  EXPECT_FALSE(store->grant("p1", "a", "g1", 11));
  EXPECT_TRUE(store->grant("p1", "b", "g1", 12));
  const auto list = store->achievements("p1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[0].at, 10);
  EXPECT_EQ(list[1].gameHash, "g1");
  EXPECT_TRUE(store->achievements("p2").empty());
}
// Each player's best as the board should hold it, and its places checked one by one against the
// order of the whole board (score down, then the earlier game, then the smaller id).
struct Bests {
  std::map<std::string, std::pair<int64_t, int64_t>> best;  // id -> score, time
  std::mutex mutex;
  void add(const std::string& id, int64_t score, int64_t at) {
    std::lock_guard lock(mutex);
    auto [it, fresh] = best.try_emplace(id, score, at);
    if (!fresh && score > it->second.first) it->second = {score, at};
  }
  void expectPlaces(Store& store) {
    std::vector<std::tuple<int64_t, int64_t, std::string>> order;
    for (const auto& [id, b] : best) order.emplace_back(-b.first, b.second, id);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::string& id = std::get<2>(order[i]);
      const auto me = store.placeOf(Period::AllTime, 0, id);
      ASSERT_TRUE(me) << id;
      EXPECT_EQ(me->rank, static_cast<int64_t>(i + 1)) << id << " score " << -std::get<0>(order[i]);
      EXPECT_EQ(me->score, -std::get<0>(order[i])) << id;
      // The place with its neighbours, read at once, agrees: the same rank, and the players just
      // above and below in the whole board's order (fewer at its ends).
      const auto near = store.around(Period::AllTime, 0, id, 2);
      ASSERT_TRUE(near.me) << id;
      EXPECT_EQ(near.me->rank, me->rank) << id;
      std::vector<std::string> want, got;
      for (std::size_t j = i < 2 ? 0 : i - 2; j < std::min(order.size(), i + 3); ++j) want.push_back(std::get<2>(order[j]));
      for (const BoardEntry& e : near.entries) {
        got.push_back(e.playerId);
        EXPECT_EQ(e.rank, static_cast<int64_t>(i + 1) - static_cast<int64_t>(std::min<std::size_t>(i, 2)) +
                              static_cast<int64_t>(got.size() - 1)) << id;
      }
      EXPECT_EQ(got, want) << id;
    }
  }
};

// Scores on both sides of every range the counts keep (64, 4096, 262144 wide), ties, and bests that
// a later game raises, equals or stays below.
TEST_P(StoreTest, PlacesFollowTheWholeBoardAcrossScoreRanges) {
  const std::vector<int64_t> edges = {0, 1, 63, 64, 65, 4095, 4096, 4097, 262143, 262144, 262145, 300000, 5000000};
  Bests bests;
  uint32_t r = 12345;
  auto next = [&r] { return r = r * 1103515245u + 12345u, (r >> 8); };
  for (int i = 0; i < 120; ++i) {
    const std::string id = "p" + std::to_string(1000 + i);
    player(id);
    for (int g = 0; g < 1 + i % 3; ++g) {
      const int64_t score = next() % 2 ? edges[next() % edges.size()] : static_cast<int64_t>(next() % 400000);
      const int64_t at = kMonday + static_cast<int64_t>(next() % 5);  // many ties on time too
      store->addGame({"g" + id + "-" + std::to_string(g), id, score, 1, at});
      bests.add(id, score, at);
    }
  }
  bests.expectPlaces(*store);
}

// Several threads storing games of the same players at once: each game moves the counts once.
TEST_P(StoreTest, GamesStoredFromManyThreadsAtOnceKeepThePlacesRight) {
  constexpr int kPlayers = 6, kThreads = 6, kGames = 15;
  for (int i = 0; i < kPlayers; ++i) player("q" + std::to_string(i));
  Bests bests;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int g = 0; g < kGames; ++g) {
        const std::string id = "q" + std::to_string((t + g) % kPlayers);
        const int64_t score = (t * 7919 + g * 104729) % 70000;
        const int64_t at = kMonday + t * 100 + g;
        store->addGame({"t" + std::to_string(t) + "-" + std::to_string(g), id, score, 1, at});
        bests.add(id, score, at);
      }
    });
  for (auto& t : threads) t.join();
  // Games of one player stored at once land in either order: the best is the highest score, and
  // of equal ones the first stored; these scores are all different, so the order is known.
  bests.expectPlaces(*store);
}

// The database restarts under a running store (FISTLANE_TEST_PG_STOP and FISTLANE_TEST_PG_START:
// the commands that stop and start the stage's PostgreSQL). While it is down every call fails with a
// StoreError and nothing else; once it is back, the same store serves every thread again, reads and
// writes, without being opened again: each thread's connection and its prepared statements are made
// anew.
TEST_P(StoreTest, APostgresqlThatRestartsIsServedAgainWithoutReopening) {
  const char* stop = std::getenv("FISTLANE_TEST_PG_STOP");
  const char* start = std::getenv("FISTLANE_TEST_PG_START");
  if (GetParam() != "postgresql" || !stop || !start) GTEST_SKIP() << "needs the PostgreSQL stage's stop and start";
  player("p1", "Before");
  store->addGame({"g1", "p1", 40, 1, kMonday});
  // A second thread with a connection of its own, made before the restart.
  auto onAnotherThread = [&](auto f) {
    std::thread t([&] {
      try {
        f();
      } catch (const std::exception& e) {
        ADD_FAILURE() << "on the other thread: " << e.what();
      }
    });
    t.join();
  };
  onAnotherThread([&] { EXPECT_EQ(store->top(Period::AllTime, 0, 10).size(), 1u); });
  std::thread writer;  // and one whose first call after the restart is a write (a transaction)
  std::mutex gate;
  gate.lock();
  writer = std::thread([&] {
    store->grant("p1", "before", "g1", kMonday);
    std::lock_guard wait(gate);
    try {
      EXPECT_TRUE(store->addGame({"g3", "p1", 45, 1, kMonday + 2}));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the first write after the restart: " << e.what();
    }
  });
  EXPECT_EQ(std::system(stop), 0) << stop;
  EXPECT_THROW(store->player("p1"), StoreError);
  EXPECT_THROW(store->addGame({"g2", "p1", 50, 1, kMonday + 1}), StoreError);
  EXPECT_THROW(store->around(Period::AllTime, 0, "p1", 5), StoreError);
  EXPECT_EQ(std::system(start), 0) << start;
  gate.unlock();
  writer.join();
  ASSERT_TRUE(store->player("p1"));
  EXPECT_EQ(store->player("p1")->name, "Before");
  EXPECT_TRUE(store->addGame({"g2", "p1", 50, 1, kMonday + 1}));
  store->setName("p1", "After");
  const auto near = store->around(Period::AllTime, 0, "p1", 5);
  ASSERT_TRUE(near.me);
  EXPECT_EQ(near.me->score, 50);
  EXPECT_EQ(near.me->name, "After");
  onAnotherThread([&] {
    const auto top = store->top(Period::AllTime, 0, 10);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].score, 50);
  });
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
}

INSTANTIATE_TEST_SUITE_P(Databases, StoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST(StoreSqlite, ADatabaseOfANewerSchemaIsRefusedUntouched) {
  servertest::TempDir dir("store-newer");
  const std::string path = (dir.path / "t.db").string();
  openSqliteStore(path).reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "INSERT INTO schema_version (version) VALUES (99)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  try {
    openSqliteStore(path);
    FAIL() << "opened";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

TEST(StoreSqlite, ADatabaseFromBeforeTheCountsGetsThemFromItsBests) {
  servertest::TempDir dir("store-upgrade");
  const std::string path = (dir.path / "t.db").string();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const std::string v1 = "CREATE TABLE schema_version (version INTEGER NOT NULL);" + migrations()[0] +
                         ";INSERT INTO schema_version VALUES (1);"
                         "INSERT INTO players (id, token_hash, created_at) VALUES ('a', 'ha', 0), ('b', 'hb', 0), ('c', 'hc', 0);"
                         "INSERT INTO bests VALUES (0, 0, 'a', 70000, 5, 'ga'), (0, 0, 'b', 300000, 9, 'gb'),"
                         " (0, 0, 'c', 70000, 4, 'gc');";
  ASSERT_EQ(sqlite3_exec(db, v1.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  auto store = openSqliteStore(path);
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "b")->rank, 1);
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "c")->rank, 2);
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "a")->rank, 3);
  // And a new game after the upgrade moves them.
  store->addGame({"ga2", "a", 400000, 1, 20});
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "a")->rank, 1);
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "c")->rank, 3);
}

// A database of the version before the names moved into the bests keeps its rows, and its boards
// show the names the players had, and the names they set after the upgrade.
TEST_P(StoreTest, ADatabaseFromBeforeTheNamesInTheBestsKeepsItsRowsAndNames) {
  store.reset();
  // The rows first, then the counts as the second migration builds them from the rows.
  const std::string v2 = "CREATE TABLE schema_version (version INTEGER NOT NULL);" + migrations()[0] +
                         ";INSERT INTO players (id, token_hash, name, created_at) VALUES ('a', 'ha', 'Ann', 0),"
                         " ('b', 'hb', 'Bob', 0), ('c', 'hc', '', 0);"
                         "INSERT INTO bests VALUES (0, 0, 'a', 70000, 5, 'ga'), (0, 0, 'b', 300000, 9, 'gb'),"
                         " (0, 0, 'c', 70000, 4, 'gc'), (2, 86400, 'a', 12, 86400, 'gd');" +
                         migrations()[1] + ";INSERT INTO schema_version VALUES (1), (2);";
  writeOld(v2);
  store = open(false);
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
  auto names = [&](Period p, int64_t start) {
    std::vector<std::string> out;
    for (const BoardEntry& e : store->top(p, start, 10)) out.push_back(e.playerId + ":" + e.name);
    return out;
  };
  EXPECT_EQ(names(Period::AllTime, 0), (std::vector<std::string>{"b:Bob", "c:", "a:Ann"}));
  EXPECT_EQ(names(Period::Day, 86400), (std::vector<std::string>{"a:Ann"}));
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "c")->rank, 2);
  store->setName("c", "Cid");
  EXPECT_EQ(names(Period::AllTime, 0), (std::vector<std::string>{"b:Bob", "c:Cid", "a:Ann"}));
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "c")->name, "Cid");
}

// A database of the version before the covering indexes gets them, and its places and neighbours
// stay what they were: the counts and the bests are read from the new indexes afterwards.
TEST_P(StoreTest, ADatabaseFromBeforeTheCoveringIndexesKeepsItsPlaces) {
  store.reset();
  std::string v3 = "CREATE TABLE schema_version (version INTEGER NOT NULL);";
  for (int v = 0; v < 3; ++v) v3 += migrations()[v] + ";";
  v3 += "INSERT INTO schema_version VALUES (1), (2), (3);"
        "INSERT INTO players (id, token_hash, name, created_at) VALUES ('a', 'ha', 'Ann', 0), ('b', 'hb', 'Bob', 0),"
        " ('c', 'hc', 'Cid', 0), ('d', 'hd', 'Dee', 0);"
        "INSERT INTO bests (period, start, player_id, score, at, game_hash, name) VALUES"
        " (0, 0, 'a', 70000, 5, 'ga', 'Ann'), (0, 0, 'b', 300000, 9, 'gb', 'Bob'), (0, 0, 'c', 70000, 4, 'gc', 'Cid'),"
        " (0, 0, 'd', 12, 3, 'gd', 'Dee');" +
        migrations()[1].substr(migrations()[1].find("INSERT"));  // the counts, built from these rows
  writeOld(v3);
  store = open(false);
  EXPECT_EQ(store->schemaVersion(), static_cast<int>(migrations().size()));
  const auto counts = indexes("board_counts");
  const auto bests = indexes("bests");
  if (GetParam() == "sqlite") {
    EXPECT_TRUE(counts.count("board_counts_sums"));
  } else {
    ASSERT_TRUE(counts.count("board_counts_pkey"));
    EXPECT_NE(counts.at("board_counts_pkey").find("INCLUDE (n)"), std::string::npos) << counts.at("board_counts_pkey");
    ASSERT_TRUE(bests.count("bests_pkey"));
    EXPECT_NE(bests.at("bests_pkey").find("INCLUDE (score, at, name)"), std::string::npos) << bests.at("bests_pkey");
    EXPECT_EQ(counts.size(), 1u);  // no index more than before
    EXPECT_EQ(bests.size(), 2u);
  }
  auto order = [&] {
    std::vector<std::string> out;
    const auto near = store->around(Period::AllTime, 0, "a", 5);
    for (const BoardEntry& e : near.entries) out.push_back(std::to_string(e.rank) + ":" + e.playerId + ":" + e.name);
    return out;
  };
  EXPECT_EQ(order(), (std::vector<std::string>{"1:b:Bob", "2:c:Cid", "3:a:Ann", "4:d:Dee"}));
  // A game after the upgrade moves the counts in the new keys, and the name with the best.
  EXPECT_TRUE(store->addGame({"gd2", "d", 400000, 1, 20}));
  EXPECT_TRUE(store->addGame({"ga2", "a", 70000, 1, 21}));  // not better: nothing moves
  store->setName("a", "Anna");
  EXPECT_EQ(order(), (std::vector<std::string>{"1:d:Dee", "2:b:Bob", "3:c:Cid", "4:a:Anna"}));
  EXPECT_EQ(store->placeOf(Period::AllTime, 0, "c")->rank, 3);
}

TEST(StoreSqlite, TheFileIsInWalMode) {
  servertest::TempDir dir("store-wal");
  const std::string path = (dir.path / "t.db").string();
  auto store = openSqliteStore(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string mode;
  sqlite3_exec(db, "PRAGMA journal_mode", [](void* out, int, char** v, char**) {
    *static_cast<std::string*>(out) = v[0];
    return 0;
  }, &mode, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(mode, "wal");
}

TEST(StorePostgres, AUriWithoutAConnectTimeoutGetsTheDefaultOne) {
  ::unsetenv("PGCONNECT_TIMEOUT");
  const std::string five = "connect_timeout=" + std::to_string(kConnectTimeoutSeconds);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"postgresql://u@db/x", "postgresql://u@db/x?" + five},
      {"postgresql://u@/x?host=/run/pg", "postgresql://u@/x?host=/run/pg&" + five},
      {"postgresql://u@db/x?connect_timeout=30", "postgresql://u@db/x?connect_timeout=30"},
      {"postgresql://u@db/x?sslmode=require&connect_timeout=2", "postgresql://u@db/x?sslmode=require&connect_timeout=2"},
      // A name that only ends in it is another parameter.
      {"postgresql://u@db/x?my_connect_timeout=9", "postgresql://u@db/x?my_connect_timeout=9&" + five},
  };
  for (const auto& [given, used] : cases) EXPECT_EQ(withConnectTimeout(given), used) << given;
  ::setenv("PGCONNECT_TIMEOUT", "12", 1);
  EXPECT_EQ(withConnectTimeout("postgresql://u@db/x"), "postgresql://u@db/x");
  ::unsetenv("PGCONNECT_TIMEOUT");
}

// A host that takes the TCP connection and never answers (a socket that listens and never accepts):
// without a timeout the connect waits for ever; with the default one the store fails with its error.
TEST(StorePostgres, AHostThatNeverAnswersFailsWithinTheConnectTimeout) {
  ::unsetenv("PGCONNECT_TIMEOUT");
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string uri = "postgresql://nobody@127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/none";
  // On a thread of its own, so that a connect that hangs fails this case instead of the whole run.
  auto outcome = std::make_shared<std::promise<std::string>>();
  std::thread([uri, outcome] {
    try {
      openPostgresStore(uri);
      outcome->set_value("opened");
    } catch (const StoreError& e) {
      outcome->set_value(e.what());
    } catch (const std::exception& e) {
      outcome->set_value(std::string("not a StoreError: ") + e.what());
    }
  }).detach();
  auto answer = outcome->get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(kConnectTimeoutSeconds * 6)), std::future_status::ready)
      << "still connecting after " << kConnectTimeoutSeconds * 6 << " s";
  const std::string what = answer.get();
  EXPECT_NE(what.find("cannot connect to PostgreSQL"), std::string::npos) << what;
  EXPECT_NE(what.find("timeout"), std::string::npos) << what;
  ::close(fd);
}

TEST(Periods, StartsOfDaysAndWeeks) {
  struct Case {
    int64_t t;
    Period p;
    int64_t start;
  };
  const std::vector<Case> cases = {
      {kMonday, Period::Week, kMonday},                       // Monday 00:00 opens its week
      {kMonday - 1, Period::Week, kMonday - 7 * 86400},       // Sunday 23:59:59 is the week before
      {kMonday + 6 * 86400 + 86399, Period::Week, kMonday},   // the next Sunday's last second
      {kMonday + 3 * 86400 + 5, Period::Day, kMonday + 3 * 86400},
      {kMonday + 5, Period::AllTime, 0},
      {0, Period::Week, -3 * 86400},                          // 1970-01-01 was a Thursday
  };
  for (const Case& c : cases) EXPECT_EQ(periodStart(c.p, c.t), c.start) << c.t << " " << periodName(c.p);
  EXPECT_EQ(parsePeriod("week"), Period::Week);
  EXPECT_EQ(parsePeriod("today"), Period::Day);
  EXPECT_EQ(parsePeriod(""), Period::AllTime);
  EXPECT_FALSE(parsePeriod("month"));
}

}  // namespace
