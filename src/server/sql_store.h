// The queries of the store, written once over a small driver interface that SQLite and PostgreSQL
// each fill in. Parameters are $1, $2, ... in order of first use, which both databases bind.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "server/store.h"

namespace fistlane::server {

using SqlValue = std::variant<int64_t, std::string>;
using SqlRow = std::vector<std::optional<std::string>>;

class SqlStore : public Store {
 public:
  int schemaVersion() override;
  void createPlayer(const std::string& id, const std::string& tokenHash, int64_t now) override;
  std::optional<Player> playerByTokenHash(const std::string& tokenHash) override;
  std::optional<Player> player(const std::string& id) override;
  void setName(const std::string& id, const std::string& name) override;
  std::optional<GameRecord> game(const std::string& hash) override;
  bool addGame(const GameRecord& g) override;
  std::vector<BoardEntry> top(Period p, int64_t start, int limit) override;
  std::optional<BoardEntry> placeOf(Period p, int64_t start, const std::string& playerId) override;
  Neighbours around(Period p, int64_t start, const std::string& playerId, int radius) override;
  bool grant(const std::string& playerId, const std::string& achievement, const std::string& gameHash,
             int64_t at) override;
  std::vector<Achievement> achievements(const std::string& playerId) override;

  // Transactions of the driver (a Transaction in store.cpp pairs them).
  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

 protected:
  // Runs one statement; the rows it returns (none for most writes).
  virtual std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) = 0;
  // Rows changed by the last write of run().
  virtual int64_t changed() = 0;
  // Held around each use of the store: the embedded database's one connection runs one statement at
  // a time; a driver with a connection per thread needs no lock (an empty one).
  virtual std::unique_lock<std::mutex> exclusive() = 0;
  // The statement that holds the player $1 until the transaction ends; null when the transactions
  // never overlap (the embedded database runs one at a time).
  virtual const char* lockPlayerSql() const { return nullptr; }
  // Whether an index can carry columns beyond its key (INCLUDE): then coveringMigrations() apply.
  virtual bool includesColumns() const { return false; }
  // Brings the schema up to the newest migration; called by the drivers once they are connected.
  void migrate();

 private:
  std::optional<Player> playerWhere(const std::string& column, const std::string& value);
  std::vector<BoardEntry> board(const std::string& sql, const std::vector<SqlValue>& params, int64_t firstRank);
};

}  // namespace fistlane::server
