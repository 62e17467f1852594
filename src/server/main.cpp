// fistlane-server: the shared leaderboard. Players, verified games and achievements over HTTP; every
// score on a board is the score of a replay of the game's journal on this server.
#include <httplib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "server/api.h"
#include "server/store.h"
#include "server/verify.h"

namespace {
// Reads the command line into an ApiConfig, then takes one of two paths: with --verify the process
// replays a single journal and exits with that result, otherwise it serves HTTP until a signal
// ends it. The serving path opens a store, hands it to the Api, lets that set up the server, and
// only then binds and listens. A signal handler is given no context, so it reaches main's server
// through this pointer.
httplib::Server* running = nullptr;
void stop(int) {
  if (running) running->stop();
}
}  // namespace

int main(int argc, char** argv) {
  using namespace fistlane::server;
  CLI::App app{"fistlane-server: the shared leaderboard of verified games"};
  std::string host = "127.0.0.1", dataDir = "fistlane-server-data", db;
  int port = 8766, threads = 32;
  ApiConfig config;
  // hardware_concurrency() may return 0 when the count is unknown, so at least one worker is kept.
  // Set before the option is added, as that is when the default shown by --help is captured.
  config.verifyWorkers = std::max(1u, std::thread::hardware_concurrency());
  uint64_t maxFrames = config.limits.maxFrames;
  app.add_option("--host", host, "address to listen on")->capture_default_str();
  app.add_option("--port", port, "port to listen on (0: any free one, printed at start)")->capture_default_str();
  app.add_option("--data-dir", dataDir, "folder of the embedded database (fistlane.db)")->capture_default_str();
  app.add_option("--db", db, "a PostgreSQL URI (postgresql://...) instead of the embedded database");
  app.add_option("--origin", config.origins, "a browser origin allowed to call the API (repeatable; * for any)");
  app.add_option("--workers", config.verifyWorkers, "replays at the same time")->capture_default_str();
  app.add_option("--queue", config.verifyQueue, "submissions that may wait for a replay")->capture_default_str();
  app.add_option("--threads", threads, "connections served at once")->capture_default_str();
  app.add_option("--max-frames", maxFrames, "longest journal replayed, in frames")->capture_default_str();
  app.add_option("--max-replay-seconds", config.limits.maxSeconds, "wall time one replay may take")->capture_default_str();
  app.add_option("--max-body", config.maxBodyBytes, "largest request body, bytes")->capture_default_str();
  app.add_option("--address-rate", config.addressPerSecond, "requests a second one address may make")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--address-burst", config.addressBurst, "requests one address may make at once")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--trust-proxy", config.trustProxy, "take the client's address from X-Forwarded-For (behind a proxy)");
  bool verifyOnly = false;
  app.add_flag("--verify", verifyOnly, "replay one journal from standard input and print the verdict (the server's child)");
  std::string photos;
  app.add_option("--photos", photos, "with --verify: the count of photos the run began with (or unreadable)");
  // On --help or a bad option the macro returns from main with CLI11's exit code, so no folder or
  // database is made.
  CLI11_PARSE(app, argc, argv);
  config.limits.maxFrames = maxFrames;
  if (verifyOnly) {
    std::optional<PhotoCount> count;
    // Without --photos, `count` stays empty and is passed on so; a text that does not parse ends
    // with 2 before the replay starts.
    if (!photos.empty() && !(count = parsePhotoCount(photos))) {
      std::fprintf(stderr, "fistlane-server: --photos takes a count up to %d or unreadable\n", kMaxPhotos);
      return 2;
    }
    return verifyMain(config.limits, count);
  }
  std::error_code ec;
  // The link names this very executable, so the children run the same program as the server. A
  // failed read sets `ec` instead of throwing and leaves the path empty, which selects replays
  // inside this process.
  config.verifier = std::filesystem::read_symlink("/proc/self/exe", ec).string();

  // Declared before the server and the Api so that it is destroyed after them: the Api keeps a
  // reference to it.
  std::unique_ptr<Store> store;
  try {
    if (db.empty()) {
      std::filesystem::create_directories(dataDir);
      store = openSqliteStore((std::filesystem::path(dataDir) / "fistlane.db").string());
    } else {
      store = openPostgresStore(db);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fistlane-server: %s\n", e.what());
    return 1;
  }

  httplib::Server svr;
  svr.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  Api api(*store, config);
  api.install(svr);
  svr.set_tcp_nodelay(true);
  // A client (or the proxy's pool) keeps its connection for many requests: the library's default
  // closes it after 5, and a new connection costs more than a board read.
  svr.set_keep_alive_max_count(1000);
  // Method, path, status and address: never a header (the token travels in one) nor a body.
  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    std::fprintf(stderr, "%s %s %d %s\n", req.method.c_str(), req.path.c_str(), res.status, req.remote_addr.c_str());
  });
  // Set before the handlers go in, so that a signal arriving right after finds the server.
  running = &svr;
  std::signal(SIGINT, stop);
  std::signal(SIGTERM, stop);
  const int bound = port == 0 ? svr.bind_to_any_port(host) : (svr.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::fprintf(stderr, "fistlane-server: cannot listen on %s:%d\n", host.c_str(), port);
    return 1;
  }
  std::printf("fistlane-server: listening on http://%s:%d/ (%s, schema %d)\n", host.c_str(), bound,
              db.empty() ? "embedded database" : "PostgreSQL", store->schemaVersion());
  // Standard output to a pipe is buffered in full and the next call blocks: without the flush, a
  // program waiting to read the chosen port would not see it.
  std::fflush(stdout);
  svr.listen_after_bind();
  return 0;
}
