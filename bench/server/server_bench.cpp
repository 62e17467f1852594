// The leaderboard server's costs: verifying games (replays per second on one core), reading the board
// with a million scores stored (p50 and p99 too), and 100 clients submitting games at once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <thread>
#include <vector>

#include "app/journal.h"
#include "server/api.h"
#include "server/store.h"
#include "server/verify.h"

namespace {

namespace fs = std::filesystem;
using namespace fistlane::server;

fs::path scratch() {
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / ("fistlane-bench-server-" + std::to_string(getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The games a bot run queued (no server listens on port 9), oldest first.
std::vector<std::string> botGames(const std::string& tag, int seed, double skill, int frames) {
  const fs::path data = scratch() / tag;
  const std::string cmd = std::string(FISTLANE_BINARY_DIR) + "/fistlane --headless --no-draw --signed-in --scene Game" +
                          " --setting GetTutorial=1 --autoplay-skill " + std::to_string(skill) + " --seed " +
                          std::to_string(seed) + " --frames " + std::to_string(frames) + " --data-dir '" +
                          data.string() + "' --services http://127.0.0.1:9 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(data / "outbox")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(readFile(f));
  return out;
}

uint64_t framesOf(const std::string& journal) {
  fistlane::Journal j;
  std::string e;
  return fistlane::parseJournal(journal, j, e) ? j.frames.size() : 0;
}

constexpr double kFiveMinutes = 5 * 60 * 60;  // frames at 60 a second

// One journal of at least five minutes of play (a run whose second game ends after 18,000 frames).
void BM_VerifyLongGame(benchmark::State& state) {
  static const std::string journal = [] {
    for (const std::string& g : botGames("long", 3, 0.95, 30000))
      if (framesOf(g) >= kFiveMinutes) return g;
    return std::string();
  }();
  if (journal.empty()) return state.SkipWithError("no bot game of five minutes");
  const double frames = static_cast<double>(framesOf(journal));
  VerifyLimits limits;
  for (auto _ : state) {
    const Verdict v = verifyJournal(journal, limits);
    if (!v.ok) return state.SkipWithError(("the journal was refused: " + v.code).c_str());
  }
  state.counters["frames"] = frames;
  state.counters["frames_per_s"] = benchmark::Counter(frames * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["five_min_games_per_s"] =
      benchmark::Counter(frames / kFiveMinutes * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VerifyLongGame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

constexpr int kScores = 1000000;

// The per-score counts of the bests written in bulk, with the text of the migration that brought
// them in (as the store tests do), so the benchmark's counts follow any change to how they are kept.
std::string countsSql() {
  const std::string& m = fistlane::server::migrations()[1];
  return "DELETE FROM board_counts;" + m.substr(m.find("INSERT"));
}

// A million players with one all-time best each, written in bulk (the store's own writes would take
// minutes for this many).
void fillSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kScores) + ")"
      " INSERT INTO players (id, token_hash, name, created_at) SELECT printf('%032x', i), printf('t%d', i),"
      " printf('player %d', i), 0 FROM n;"
      "INSERT INTO bests (period, start, player_id, score, at, game_hash, name)"
      " SELECT 0, 0, id, (abs(random()) % 100000), abs(random()) % 1000000, id, name FROM players;" +
      countsSql() + "COMMIT;";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

void fillPostgres(const std::string& uri) {
  pqxx::connection c(uri);
  pqxx::work w(c);
  // A commit that waits for its log to be written: the throw-away database runs with
  // synchronous_commit=off, and until the fill's commit is on disk VACUUM may not mark its pages
  // all-visible, so every index-only read would still visit the table behind the index.
  w.exec("SET LOCAL synchronous_commit = on");
  w.exec("INSERT INTO players (id, token_hash, name, created_at) SELECT lpad(to_hex(i), 32, '0'), 't' || i,"
         " 'player ' || i, 0 FROM generate_series(1, " + std::to_string(kScores) + ") i");
  w.exec("INSERT INTO bests (period, start, player_id, score, at, game_hash, name) SELECT 0, 0, id,"
         " floor(random() * 100000), floor(random() * 1000000), id, name FROM players");
  w.exec(countsSql());
  w.commit();
  pqxx::nontransaction(c).exec("VACUUM ANALYZE");
}

Store* boardStore(const std::string& kind) {
  static std::map<std::string, std::unique_ptr<Store>> stores;
  if (stores.count(kind)) return stores[kind].get();
  if (kind == "sqlite") {
    // Where a fistlane-server with --data-dir scratch()/board finds it too.
    fs::create_directories(scratch() / "board");
    const std::string path = (scratch() / "board" / "fistlane.db").string();
    openSqliteStore(path).reset();
    fillSqlite(path);
    stores[kind] = openSqliteStore(path);
  } else {
    const char* uri = std::getenv("FISTLANE_BENCH_PG_URI");
    if (!uri) return nullptr;
    // A database that holds the million already (a second run on the same one) is read as it is.
    bool filled = false;
    {
      pqxx::connection c(uri);
      pqxx::nontransaction w(c);
      try {
        filled = w.exec("SELECT COUNT(*) FROM bests").at(0).at(0).as<int64_t>() == kScores &&
                 w.exec("SELECT COUNT(*) FROM board_counts").at(0).at(0).as<int64_t>() > 0;
      } catch (const std::exception&) {
      }
    }
    if (!filled) {
      {
        pqxx::connection c(uri);
        pqxx::nontransaction w(c);
        w.exec("DROP SCHEMA public CASCADE");
        w.exec("CREATE SCHEMA public");
      }
      openPostgresStore(uri).reset();
      fillPostgres(uri);
    }
    stores[kind] = openPostgresStore(uri);
  }
  return stores[kind].get();
}

// One read per iteration: the top 10 (arg 0), or a player's place and the 11 entries around it (arg 1).
void boardReads(benchmark::State& state, const std::string& kind) {
  Store* store = boardStore(kind);
  if (!store) return state.SkipWithError("FISTLANE_BENCH_PG_URI is not set");
  const bool around = state.range(0) == 1;
  std::vector<double> us;
  uint64_t n = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (around) {
      char id[33];
      std::snprintf(id, sizeof id, "%032x", static_cast<unsigned>(1 + (n * 7919) % kScores));
      benchmark::DoNotOptimize(store->around(Period::AllTime, 0, id, 5));
    } else {
      benchmark::DoNotOptimize(store->top(Period::AllTime, 0, 10));
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    ++n;
  }
  std::sort(us.begin(), us.end());
  state.counters["reads_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}
void BM_BoardSqlite(benchmark::State& state) { boardReads(state, "sqlite"); }
void BM_BoardPostgres(benchmark::State& state) { boardReads(state, "postgresql"); }
BENCHMARK(BM_BoardSqlite)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2);
BENCHMARK(BM_BoardPostgres)->Arg(0)->Arg(1)->UseRealTime()->MinTime(2);

// A fistlane-server of its own in a child process on the board store above, read over HTTP by 8
// clients that each keep one connection open. FISTLANE_BENCH_SERVER_CPU pins the server to that core
// (taskset -c); bench/server/postgres.sh pins PostgreSQL's backends to the same one.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  std::string error;
  explicit ServerProcess(const std::vector<std::string>& storeArgs) {
    int out[2];
    if (pipe(out) != 0) {
      error = "pipe";
      return;
    }
    std::vector<std::string> args;
    if (const char* cpu = std::getenv("FISTLANE_BENCH_SERVER_CPU"); cpu && *cpu) args = {"taskset", "-c", cpu};
    // FISTLANE_BENCH_SERVER: another build's server on the same store (to compare two builds).
    const char* binary = std::getenv("FISTLANE_BENCH_SERVER");
    args.push_back(binary && *binary ? binary : std::string(FISTLANE_BINARY_DIR) + "/src/server/fistlane-server");
    for (const std::string& a : storeArgs) args.push_back(a);
    for (const char* a : {"--port", "0", "--workers", "1", "--address-rate", "1e9", "--address-burst", "1e9"})
      args.push_back(a);
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 2);  // the request log
      close(out[0]);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, 60000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const auto at = line.find("http://127.0.0.1:");
    if (at == std::string::npos) {
      error = "the server did not start: " + line;
      return;
    }
    port = std::atoi(line.c_str() + at + 17);
  }
  ~ServerProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

double loadAverage() {
  std::ifstream f("/proc/loadavg");
  double one = 0;
  f >> one;
  return one;
}

// arg 0: GET /v1/board (the top 10); arg 1: GET /v1/board/around a player (radius 5).
void httpBoardReads(benchmark::State& state, const std::string& kind) {
  if (!boardStore(kind)) return state.SkipWithError("FISTLANE_BENCH_PG_URI is not set");
  ServerProcess server(kind == "sqlite" ? std::vector<std::string>{"--data-dir", (scratch() / "board").string()}
                                        : std::vector<std::string>{"--db", std::getenv("FISTLANE_BENCH_PG_URI")});
  if (!server.error.empty()) return state.SkipWithError(server.error.c_str());
  const bool around = state.range(0) == 1;
  constexpr int kClients = 8;
  constexpr double kSeconds = 5;
  constexpr int kMaxPerClient = 200000;
  std::vector<double> us;
  std::atomic<int> failed{0};
  double seconds = 0;
  for (auto _ : state) {
    std::vector<std::vector<double>> mine(kClients);
    const auto t0 = std::chrono::steady_clock::now();
    const auto until = t0 + std::chrono::duration<double>(kSeconds);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", server.port);
        c.set_keep_alive(true);
        for (int n = 0; n < kMaxPerClient; ++n) {
          char path[96];
          if (around)
            std::snprintf(path, sizeof path, "/v1/board/around?period=all&radius=5&player=%032x",
                          static_cast<unsigned>(1 + (static_cast<uint64_t>(n) * 7919 + i * 104729) % kScores));
          else
            std::snprintf(path, sizeof path, "/v1/board?period=all&limit=10");
          const auto s = std::chrono::steady_clock::now();
          auto r = c.Get(path);
          const auto e = std::chrono::steady_clock::now();
          if (!r || r->status != 200) ++failed;
          mine[i].push_back(std::chrono::duration<double, std::micro>(e - s).count());
          if (e >= until) break;
        }
      });
    for (auto& t : clients) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (const auto& m : mine) us.insert(us.end(), m.begin(), m.end());
  }
  std::sort(us.begin(), us.end());
  state.counters["requests_per_s"] = static_cast<double>(us.size()) / seconds;
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["failed"] = failed.load();
  state.counters["load1"] = loadAverage();
}
void BM_HttpBoardSqlite(benchmark::State& state) { httpBoardReads(state, "sqlite"); }
void BM_HttpBoardPostgres(benchmark::State& state) { httpBoardReads(state, "postgresql"); }
BENCHMARK(BM_HttpBoardSqlite)->Arg(0)->Arg(1)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpBoardPostgres)->Arg(0)->Arg(1)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 100 clients, each with a player of its own, submit distinct bot games over HTTP at once.
void BM_Submissions100Clients(benchmark::State& state) {
  constexpr int kClients = 100;
  static const std::vector<std::string> games = [] {
    std::vector<std::string> all;
    for (int seed = 1; seed <= 3 * kClients && static_cast<int>(all.size()) < kClients; ++seed) {
      auto g = botGames("sub" + std::to_string(seed), seed, 0.3, 3000);
      if (!g.empty()) all.push_back(g.front());
    }
    return all;
  }();
  if (games.size() < kClients)
    return state.SkipWithError(("only " + std::to_string(games.size()) + " bot games").c_str());
  ApiConfig config;
  config.verifyWorkers = static_cast<int>(state.range(0));
  config.verifyQueue = 1000;
  config.verifier = std::string(FISTLANE_BINARY_DIR) + "/src/server/fistlane-server";
  config.addressPerSecond = 1e9;
  config.addressBurst = 1e9;
  std::vector<double> ms;
  double lost = 0, seconds = 0;
  std::string firstError;
  std::atomic<int> retries{0};
  for (auto _ : state) {
    fs::remove(scratch() / "submit.db");
    auto store = openSqliteStore((scratch() / "submit.db").string());
    Api api(*store, config);
    httplib::Server http;
    http.new_task_queue = [] { return new httplib::ThreadPool(kClients + 8); };
    api.install(http);
    const int port = http.bind_to_any_port("127.0.0.1");
    std::thread serve([&] { http.listen_after_bind(); });
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i) {
      httplib::Client c("127.0.0.1", port);
      auto r = c.Post("/v1/players", "", "application/json");
      tokens.push_back(r ? nlohmann::json::parse(r->body)["token"].get<std::string>() : "");
    }
    std::vector<double> mine(kClients);
    std::mutex errorsMutex;
    std::atomic<int> accepted{0};
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
      clients.emplace_back([&, i] {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(300);
        const auto s = std::chrono::steady_clock::now();
        // As the game's client does: a connection that fails is tried again (the game stays queued).
        auto post = [&] {
          return c.Post("/v1/games", {{"Authorization", "Bearer " + tokens[i]}}, games[i], "application/octet-stream");
        };
        auto r = post();
        for (int attempt = 1; !r && attempt < 5; ++attempt) {
          ++retries;
          r = post();
        }
        mine[i] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s).count();
        if (r && r->status == 201) ++accepted;
        else {
          std::lock_guard lock(errorsMutex);
          if (firstError.empty()) firstError = r ? std::to_string(r->status) + " " + r->body : httplib::to_string(r.error());
        }
      });
    for (auto& t : clients) t.join();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ms.insert(ms.end(), mine.begin(), mine.end());
    lost += kClients - static_cast<int>(store->top(Period::AllTime, 0, 100).size()) + (kClients - accepted);
    http.stop();
    serve.join();
  }
  std::sort(ms.begin(), ms.end());
  state.counters["submissions_per_s"] = kClients * static_cast<double>(state.iterations()) / seconds;
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  state.counters["lost"] = lost;
  state.counters["retried"] = retries.load();
  if (!firstError.empty()) std::fprintf(stderr, "first refusal: %s\n", firstError.substr(0, 300).c_str());
}
BENCHMARK(BM_Submissions100Clients)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
