// The embedded database: one SQLite file in WAL mode.
#include <sqlite3.h>

#include <map>

#include "server/sql_store.h"

namespace fistlane::server {

namespace {

// Runs the shared queries on one SQLite connection. A query method of the base class takes the
// mutex through exclusive(), then passes its SQL to run(), which fetches a kept statement, binds
// the values, steps through it and returns the rows as text. Transactions are plain statements
// sent the same way, so begin, commit and rollback expect the caller to hold the lock already.
class SqliteStore : public SqlStore {
 public:
  explicit SqliteStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
      // A failed open still leaves a handle to close, except when memory ran out. The message
      // belongs to the handle, so it is copied before the close.
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw StoreError("cannot open " + path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 5000);
    try {
      run("PRAGMA journal_mode=WAL", {});
      run("PRAGMA synchronous=NORMAL", {});
      run("PRAGMA foreign_keys=ON", {});
      migrate();
    } catch (...) {
      // The destructor does not run for an object whose constructor threw.
      closeAll();
      throw;
    }
  }
  ~SqliteStore() override { closeAll(); }

 protected:
  std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
    sqlite3_stmt* st = prepared(sql);
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite takes $1 as a name and numbers parameters by first appearance, from 1: a text that
      // used $2 before $1 would get its values swapped.
      const int at = static_cast<int>(i) + 1;
      const int rc = std::holds_alternative<int64_t>(params[i])
                         ? sqlite3_bind_int64(st, at, std::get<int64_t>(params[i]))
                         : sqlite3_bind_text(st, at, std::get<std::string>(params[i]).data(),
                                             static_cast<int>(std::get<std::string>(params[i]).size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) fail("bind");
    }
    std::vector<SqlRow> rows;
    for (;;) {
      const int rc = sqlite3_step(st);
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) {
        sqlite3_reset(st);
        fail("step");
      }
      SqlRow row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_NULL) {
          row.emplace_back();
        } else {
          // Integers come out as text too, 42 as "42". The length is asked for after the
          // conversion, as it counts the converted bytes.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
          row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
        }
      }
      rows.push_back(std::move(row));
    }
    sqlite3_reset(st);
    return rows;
  }
  int64_t changed() override { return sqlite3_changes64(db_); }
  std::unique_lock<std::mutex> exclusive() override { return std::unique_lock(mutex_); }
  public:
  // Takes the write lock at once, so that after addGame reads the old best, its write is not
  // refused because another connection wrote in between.
  void begin() override { run("BEGIN IMMEDIATE", {}); }
  void commit() override { run("COMMIT", {}); }
  void rollback() override { run("ROLLBACK", {}); }

 private:
  // Statements are prepared once and kept (the set of texts is small and fixed).
  sqlite3_stmt* prepared(const std::string& sql) {
    if (auto it = cache_.find(sql); it != cache_.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) fail("prepare");
    cache_[sql] = st;
    return st;
  }
  [[noreturn]] void fail(const char* what) { throw StoreError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(db_)); }
  void closeAll() {
    // sqlite3_close refuses while statements remain, so they are finalized first.
    for (auto& [sql, st] : cache_) sqlite3_finalize(st);
    cache_.clear();
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }

  sqlite3* db_ = nullptr;
  std::mutex mutex_;  // one connection, one statement at a time
  std::map<std::string, sqlite3_stmt*> cache_;
};

}  // namespace

std::unique_ptr<Store> openSqliteStore(const std::string& path) { return std::make_unique<SqliteStore>(path); }

}  // namespace fistlane::server
