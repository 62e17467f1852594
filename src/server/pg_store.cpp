// PostgreSQL through libpqxx: the same schema and queries as the embedded database. Each thread that
// uses the store gets a connection of its own (made on its first call, kept until the store goes),
// so the server's threads read side by side instead of queueing for one connection. A connection the
// database dropped (a restart) is made again on the thread's next call.
#include <poll.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <pqxx/pqxx>
#include <thread>

#include "server/sql_store.h"

namespace fistlane::server {

namespace {

class PostgresStore : public SqlStore {
 public:
  explicit PostgresStore(const std::string& uri) : uri_(withConnectTimeout(uri)) {
    mine();  // the first connection: a database that cannot be reached fails here
    migrate();
  }

 protected:
  std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
    Connection* c = &mine();
    for (int attempt = 0;; ++attempt) {
      try {
        if (!c->work) {
          // Outside a transaction each statement commits on its own.
          pqxx::nontransaction w(c->conn);
          return collect(exec(*c, w, sql, params));
        }
        return collect(exec(*c, *c->work, sql, params));
      } catch (const std::exception& e) {
        if (dynamic_cast<const pqxx::broken_connection*>(&e) || !c->conn.is_open()) c->lost = true;
        // The database dropped this connection (it restarted, or a network or proxy cut it): a read
        // outside a transaction is tried once more on a fresh connection. A write is not, as it may
        // have been done before the connection went; the caller's request fails and is sent again.
        if (c->lost && !c->work && attempt == 0 && isRead(sql)) {
          c = &mine();
          continue;
        }
        if (dynamic_cast<const StoreError*>(&e)) throw;
        throw StoreError(std::string("postgresql: ") + e.what());
      }
    }
  }
  // Of the statement just run on this thread's connection, even if the database has closed it since.
  int64_t changed() override { return mine(false).changed; }
  std::unique_lock<std::mutex> exclusive() override { return {}; }
  // Not FOR UPDATE: the game's row already holds the player with the foreign key's KEY SHARE, which
  // FOR UPDATE would wait on in the other transaction of the same player (a deadlock).
  const char* lockPlayerSql() const override { return "SELECT 1 FROM players WHERE id = $1 FOR NO KEY UPDATE"; }
  bool includesColumns() const override { return true; }

 public:
  void begin() override {
    for (int attempt = 0;; ++attempt) {
      Connection& c = mine();
      try {
        c.work = std::make_unique<pqxx::work>(c.conn);
        return;
      } catch (const std::exception& e) {
        // Nothing of the transaction has happened yet: on a dropped connection, once more on a new one.
        if (dynamic_cast<const pqxx::broken_connection*>(&e) || !c.conn.is_open()) c.lost = true;
        if (!c.lost || attempt > 0) throw StoreError(std::string("postgresql begin: ") + e.what());
      }
    }
  }
  void commit() override {
    Connection& c = mine(false);  // the one the transaction is on
    try {
      c.work->commit();
    } catch (const std::exception& e) {
      c.work.reset();
      throw StoreError(std::string("postgresql commit: ") + e.what());
    }
    c.work.reset();
  }
  void rollback() override {
    Connection& c = mine(false);
    // The transaction goes whatever the abort says (on a dropped connection it cannot be sent), so
    // that the connection is made anew on its next use instead of staying stuck in it.
    std::unique_ptr<pqxx::work> work = std::move(c.work);
    if (!work) return;
    try {
      work->abort();
    } catch (const std::exception&) {
      c.lost = true;
    }
  }

 private:
  struct Connection {
    explicit Connection(const std::string& uri) : conn(uri) {
      // Every statement is prepared and its best plan does not depend on the values: an index seek
      // and a few rows. Planned once per connection instead of on every call (the planner's cost
      // was most of PostgreSQL's time per board read), and never with parallel workers, which the
      // generic plan of a LIMIT $n would otherwise start for a read of ten rows.
      pqxx::nontransaction w(conn);
      w.exec("SET plan_cache_mode = force_generic_plan");
      w.exec("SET max_parallel_workers_per_gather = 0");
      // A dropped connection stays dropped: this store makes a new one itself, with the settings
      // above and its statements prepared again (the library would connect again without them).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      conn.inhibit_reactivation(true);
#pragma GCC diagnostic pop
    }
    pqxx::connection conn;
    std::unique_ptr<pqxx::work> work;
    std::map<std::string, std::string> prepared;  // statement text -> its prepared name
    int64_t changed = 0;
    bool lost = false;  // the database dropped it: made anew on its next use outside a transaction
  };

  // Between statements nothing is due from the server: a connection it has something to say on has
  // been closed by it (a restart ends each session with a last message and closes the socket). Seen
  // here, the connection is made anew before a statement fails on it, writes included (and libpqxx
  // keeps a result it never frees when a statement fails on a closed connection).
  static bool closedByServer(Connection& c) {
    pollfd p{c.conn.sock(), POLLIN, 0};
    return p.fd < 0 || poll(&p, 1, 0) != 0;
  }

  static bool isRead(const std::string& sql) { return sql.rfind("SELECT", 0) == 0 || sql.rfind("WITH", 0) == 0; }

  // The calling thread's connection. A thread that ended leaves its connection to the next thread
  // that gets its id; the connection is never used by two threads at once. Made (or made anew) outside
  // the lock, so a connect that waits holds up no other thread: each thread touches only its own slot,
  // and the map's other entries never move it. `renew` false: the connection as it is.
  Connection& mine(bool renew = true) {
    std::unique_ptr<Connection>* slot = nullptr;
    {
      std::lock_guard lock(connectionsMutex_);
      slot = &connections_[std::this_thread::get_id()];
    }
    Connection* c = slot->get();
    // The database went away: a fresh connection (prepared statements go with the old one). While
    // the database is down this fails at once, and the next use tries again.
    if (!c || (renew && !c->work && (c->lost || !c->conn.is_open() || closedByServer(*c)))) {
      slot->reset();
      try {
        *slot = std::make_unique<Connection>(uri_);
      } catch (const std::exception& e) {
        throw StoreError(std::string("cannot connect to PostgreSQL: ") + e.what());
      }
    }
    return **slot;
  }

  pqxx::result exec(Connection& c, pqxx::transaction_base& w, const std::string& sql, const std::vector<SqlValue>& params) {
    std::vector<std::string> text;
    for (const SqlValue& v : params)
      text.push_back(std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v)) : std::get<std::string>(v));
    // Each statement text is prepared once per connection (parsed and planned once).
    auto [it, fresh] = c.prepared.try_emplace(sql, "s" + std::to_string(c.prepared.size()));
    if (fresh) {
      try {
        c.conn.prepare(it->second, sql);
      } catch (...) {
        c.prepared.erase(it);
        throw;
      }
    }
    pqxx::result r = w.exec_prepared(it->second, pqxx::prepare::make_dynamic_params(text));
    c.changed = r.affected_rows();
    return r;
  }
  static std::vector<SqlRow> collect(const pqxx::result& r) {
    std::vector<SqlRow> rows;
    for (const auto& row : r) {
      SqlRow out;
      for (const auto& f : row) out.push_back(f.is_null() ? std::nullopt : std::optional<std::string>(f.c_str()));
      rows.push_back(std::move(out));
    }
    return rows;
  }

  const std::string uri_;
  std::mutex connectionsMutex_;
  std::map<std::thread::id, std::unique_ptr<Connection>> connections_;
};

}  // namespace

std::string withConnectTimeout(const std::string& uri) {
  // A URI's parameters follow its '?', separated by '&'; libpq takes the first of a name given twice.
  const std::size_t query = uri.find('?');
  if (query != std::string::npos)
    for (std::size_t at = query + 1; at != 0 && at < uri.size(); at = uri.find('&', at) + 1)  // npos + 1 == 0
      if (uri.compare(at, 16, "connect_timeout=") == 0) return uri;
  // The environment's PGCONNECT_TIMEOUT, where set, is the operator's choice.
  if (const char* env = std::getenv("PGCONNECT_TIMEOUT"); env && *env) return uri;
  return uri + (query == std::string::npos ? "?" : "&") + "connect_timeout=" + std::to_string(kConnectTimeoutSeconds);
}

std::unique_ptr<Store> openPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

}  // namespace fistlane::server
