// The outbox, the stored player and the meaning of the server's answers (docs/server.md).
#include "services/online/online_protocol.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <span>

#include "platform/files.h"

namespace fistlane {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The bytes of a regular file, or nothing: a missing file, a directory in its place or a file past
// any journal's size are all empty (a directory read through a stream threw and ended the game).
std::string readFile(const fs::path& p) {
  std::string error;
  const auto bytes = fl::readFile(p, 64u << 20, error);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// Whole or not at all, synced to disk before it takes the name (fl::replaceFile): a crash or a full
// disk leaves the old file or the new one, never half a journal or an empty online.json, and no
// temporary behind. A secret is 0600 from its first byte. False with the reason in `error`.
bool writeFile(const fs::path& p, const std::string& bytes, std::string& error, bool secret = false) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return fl::replaceFile(p, std::span<const uint8_t>(data, bytes.size()), error, secret ? 0600 : 0644);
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
  if (!g.photos.empty() && !writeFile(photosFile(p), g.photos, error)) {
    note("online: the game of score " + std::to_string(g.score) + " is not kept: " + error);
    return true;
  }
  if (!writeFile(p, bytes, error)) {
    note("online: the game of score " + std::to_string(g.score) + " is not kept: " + error);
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
  std::string error = kept.empty() ? "the token cannot be sealed" : "";
  if (kept.empty() || !writeFile(file, json{{"server", options_.url}, {"id", playerId_}, {"token", kept}}.dump(), error, true))
    note("online: cannot keep the player in " + file.string() + ": " + error);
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
  std::string error;
  if (!writeFile(outbox() / "refused" / (p.filename().string() + ".reason"), r.body, error)) note("online: " + error);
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
