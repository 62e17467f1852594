// What the server tests share: a scratch folder, a bot game's journal as the game itself sends it,
// and an API served on a free port of 127.0.0.1.
#pragma once

#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/exec.h"
#include "menu/store/photo_file.h"
#include "server/api.h"
#include "server/store.h"

namespace servertest {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name) {
    path = fs::temp_directory_path() / ("fistlane-" + name + "-" + std::to_string(getpid()) + "-" +
                                        std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The journals waiting in a data directory's outbox, oldest first.
inline std::vector<fs::path> outbox(const fs::path& dataDir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dataDir / "outbox", ec))
    if (e.path().extension() == ".fljournal") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// A weak bot plays the "Game" scene signed in; the server at `services` gets (or queues) its games.
inline apptest::Result playBotGame(const fs::path& dataDir, const std::string& services, int frames = 1400,
                                   int seed = 3) {
  return apptest::exec("--headless --no-draw --autoplay-skill 0.3 --signed-in --scene Game --setting GetTutorial=1"
                       " --frames " + std::to_string(frames) + " --seed " + std::to_string(seed) + " --data-dir '" +
                       dataDir.string() + "' --services " + services);
}

// No server listens here: connections are refused at once.
inline const char* kNobody = "http://127.0.0.1:9";

struct BotRun {
  std::string game;  // the journal of its first game, as the game queued it
  std::string run;   // the journal of the whole run
};

// A bot run with `seed`, made once per seed.
inline const BotRun& botRun(int seed = 3) {
  static std::map<int, BotRun> made;
  if (!made.count(seed)) {
    static TempDir dir("server-journals");
    const fs::path data = dir.path / std::to_string(seed);
    playBotGame(data, kNobody, 1400, seed);
    BotRun& r = made[seed];
    const auto files = outbox(data);
    if (!files.empty()) r.game = apptest::readFile(files.front());
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(data / "journals", ec)) r.run = apptest::readFile(e.path());
  }
  return made[seed];
}
inline const std::string& botJournal(int seed = 3) { return botRun(seed).game; }

// The photo file of a data directory: `kind` "none", "one" and "three" hold that many small photos,
// "unreadable" is a file that does not load as one, "damaged" the file of three photos cut short.
inline void putPhotoFile(const fs::path& dataDir, const std::string& kind) {
  fs::create_directories(dataDir);
  const fs::path file = dataDir / "userdata.dat";
  if (kind == "unreadable") {
    std::ofstream(file, std::ios::binary) << "these bytes are no photo set";
    return;
  }
  menu::PhotoSet set;
  const std::vector<int> sides = kind == "none" ? std::vector<int>{} : kind == "one" ? std::vector<int>{16}
                                                                                      : std::vector<int>{8, 16, 8};
  for (int side : sides) {
    set.bytes.emplace_back(static_cast<std::size_t>(side * side * 3), static_cast<uint8_t>(side * 9));
    set.width.push_back(side);
    set.height.push_back(side);
  }
  std::string error;
  menu::saveFile(file, set, error);
  if (kind == "damaged") fs::resize_file(file, fs::file_size(file) / 2);
}

// A weak bot's game from the menu (it taps play) with the photo file `kind`, signed in: the journal
// as the game queued it and the photo count that waits beside it.
struct PhotoGame {
  std::string journal, photos;
};
inline const PhotoGame& photoGame(const std::string& kind) {
  static std::map<std::string, PhotoGame> made;
  if (!made.count(kind)) {
    static TempDir dir("server-photo-journals");
    const fs::path data = dir.path / kind;
    putPhotoFile(data, kind);
    apptest::exec("--headless --no-draw --autoplay-skill 0.3 --signed-in --setting GetTutorial=1 --frames 2500"
                  " --seed 3 --data-dir '" + data.string() + "' --services " + kNobody);
    PhotoGame& g = made[kind];
    const auto files = outbox(data);
    if (!files.empty()) {
      g.journal = apptest::readFile(files.front());
      g.photos = apptest::readFile(files.front().string() + ".photos");
    }
  }
  return made[kind];
}

// The API on a SQLite store in a scratch folder, served from a thread of its own.
class TestServer {
 public:
  // `port` 0: any free one.
  explicit TestServer(fistlane::server::ApiConfig config = {}, const std::string& dbPath = {}, int fixedPort = 0)
      : dir_("server") {
    // Replays run in child processes as in the real server; "-" keeps them in this process.
    if (config.verifier.empty()) config.verifier = std::string(FISTLANE_BINARY_DIR) + "/src/server/fistlane-server";
    if (config.verifier == "-") config.verifier.clear();
    store = fistlane::server::openSqliteStore(dbPath.empty() ? (dir_.path / "fistlane.db").string() : dbPath);
    api_ = std::make_unique<fistlane::server::Api>(*store, std::move(config));
    api_->install(http_);
    http_.set_tcp_nodelay(true);
    port = fixedPort ? (http_.bind_to_port("127.0.0.1", fixedPort) ? fixedPort : -1) : http_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http_.listen_after_bind(); });
  }
  ~TestServer() { stop(); }
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(60);
    c.set_tcp_nodelay(true);
    return c;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  void stop() {
    http_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::unique_ptr<fistlane::server::Store> store;
  int port = 0;

 private:
  TempDir dir_;
  httplib::Server http_;
  std::unique_ptr<fistlane::server::Api> api_;
  std::thread thread_;
};

}  // namespace servertest
