// The worker of the online client: registers the player once, empties the outbox, reads the board.
#include "services/online/online_client.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

namespace fistlane {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Writes through a temporary file and a rename, so a crash leaves the old file or the new one.
bool writeFile(const fs::path& p, const std::string& bytes, bool secret = false) {
  const fs::path tmp = p.string() + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!(f << bytes) || !f.flush()) return false;
  }
  if (secret) ::chmod(tmp.c_str(), 0600);
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

std::vector<unsigned char> machineKey(const fs::path& dataDir) {
  const std::string material = "fistlane player token\n" + readFile("/etc/machine-id") + "\n" +
                               fs::weakly_canonical(dataDir).string();
  std::vector<unsigned char> key(32);
  unsigned int n = 0;
  EVP_Digest(material.data(), material.size(), key.data(), &n, EVP_sha256(), nullptr);
  return key;
}

std::string toHex(const unsigned char* p, std::size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
  return s;
}
std::vector<unsigned char> fromHex(const std::string& s) {
  std::vector<unsigned char> out;
  auto v = [](char c) { return c >= 'a' ? c - 'a' + 10 : c - '0'; };
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<unsigned char>(v(s[i]) * 16 + v(s[i + 1])));
  return out;
}

}  // namespace

std::string sealToken(const std::string& token, const fs::path& dataDir) {
  const auto key = machineKey(dataDir);
  unsigned char iv[12], tag[16];
  if (RAND_bytes(iv, sizeof iv) != 1) return {};
  std::vector<unsigned char> out(token.size() + 16);
  int len = 0, fin = 0;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  const bool ok = c && EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key.data(), iv) == 1 &&
                  EVP_EncryptUpdate(c, out.data(), &len, reinterpret_cast<const unsigned char*>(token.data()),
                                    static_cast<int>(token.size())) == 1 &&
                  EVP_EncryptFinal_ex(c, out.data() + len, &fin) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag) == 1;
  EVP_CIPHER_CTX_free(c);
  if (!ok) return {};
  return toHex(iv, sizeof iv) + toHex(tag, sizeof tag) + toHex(out.data(), static_cast<std::size_t>(len + fin));
}

std::string openToken(const std::string& sealed, const fs::path& dataDir) {
  const auto bytes = fromHex(sealed);
  if (bytes.size() <= 28) return {};
  const auto key = machineKey(dataDir);
  std::vector<unsigned char> tag(bytes.begin() + 12, bytes.begin() + 28);
  std::vector<unsigned char> out(bytes.size());
  int len = 0, fin = 0;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  const bool ok = c && EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, key.data(), bytes.data()) == 1 &&
                  EVP_DecryptUpdate(c, out.data(), &len, bytes.data() + 28, static_cast<int>(bytes.size() - 28)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag.data()) == 1 &&
                  EVP_DecryptFinal_ex(c, out.data() + len, &fin) == 1;
  EVP_CIPHER_CTX_free(c);
  if (!ok) return {};
  return std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(len + fin));
}

OnlineClient::OnlineClient(OnlineOptions options) : options_(std::move(options)) {
  std::error_code ec;
  fs::create_directories(outbox(), ec);
  thread_ = std::thread([this] { work(); });
}

OnlineClient::~OnlineClient() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void OnlineClient::note(const std::string& line) {
  if (options_.log) options_.log(line);
}

void OnlineClient::gameEnded(EndedGame game) {
  {
    std::lock_guard lock(mutex_);
    // Two hits in the frame of the last heart report the score twice: one game, one journal.
    if (game.journalPath == lastEnded_.first && game.frames == lastEnded_.second) return;
    lastEnded_ = {game.journalPath, game.frames};
    ended_.push_back(std::move(game));
  }
  wake_.notify_all();
}

void OnlineClient::wantBoard() {
  {
    std::lock_guard lock(mutex_);
    boardWanted_ = true;
  }
  wake_.notify_all();
}

void OnlineClient::deliver() {
  std::lock_guard lock(mutex_);
  online_ = workerOnline_;
  sent_ = workerSent_;
  if (boardReady_) {
    board_ = workerBoard_;
    hasBoard_ = true;
    boardReady_ = false;
  }
}

std::size_t OnlineClient::queued() const {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(outbox(), ec))
    if (e.path().extension() == ".fljournal") ++n;
  return n;
}

void OnlineClient::fileGames(std::deque<EndedGame>& games, bool last) {
  std::deque<EndedGame> notYet;
  for (const EndedGame& g : games) {
    std::string error;
    bool later = false;
    const std::string bytes = options_.gameJournal ? options_.gameJournal(g, error, later) : std::string();
    if (bytes.empty() && later && !last) {
      notYet.push_back(g);
      continue;
    }
    if (bytes.empty()) {
      note("online: the game of score " + std::to_string(g.score) + " cannot be sent: " + error);
      continue;
    }
    const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
    const fs::path p = outbox() / (std::to_string(stamp) + "-" + std::to_string(g.frames) + ".fljournal");
    // The count first: a journal never waits in the outbox without it.
    if (!g.photos.empty() && !writeFile(photosFile(p), g.photos)) {
      note("online: cannot write " + photosFile(p).string());
      continue;
    }
    if (!writeFile(p, bytes)) note("online: cannot write " + p.string());
  }
  games = std::move(notYet);
}

bool OnlineClient::ensurePlayer() {
  if (!token_.empty()) return true;
  const fs::path file = options_.dataDir / "online.json";
  const json saved = json::parse(readFile(file), nullptr, false);
  if (saved.is_object() && saved.value("server", "") == options_.url && saved.contains("id") && saved.contains("token")) {
    token_ = openToken(saved["token"].get<std::string>(), options_.dataDir);
    playerId_ = saved["id"].get<std::string>();
    if (!token_.empty()) return true;
    note("online: the stored player cannot be opened on this machine; making a new one");
  }
  httplib::Client cli(options_.url);
  cli.set_connection_timeout(2);
  auto r = cli.Post("/v1/players", "", "application/json");
  if (!r || r->status != 201) return false;
  const json body = json::parse(r->body, nullptr, false);
  if (!body.is_object() || !body.contains("token")) return false;
  token_ = body["token"].get<std::string>();
  playerId_ = body["id"].get<std::string>();
  const std::string sealed = sealToken(token_, options_.dataDir);
  if (sealed.empty() || !writeFile(file, json{{"server", options_.url}, {"id", playerId_}, {"token", sealed}}.dump(), true))
    note("online: cannot keep the player in " + file.string());
  note("online: playing as player " + playerId_);
  return true;
}

// true when every file could be handed over (or refused for good).
bool OnlineClient::sendOutbox(bool lastTry) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(outbox(), ec))
    if (e.path().extension() == ".fljournal") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  httplib::Client cli(options_.url);
  cli.set_connection_timeout(2);
  // The server replays each game before it answers; the run's end waits for that only so long.
  cli.set_read_timeout(lastTry ? 10 : 60);
  for (const fs::path& p : files) {
    httplib::Headers headers = {{"Authorization", "Bearer " + token_}};
    if (fs::exists(photosFile(p), ec)) headers.emplace("Fistlane-Photos", readFile(photosFile(p)));
    auto r = cli.Post("/v1/games", headers, readFile(p), "application/octet-stream");
    if (!r) {
      note("online: " + options_.url + " does not answer (" + httplib::to_string(r.error()) + "); " +
           std::to_string(files.size()) + " games wait in the outbox");
      return false;
    }
    if (r->status == 200 || r->status == 201) {
      fs::remove(p, ec);
      fs::remove(photosFile(p), ec);
      const json body = json::parse(r->body, nullptr, false);
      note("online: game sent, verified score " + (body.is_object() ? body.value("score", json(0)).dump() : "?"));
      std::lock_guard lock(mutex_);
      ++workerSent_;
      continue;
    }
    if (r->status == 401) {  // the server forgot the player (a new database): register again
      token_.clear();
      fs::remove(options_.dataDir / "online.json", ec);
      return false;
    }
    if (r->status == 429 || r->status >= 500) return false;
    // Refused for good: kept aside with the server's reason, never sent again.
    fs::create_directories(outbox() / "refused", ec);
    fs::rename(p, outbox() / "refused" / p.filename(), ec);
    if (fs::exists(photosFile(p), ec)) fs::rename(photosFile(p), photosFile(outbox() / "refused" / p.filename()), ec);
    writeFile(outbox() / "refused" / (p.filename().string() + ".reason"), r->body);
    note("online: the server refused a game: " + r->body);
  }
  return true;
}

void OnlineClient::fetchBoard() {
  httplib::Client cli(options_.url);
  cli.set_connection_timeout(2);
  auto r = cli.Get("/v1/board?period=all&limit=10");
  if (!r || r->status != 200) return;
  const json body = json::parse(r->body, nullptr, false);
  if (!body.is_object() || !body.contains("entries") || !body["entries"].is_array()) return;
  std::vector<SharedBoardRow> rows;
  for (const json& e : body["entries"]) {
    if (!e.is_object()) continue;
    SharedBoardRow row;
    row.rank = e.value("rank", int64_t{0});
    row.name = e.value("name", std::string());
    row.score = e.value("score", int64_t{0});
    row.mine = e.value("player", std::string()) == playerId_;
    rows.push_back(std::move(row));
  }
  std::lock_guard lock(mutex_);
  workerBoard_ = std::move(rows);
  boardReady_ = true;
}

void OnlineClient::work() {
  std::deque<EndedGame> games;  // ended games whose journal is not yet complete wait here
  for (;;) {
    bool board = false, stopping = false;
    {
      std::lock_guard lock(mutex_);
      games.insert(games.end(), ended_.begin(), ended_.end());
      ended_.clear();
      std::swap(board, boardWanted_);
      stopping = stop_;
    }
    fileGames(games, stopping);
    if (!games.empty()) {
      // A game waits for its last frame in the journal: the main loop writes it once the frame ran.
      std::unique_lock lock(mutex_);
      boardWanted_ = boardWanted_ || board;
      wake_.wait_for(lock, std::chrono::milliseconds(20), [&] { return stop_; });
      continue;
    }
    // At the end of the run the server gets one more try (a refused connection fails at once, an
    // unanswered one after the two-second connection timeout, a slow answer after ten seconds); what
    // it does not take waits in the outbox for the next run.
    if (stopping) {
      if (ensurePlayer()) sendOutbox(true);
      return;
    }
    const bool ok = ensurePlayer() && sendOutbox(false);
    if (ok) fetchBoard();  // each round: the screen then has a fresh board when it opens
    {
      std::unique_lock lock(mutex_);
      workerOnline_ = ok;
      if (!ok && board) boardWanted_ = true;  // ask again with the next try
      const auto wait = std::chrono::duration<double>(ok ? 3600.0 : options_.retrySeconds);
      wake_.wait_for(lock, wait, [&] { return stop_ || !ended_.empty() || (ok && boardWanted_); });
    }
  }
}

void OnlineGameServices::reportScore(int64_t score, const std::string& board, Done done) {
  inner_.reportScore(score, board, std::move(done));
  if (ended_) ended_(score);
}

void OnlineGameServices::showLeaderboard() {
  client_.wantBoard();
  inner_.showLeaderboard();
}

}  // namespace fistlane
