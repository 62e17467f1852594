// The outbox, the stored player and the meaning of the server's answers (docs/server.md).
#include "services/online/online_protocol.h"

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

}  // namespace

OnlineSession::OnlineSession(OnlineOptions options) : options_(std::move(options)) {
  std::error_code ec;
  fs::create_directories(outbox(), ec);
}

void OnlineSession::note(const std::string& line) const {
  if (options_.log) options_.log(line);
}

void OnlineSession::stored() const {
  if (options_.stored) options_.stored();
}

std::vector<fs::path> OnlineSession::outboxFiles() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(outbox(), ec))
    if (e.path().extension() == ".fljournal") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::size_t OnlineSession::queued() const { return outboxFiles().size(); }

bool OnlineSession::fileGame(const EndedGame& g, bool last) {
  std::string error;
  bool later = false;
  const std::string bytes = options_.gameJournal ? options_.gameJournal(g, error, later) : std::string();
  if (bytes.empty() && later && !last) return false;
  if (bytes.empty()) {
    note("online: the game of score " + std::to_string(g.score) + " cannot be sent: " + error);
    return true;
  }
  const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
  const fs::path p = outbox() / (std::to_string(stamp) + "-" + std::to_string(g.frames) + ".fljournal");
  // The count first: a journal never waits in the outbox without it.
  if (!g.photos.empty() && !writeFile(photosFile(p), g.photos)) {
    note("online: cannot write " + photosFile(p).string());
    return true;
  }
  if (!writeFile(p, bytes)) {
    note("online: cannot write " + p.string());
    std::error_code ec;
    fs::remove(photosFile(p), ec);  // the outbox lists journals only: a count without one would stay for good
  }
  stored();
  return true;
}

bool OnlineSession::loadPlayer() {
  if (!token_.empty()) return true;
  const json saved = json::parse(readFile(options_.dataDir / "online.json"), nullptr, false);
  if (!saved.is_object() || saved.value("server", "") != options_.url || !saved.contains("id") ||
      !saved.contains("token"))
    return false;
  const std::string kept = saved["token"].get<std::string>();
  token_ = options_.openToken ? options_.openToken(kept) : kept;
  playerId_ = saved["id"].get<std::string>();
  if (!token_.empty()) return true;
  note("online: the stored player cannot be opened on this machine; making a new one");
  return false;
}

bool OnlineSession::takeNewPlayer(const OnlineAnswer& r) {
  if (r.status != 201) return false;
  const json body = json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("token") || !body.contains("id")) return false;
  token_ = body["token"].get<std::string>();
  playerId_ = body["id"].get<std::string>();
  const fs::path file = options_.dataDir / "online.json";
  const std::string kept = options_.sealToken ? options_.sealToken(token_) : token_;
  if (kept.empty() || !writeFile(file, json{{"server", options_.url}, {"id", playerId_}, {"token", kept}}.dump(), true))
    note("online: cannot keep the player in " + file.string());
  stored();
  note("online: playing as player " + playerId_);
  return true;
}

OnlineRequest OnlineSession::sendGame(const fs::path& file) const {
  std::error_code ec;
  return {"POST", "/v1/games", readFile(file), "application/octet-stream", token_,
          fs::exists(photosFile(file), ec) ? readFile(photosFile(file)) : std::string()};
}

OnlineSession::Sent OnlineSession::takeGameAnswer(const fs::path& p, const OnlineAnswer& r, std::size_t waiting) {
  std::error_code ec;
  if (r.status == 0) {
    note("online: " + options_.url + " does not answer (" + r.error + "); " + std::to_string(waiting) +
         " games wait in the outbox");
    return Sent::Unreachable;
  }
  if (r.status == 200 || r.status == 201) {
    fs::remove(p, ec);
    fs::remove(photosFile(p), ec);
    stored();
    const json body = json::parse(r.body, nullptr, false);
    note("online: game sent, verified score " + (body.is_object() ? body.value("score", json(0)).dump() : "?"));
    return Sent::Taken;
  }
  if (r.status == 401) {  // the server forgot the player (a new database): register again
    token_.clear();
    fs::remove(options_.dataDir / "online.json", ec);
    stored();
    return Sent::Forgotten;
  }
  if (r.status == 429 || r.status >= 500) return Sent::Busy;
  // Refused for good: kept aside with the server's reason, never sent again.
  fs::create_directories(outbox() / "refused", ec);
  fs::rename(p, outbox() / "refused" / p.filename(), ec);
  if (fs::exists(photosFile(p), ec)) fs::rename(photosFile(p), photosFile(outbox() / "refused" / p.filename()), ec);
  writeFile(outbox() / "refused" / (p.filename().string() + ".reason"), r.body);
  stored();
  note("online: the server refused a game: " + r.body);
  return Sent::Refused;
}

std::optional<std::vector<SharedBoardRow>> OnlineSession::takeBoard(const OnlineAnswer& r) const {
  if (r.status != 200) return std::nullopt;
  const json body = json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("entries") || !body["entries"].is_array()) return std::nullopt;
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
  return rows;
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
