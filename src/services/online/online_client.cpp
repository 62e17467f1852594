// The worker of the desktop client: registers the player once, empties the outbox, reads the board.
#include "services/online/online_client.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <fstream>
#include <iterator>

namespace fistlane {

namespace fs = std::filesystem;

namespace {

std::string machineId() {
  std::ifstream f("/etc/machine-id", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::vector<unsigned char> machineKey(const fs::path& dataDir) {
  const std::string material = "fistlane player token\n" + machineId() + "\n" +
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

namespace {

OnlineOptions sealedOnThisMachine(OnlineOptions o) {
  const fs::path dir = o.dataDir;
  if (!o.sealToken) o.sealToken = [dir](const std::string& t) { return sealToken(t, dir); };
  if (!o.openToken) o.openToken = [dir](const std::string& t) { return openToken(t, dir); };
  return o;
}

}  // namespace

OnlineClient::OnlineClient(OnlineOptions options) : session_(sealedOnThisMachine(std::move(options))) {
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

void OnlineClient::gameEnded(EndedGame game) {
  {
    std::lock_guard lock(mutex_);
    if (!once_.first(game)) return;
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

OnlineAnswer OnlineClient::call(const OnlineRequest& q, int readTimeout) {
  httplib::Client cli(session_.options().url);
  cli.set_connection_timeout(2);
  cli.set_read_timeout(readTimeout);
  httplib::Headers headers;
  if (!q.bearer.empty()) headers.emplace("Authorization", "Bearer " + q.bearer);
  if (!q.photos.empty()) headers.emplace("Fistlane-Photos", q.photos);
  auto r = q.method == "GET" ? cli.Get(q.path, headers) : cli.Post(q.path, headers, q.body, q.contentType);
  if (!r) return {0, "", httplib::to_string(r.error())};
  return {r->status, r->body, ""};
}

bool OnlineClient::ensurePlayer() {
  return session_.loadPlayer() || session_.takeNewPlayer(call(session_.newPlayer()));
}

// true when every file could be handed over (or refused for good).
bool OnlineClient::sendOutbox(bool lastTry) {
  const std::vector<fs::path> files = session_.outboxFiles();
  for (const fs::path& p : files) {
    // The server replays each game before it answers; the run's end waits for that only so long.
    const OnlineAnswer answer = call(session_.sendGame(p), lastTry ? 10 : 60);
    switch (session_.takeGameAnswer(p, answer, files.size())) {
      case OnlineSession::Sent::Taken: {
        std::lock_guard lock(mutex_);
        ++workerSent_;
        break;
      }
      case OnlineSession::Sent::Refused:
        break;
      default:
        return false;
    }
  }
  return true;
}

void OnlineClient::fetchBoard() {
  auto rows = session_.takeBoard(call(session_.board()));
  if (!rows) return;
  std::lock_guard lock(mutex_);
  workerBoard_ = std::move(*rows);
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
    session_.fileGames(games, stopping);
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
      const auto wait = std::chrono::duration<double>(ok ? 3600.0 : session_.options().retrySeconds);
      wake_.wait_for(lock, wait, [&] { return stop_ || !ended_.empty() || (ok && boardWanted_); });
    }
  }
}

}  // namespace fistlane
