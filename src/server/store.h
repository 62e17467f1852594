// Where the server keeps players, verified games, the boards and achievements. One interface, two
// databases (SQLite embedded, PostgreSQL); both hold the same schema and apply the same numbered
// migrations when they open. Every value from a request reaches SQL as a bound parameter only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fistlane::server {

// The boards: every game ever, this week (from Monday 00:00 UTC), today (from 00:00 UTC).
enum class Period { AllTime = 0, Week = 1, Day = 2 };
const char* periodName(Period p);
std::optional<Period> parsePeriod(const std::string& text);
// The first second of the period that holds `unixSeconds`.
int64_t periodStart(Period p, int64_t unixSeconds);

struct Player {
  std::string id;
  std::string name;  // empty until set
  int64_t createdAt = 0;
};

struct GameRecord {
  std::string hash;       // SHA-256 of the journal, hex
  std::string playerId;
  int64_t score = 0;
  uint64_t frames = 0;
  int64_t at = 0;         // when the server verified it, unix seconds
};

struct BoardEntry {
  int64_t rank = 0;       // 1 = best
  std::string playerId;
  std::string name;
  int64_t score = 0;
  int64_t at = 0;
};

struct Achievement {
  std::string id;
  std::string gameHash;   // the verified game that earned it
  int64_t at = 0;
};

// A database fault (not a bad request): the server answers 503 and keeps nothing half-done.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Store {
 public:
  virtual ~Store() = default;
  // The schema's version after the migrations ran.
  virtual int schemaVersion() = 0;

  virtual void createPlayer(const std::string& id, const std::string& tokenHash, int64_t now) = 0;
  virtual std::optional<Player> playerByTokenHash(const std::string& tokenHash) = 0;
  virtual std::optional<Player> player(const std::string& id) = 0;
  virtual void setName(const std::string& id, const std::string& name) = 0;

  virtual std::optional<GameRecord> game(const std::string& hash) = 0;
  // Stores a verified game and raises the player's bests of the three boards, in one transaction.
  // false: a game with this hash is stored already (nothing changed).
  virtual bool addGame(const GameRecord& g) = 0;

  // The best `limit` players of the board of the period that starts at `start`.
  virtual std::vector<BoardEntry> top(Period p, int64_t start, int limit) = 0;
  // The player's place on that board; nullopt when the player has no game there.
  virtual std::optional<BoardEntry> placeOf(Period p, int64_t start, const std::string& playerId) = 0;
  // The player's place with up to `radius` entries ahead of it and behind it, read at once.
  struct Neighbours {
    std::optional<BoardEntry> me;     // nullopt: the player has no game on this board (no entries then)
    std::vector<BoardEntry> entries;  // best first, the player among them
  };
  virtual Neighbours around(Period p, int64_t start, const std::string& playerId, int radius) = 0;

  // true when the achievement was new.
  virtual bool grant(const std::string& playerId, const std::string& achievement, const std::string& gameHash,
                     int64_t at) = 0;
  virtual std::vector<Achievement> achievements(const std::string& playerId) = 0;
};

// Opens the embedded database at `path` (made when missing, WAL journal); throws StoreError.
std::unique_ptr<Store> openSqliteStore(const std::string& path);
// Opens a PostgreSQL database from a connection URI (postgresql://...); throws StoreError.
std::unique_ptr<Store> openPostgresStore(const std::string& uri);
// A database host that does not answer would hold a connecting thread for as long as the system's
// TCP connect waits (minutes), or for ever once connected to something that never replies: a URI
// without connect_timeout (and no PGCONNECT_TIMEOUT in the environment) gets this many seconds.
inline constexpr int kConnectTimeoutSeconds = 5;
// The URI as the store connects with it: `uri`, with connect_timeout=kConnectTimeoutSeconds added
// where it gives none.
std::string withConnectTimeout(const std::string& uri);
// "postgresql://..." or "postgres://..." opens PostgreSQL, anything else is a SQLite file path.
std::unique_ptr<Store> openStore(const std::string& where);

// The migrations, in order; version N is the N-th entry. Both databases run the same text, except
// where coveringMigrations() has another for a database whose indexes can carry columns beyond their
// key (PostgreSQL's INCLUDE), keyed by the entry's index in migrations().
const std::vector<std::string>& migrations();
const std::map<std::size_t, std::string>& coveringMigrations();

}  // namespace fistlane::server
