// Periods, migrations and the queries the two databases share.
#include "server/sql_store.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace fistlane::server {

const char* periodName(Period p) {
  switch (p) {
    case Period::Week: return "week";
    case Period::Day: return "day";
    default: return "all";
  }
}

std::optional<Period> parsePeriod(const std::string& text) {
  if (text.empty() || text == "all") return Period::AllTime;
  if (text == "week") return Period::Week;
  if (text == "day" || text == "today") return Period::Day;
  return std::nullopt;
}

int64_t periodStart(Period p, int64_t t) {
  const int64_t day = (t >= 0 ? t : t - 86399) / 86400;
  switch (p) {
    case Period::Day: return day * 86400;
    case Period::Week: {
      // 1970-01-01 was a Thursday: (day + 3) mod 7 counts the days since Monday.
      const int64_t sinceMonday = ((day + 3) % 7 + 7) % 7;
      return (day - sinceMonday) * 86400;
    }
    default: return 0;
  }
}

const std::vector<std::string>& migrations() {
  static const std::vector<std::string> m = {
      // 1: players, games, the bests per board, achievements.
      "CREATE TABLE players (id TEXT PRIMARY KEY, token_hash TEXT NOT NULL UNIQUE, name TEXT NOT NULL DEFAULT '',"
      " created_at BIGINT NOT NULL);"
      "CREATE TABLE games (hash TEXT PRIMARY KEY, player_id TEXT NOT NULL REFERENCES players(id),"
      " score BIGINT NOT NULL, frames BIGINT NOT NULL, at BIGINT NOT NULL);"
      "CREATE INDEX games_player ON games (player_id);"
      "CREATE TABLE bests (period INTEGER NOT NULL, start BIGINT NOT NULL, player_id TEXT NOT NULL REFERENCES players(id),"
      " score BIGINT NOT NULL, at BIGINT NOT NULL, game_hash TEXT NOT NULL, PRIMARY KEY (period, start, player_id));"
      "CREATE INDEX bests_rank ON bests (period, start, score DESC, at, player_id);"
      "CREATE TABLE achievements (player_id TEXT NOT NULL REFERENCES players(id), id TEXT NOT NULL,"
      " game_hash TEXT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (player_id, id));",
      // 2: how many bests each board holds per score, and per score range at three coarser levels
      // (level L counts the scores that share score >> 6L), so that a place is a sum over at most
      // 4 x 63 rows and the ties instead of a count of everyone ahead.
      "CREATE TABLE board_counts (period INTEGER NOT NULL, start BIGINT NOT NULL, level INTEGER NOT NULL,"
      " bucket BIGINT NOT NULL, n BIGINT NOT NULL, PRIMARY KEY (period, start, level, bucket));"
      "INSERT INTO board_counts (period, start, level, bucket, n)"
      " SELECT period, start, 0, score, COUNT(*) FROM bests GROUP BY period, start, score;"
      "INSERT INTO board_counts (period, start, level, bucket, n)"
      " SELECT period, start, 1, score >> 6, COUNT(*) FROM bests GROUP BY period, start, score >> 6;"
      "INSERT INTO board_counts (period, start, level, bucket, n)"
      " SELECT period, start, 2, score >> 12, COUNT(*) FROM bests GROUP BY period, start, score >> 12;"
      "INSERT INTO board_counts (period, start, level, bucket, n)"
      " SELECT period, start, 3, score >> 18, COUNT(*) FROM bests GROUP BY period, start, score >> 18;",
      // 3: each best carries its player's name (set again with the name), and the board's index ends
      // in it, so a board or a player's neighbours are read from the index alone, without the players.
      "ALTER TABLE bests ADD COLUMN name TEXT NOT NULL DEFAULT '';"
      "UPDATE bests SET name = (SELECT p.name FROM players p WHERE p.id = bests.player_id);"
      "DROP INDEX bests_rank;"
      "CREATE INDEX bests_rank ON bests (period, start, score DESC, at, player_id, name);",
      // 4: the counts a place sums are read from an index alone, without a visit of the table per
      // row: SQLite, an index whose key ends in the count. PostgreSQL carries the columns read in
      // the primary keys instead (INCLUDE, coveringMigrations()), the player's own best too, without
      // an index more. (SQLite reads a player's best by its unique key whatever other index holds
      // the columns, so an index for that would only cost its writes.)
      "CREATE INDEX board_counts_sums ON board_counts (period, start, level, bucket, n);",
  };
  return m;
}

const std::map<std::size_t, std::string>& coveringMigrations() {
  static const std::map<std::size_t, std::string> m = {
      {3,
       "ALTER TABLE board_counts DROP CONSTRAINT board_counts_pkey;"
       "ALTER TABLE board_counts ADD PRIMARY KEY (period, start, level, bucket) INCLUDE (n);"
       "ALTER TABLE bests DROP CONSTRAINT bests_pkey;"
       "ALTER TABLE bests ADD PRIMARY KEY (period, start, player_id) INCLUDE (score, at, name);"},
  };
  return m;
}

std::unique_ptr<Store> openStore(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0) return openPostgresStore(where);
  return openSqliteStore(where);
}

namespace {

int64_t toInt(const std::optional<std::string>& v) { return v ? std::strtoll(v->c_str(), nullptr, 10) : 0; }
std::string toText(const std::optional<std::string>& v) { return v ? *v : std::string(); }

// Rolls back unless committed.
template <class S>
struct Transaction {
  S& s;
  bool done = false;
  explicit Transaction(S& store) : s(store) { s.begin(); }
  void commit() {
    s.commit();
    done = true;
  }
  ~Transaction() {
    if (!done) {
      try {
        s.rollback();
      } catch (...) {
      }
    }
  }
};

}  // namespace

void SqlStore::migrate() {
  const auto lock = exclusive();
  run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)", {});
  const auto rows = run("SELECT MAX(version) FROM schema_version", {});
  const int64_t have = rows.empty() ? 0 : toInt(rows[0][0]);
  const auto& all = migrations();
  if (have > static_cast<int64_t>(all.size()))
    throw StoreError("the database has schema version " + std::to_string(have) + ", newer than this server's " +
                     std::to_string(all.size()));
  for (std::size_t v = static_cast<std::size_t>(have); v < all.size(); ++v) {
    Transaction t(*this);
    // A migration holds several statements; each runs on its own.
    std::size_t from = 0;
    const auto covering = includesColumns() ? coveringMigrations().find(v) : coveringMigrations().end();
    const std::string& text = covering != coveringMigrations().end() ? covering->second : all[v];
    while (from < text.size()) {
      std::size_t end = text.find(';', from);
      if (end == std::string::npos) end = text.size();
      const std::string stmt = text.substr(from, end - from);
      if (stmt.find_first_not_of(" \n") != std::string::npos) run(stmt, {});
      from = end + 1;
    }
    run("INSERT INTO schema_version (version) VALUES ($1)", {static_cast<int64_t>(v + 1)});
    t.commit();
  }
}

int SqlStore::schemaVersion() {
  const auto lock = exclusive();
  const auto rows = run("SELECT MAX(version) FROM schema_version", {});
  return rows.empty() ? 0 : static_cast<int>(toInt(rows[0][0]));
}

void SqlStore::createPlayer(const std::string& id, const std::string& tokenHash, int64_t now) {
  const auto lock = exclusive();
  run("INSERT INTO players (id, token_hash, created_at) VALUES ($1, $2, $3)", {id, tokenHash, now});
}

std::optional<Player> SqlStore::playerWhere(const std::string& column, const std::string& value) {
  const auto lock = exclusive();
  const auto rows = run("SELECT id, name, created_at FROM players WHERE " + column + " = $1", {value});
  if (rows.empty()) return std::nullopt;
  return Player{toText(rows[0][0]), toText(rows[0][1]), toInt(rows[0][2])};
}

std::optional<Player> SqlStore::playerByTokenHash(const std::string& tokenHash) {
  return playerWhere("token_hash", tokenHash);
}
std::optional<Player> SqlStore::player(const std::string& id) { return playerWhere("id", id); }

void SqlStore::setName(const std::string& id, const std::string& name) {
  const auto lock = exclusive();
  Transaction t(*this);
  run("UPDATE players SET name = $1 WHERE id = $2", {name, id});
  run("UPDATE bests SET name = $1 WHERE player_id = $2", {name, id});
  t.commit();
}

std::optional<GameRecord> SqlStore::game(const std::string& hash) {
  const auto lock = exclusive();
  const auto rows = run("SELECT hash, player_id, score, frames, at FROM games WHERE hash = $1", {hash});
  if (rows.empty()) return std::nullopt;
  return GameRecord{toText(rows[0][0]), toText(rows[0][1]), toInt(rows[0][2]), static_cast<uint64_t>(toInt(rows[0][3])),
                    toInt(rows[0][4])};
}

bool SqlStore::addGame(const GameRecord& g) {
  const auto lock = exclusive();
  Transaction t(*this);
  run("INSERT INTO games (hash, player_id, score, frames, at) VALUES ($1, $2, $3, $4, $5) ON CONFLICT (hash) DO NOTHING",
      {g.hash, g.playerId, g.score, static_cast<int64_t>(g.frames), g.at});
  if (changed() == 0) return false;
  // Two games of one player that arrive at once raise the bests (and move the counts) one after the
  // other: the driver holds the player until the commit.
  if (const char* lock = lockPlayerSql()) run(lock, {g.playerId});
  for (Period p : {Period::AllTime, Period::Week, Period::Day}) {
    const int64_t start = periodStart(p, g.at);
    const auto old = run("SELECT score FROM bests WHERE period = $1 AND start = $2 AND player_id = $3",
                         {static_cast<int64_t>(p), start, g.playerId});
    if (!old.empty() && toInt(old[0][0]) >= g.score) continue;
    // The name is read under the player's lock: a name set at the same time reaches this row too.
    run("INSERT INTO bests (period, start, player_id, score, at, game_hash, name)"
        " VALUES ($1, $2, $3, $4, $5, $6, (SELECT name FROM players WHERE id = $3))"
        " ON CONFLICT (period, start, player_id) DO UPDATE SET score = excluded.score, at = excluded.at,"
        " game_hash = excluded.game_hash, name = excluded.name",
        {static_cast<int64_t>(p), start, g.playerId, g.score, g.at, g.hash});
    // Every transaction moves the counts' rows in one order (period, level, bucket), so two games
    // stored at once wait for each other instead of deadlocking in PostgreSQL.
    std::map<std::pair<int, int64_t>, int64_t> moves;
    for (int level = 0; level < 4; ++level) {
      if (!old.empty()) moves[{level, toInt(old[0][0]) >> (6 * level)}] -= 1;
      moves[{level, g.score >> (6 * level)}] += 1;
    }
    for (const auto& [row, delta] : moves)
      if (delta != 0)
        run("INSERT INTO board_counts (period, start, level, bucket, n) VALUES ($1, $2, $3, $4, $5)"
            " ON CONFLICT (period, start, level, bucket) DO UPDATE SET n = board_counts.n + excluded.n",
            {static_cast<int64_t>(p), start, static_cast<int64_t>(row.first), row.second, delta});
  }
  t.commit();
  return true;
}

std::vector<BoardEntry> SqlStore::board(const std::string& sql, const std::vector<SqlValue>& params, int64_t firstRank) {
  std::vector<BoardEntry> out;
  for (const SqlRow& r : run(sql, params))
    out.push_back({firstRank + static_cast<int64_t>(out.size()), toText(r[0]), toText(r[1]), toInt(r[2]), toInt(r[3])});
  return out;
}

namespace {
const char* kBoardColumns =
    "SELECT b.player_id, b.name, b.score, b.at FROM bests b"
    " WHERE b.period = $1 AND b.start = $2 ORDER BY b.score DESC, b.at, b.player_id LIMIT $3";
}

std::vector<BoardEntry> SqlStore::top(Period p, int64_t start, int limit) {
  const auto lock = exclusive();
  return board(kBoardColumns, {static_cast<int64_t>(p), start, static_cast<int64_t>(limit)}, 1);
}


// A player's place: the best, and everyone ahead of it: the counts of the higher scores, from the
// coarsest level down to the exact scores that share its range of 64, then the ties ahead (the same
// score earlier, or at the same time a smaller id). The columns of the player's row `b`, $1 the
// period, $2 its start, $3 the player.
namespace {
const std::string kAheadOfB =
    " (SELECT COALESCE(SUM(n), 0) FROM board_counts WHERE period = $1 AND start = $2 AND level = 3"
    "   AND bucket > (b.score >> 18))"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_counts WHERE period = $1 AND start = $2 AND level = 2"
    "   AND bucket > (b.score >> 12) AND bucket < (((b.score >> 18) + 1) << 6))"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_counts WHERE period = $1 AND start = $2 AND level = 1"
    "   AND bucket > (b.score >> 6) AND bucket < (((b.score >> 12) + 1) << 6))"
    " + (SELECT COALESCE(SUM(n), 0) FROM board_counts WHERE period = $1 AND start = $2 AND level = 0"
    "   AND bucket > b.score AND bucket < (((b.score >> 6) + 1) << 6))"
    " + (SELECT COUNT(*) FROM bests t WHERE t.period = $1 AND t.start = $2 AND t.score = b.score"
    "   AND (t.at < b.at OR (t.at = b.at AND t.player_id < b.player_id)))";

const std::string kPlace =
    "SELECT b.score, b.at, b.name," + kAheadOfB +
    " FROM bests b WHERE b.period = $1 AND b.start = $2 AND b.player_id = $3";

// The place and the neighbours in one statement (one round trip): the player's row with the count
// ahead of it, once (`me`), then up to $4 entries on each side, the side in the first column. Ahead
// of (score, at, id): a higher score, or the same one earlier, or at the same time a smaller id;
// behind it the other way round. The player's values come from `me` as single values, which the
// databases take as fixed bounds of the index seek: the bare "score >= ..." lets them seek the
// index instead of scanning it, and each side is read in the index's order, LIMIT rows and no more.
// A player with no best has no `me`, so no row at all.
const std::string kAround =
    "WITH me AS MATERIALIZED (SELECT b.score, b.at, b.name," + kAheadOfB + " AS ahead"
    "  FROM bests b WHERE b.period = $1 AND b.start = $2 AND b.player_id = $3)"
    " SELECT 0, $3, name, score, at, ahead FROM me"
    " UNION ALL "
    "SELECT * FROM (SELECT 1, b.player_id, b.name, b.score, b.at, 0 FROM bests b"
    "  WHERE b.period = $1 AND b.start = $2 AND b.score >= (SELECT score FROM me)"
    "  AND (b.score > (SELECT score FROM me) OR (b.score = (SELECT score FROM me)"
    "   AND (b.at < (SELECT at FROM me) OR (b.at = (SELECT at FROM me) AND b.player_id < $3))))"
    "  ORDER BY b.score, b.at DESC, b.player_id DESC LIMIT $4) ahead"
    " UNION ALL "
    "SELECT * FROM (SELECT 2, b.player_id, b.name, b.score, b.at, 0 FROM bests b"
    "  WHERE b.period = $1 AND b.start = $2 AND b.score <= (SELECT score FROM me)"
    "  AND (b.score < (SELECT score FROM me) OR (b.score = (SELECT score FROM me)"
    "   AND (b.at > (SELECT at FROM me) OR (b.at = (SELECT at FROM me) AND b.player_id > $3))))"
    "  ORDER BY b.score DESC, b.at, b.player_id LIMIT $4) behind";
}  // namespace

std::optional<BoardEntry> SqlStore::placeOf(Period p, int64_t start, const std::string& playerId) {
  const auto lock = exclusive();
  const auto mine = run(kPlace, {static_cast<int64_t>(p), start, playerId});
  if (mine.empty()) return std::nullopt;
  return BoardEntry{1 + toInt(mine[0][3]), playerId, toText(mine[0][2]), toInt(mine[0][0]), toInt(mine[0][1])};
}

Store::Neighbours SqlStore::around(Period p, int64_t start, const std::string& playerId, int radius) {
  const auto lock = exclusive();
  Neighbours out;
  int64_t ahead = 0;
  for (const SqlRow& r : run(kAround, {static_cast<int64_t>(p), start, playerId, static_cast<int64_t>(radius)})) {
    out.entries.push_back({0, toText(r[1]), toText(r[2]), toInt(r[3]), toInt(r[4])});
    if (toInt(r[0]) == 0) out.me = BoardEntry{1 + toInt(r[5]), playerId, toText(r[2]), toInt(r[3]), toInt(r[4])};
    if (toInt(r[0]) == 1) ++ahead;
  }
  if (!out.me) return {};
  // Best first, whatever order the union came in.
  std::sort(out.entries.begin(), out.entries.end(), [](const BoardEntry& a, const BoardEntry& b) {
    return std::tie(b.score, a.at, a.playerId) < std::tie(a.score, b.at, b.playerId);
  });
  for (std::size_t i = 0; i < out.entries.size(); ++i)
    out.entries[i].rank = out.me->rank - ahead + static_cast<int64_t>(i);
  return out;
}

bool SqlStore::grant(const std::string& playerId, const std::string& achievement, const std::string& gameHash,
                     int64_t at) {
  const auto lock = exclusive();
  run("INSERT INTO achievements (player_id, id, game_hash, at) VALUES ($1, $2, $3, $4) ON CONFLICT (player_id, id) DO NOTHING",
      {playerId, achievement, gameHash, at});
  return changed() > 0;
}

std::vector<Achievement> SqlStore::achievements(const std::string& playerId) {
  const auto lock = exclusive();
  std::vector<Achievement> out;
  for (const SqlRow& r : run("SELECT id, game_hash, at FROM achievements WHERE player_id = $1 ORDER BY at, id", {playerId}))
    out.push_back({toText(r[0]), toText(r[1]), toInt(r[2])});
  return out;
}

}  // namespace fistlane::server
