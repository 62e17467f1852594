// PostgreSQL through libpqxx: the same schema and queries as the embedded database.
#include <map>
#include <pqxx/pqxx>

#include "server/sql_store.h"

namespace fistlane::server {

namespace {

class PostgresStore : public SqlStore {
 public:
  explicit PostgresStore(const std::string& uri) {
    try {
      conn_ = std::make_unique<pqxx::connection>(uri);
    } catch (const std::exception& e) {
      throw StoreError(std::string("cannot connect to PostgreSQL: ") + e.what());
    }
    migrate();
  }

 protected:
  std::vector<SqlRow> run(const std::string& sql, const std::vector<SqlValue>& params) override {
    try {
      if (!work_) {
        // Outside a transaction each statement commits on its own.
        pqxx::nontransaction w(*conn_);
        return collect(exec(w, sql, params));
      }
      return collect(exec(*work_, sql, params));
    } catch (const StoreError&) {
      throw;
    } catch (const std::exception& e) {
      throw StoreError(std::string("postgresql: ") + e.what());
    }
  }
  int64_t changed() override { return changed_; }
  public:
  void begin() override { work_ = std::make_unique<pqxx::work>(*conn_); }
  void commit() override {
    try {
      work_->commit();
    } catch (const std::exception& e) {
      work_.reset();
      throw StoreError(std::string("postgresql commit: ") + e.what());
    }
    work_.reset();
  }
  void rollback() override {
    if (work_) work_->abort();
    work_.reset();
  }

 private:
  pqxx::result exec(pqxx::transaction_base& w, const std::string& sql, const std::vector<SqlValue>& params) {
    std::vector<std::string> text;
    for (const SqlValue& v : params)
      text.push_back(std::holds_alternative<int64_t>(v) ? std::to_string(std::get<int64_t>(v)) : std::get<std::string>(v));
    // Each statement text is prepared once per connection (parsed and planned once).
    auto [it, fresh] = prepared_.try_emplace(sql, "s" + std::to_string(prepared_.size()));
    if (fresh) conn_->prepare(it->second, sql);
    pqxx::result r = w.exec_prepared(it->second, pqxx::prepare::make_dynamic_params(text));
    changed_ = r.affected_rows();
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

  std::unique_ptr<pqxx::connection> conn_;
  std::unique_ptr<pqxx::work> work_;
  std::map<std::string, std::string> prepared_;  // statement text -> its prepared name
  int64_t changed_ = 0;
};

}  // namespace

std::unique_ptr<Store> openPostgresStore(const std::string& uri) { return std::make_unique<PostgresStore>(uri); }

}  // namespace fistlane::server
