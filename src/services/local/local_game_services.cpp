// The local player profile: sign-in, achievements and score board in a JSON file, the leaderboard screen.
#include "services/local/local_game_services.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <nlohmann/json.hpp>

#include "config.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "services/local/overlay.h"

namespace fistlane {

namespace {

namespace ov = overlay;
using nlohmann::json;

bool knownAchievement(const std::string& id) {
  return id == config::achievement_first_date || id == config::achievement_one_hundred;
}
bool knownBoard(const std::string& id) { return id == config::leaderboard_ratings; }

int64_t systemClock() { return int64_t(std::time(nullptr)); }

}  // namespace

std::string LocalGameServices::formatDate(int64_t s) {
  const std::time_t t = std::time_t(s);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "1970-01-01T00:00:00Z";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string LocalGameServices::toJson(const GameProfile& p) {
  json j;
  j["version"] = 1;
  j["player"] = "local";
  json ach = json::object();
  for (const auto& [id, progress] : p.achievements) ach[id] = progress;
  j["achievements"] = ach;
  json boards = json::object();
  for (const auto& [id, entries] : p.boards) {
    json list = json::array();
    for (const auto& e : entries) list.push_back({{"score", e.score}, {"date", e.date}});
    boards[id] = list;
  }
  j["leaderboards"] = boards;
  return j.dump(2) + "\n";
}

bool LocalGameServices::fromJson(const std::string& text, GameProfile& out, std::string& error) {
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (!j.is_object() || !j.contains("version") || !j["version"].is_number_integer()) {
    error = "not a profile (no version)";
    return false;
  }
  if (j["version"].get<int64_t>() != 1) {
    error = "unknown profile version " + j["version"].dump();
    return false;
  }
  GameProfile p;
  if (j.contains("achievements")) {
    const json& a = j["achievements"];
    if (!a.is_object()) {
      error = "\"achievements\" is not an object";
      return false;
    }
    for (const auto& [id, v] : a.items()) {
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        error = "achievement \"" + id + "\" has no numeric progress";
        return false;
      }
      p.achievements[id] = std::clamp(v.get<double>(), 0.0, 100.0);
    }
  }
  if (j.contains("leaderboards")) {
    const json& b = j["leaderboards"];
    if (!b.is_object()) {
      error = "\"leaderboards\" is not an object";
      return false;
    }
    for (const auto& [id, list] : b.items()) {
      if (!list.is_array()) {
        error = "leaderboard \"" + id + "\" is not a list";
        return false;
      }
      auto& entries = p.boards[id];
      for (const json& e : list) {
        if (!e.is_object() || !e.contains("score") || !e["score"].is_number_integer() || !e.contains("date") ||
            !e["date"].is_string()) {
          error = "leaderboard \"" + id + "\" has an entry without an integer score and a date";
          return false;
        }
        entries.push_back({e["score"].get<int64_t>(), e["date"].get<std::string>()});
      }
      // Best first, whatever order an edited file has; equal scores keep their order (older first).
      std::stable_sort(entries.begin(), entries.end(),
                       [](const ScoreEntry& x, const ScoreEntry& y) { return x.score > y.score; });
    }
  }
  out = std::move(p);
  return true;
}

LocalGameServices::LocalGameServices(fl::Engine& engine, bool signedOut, std::function<int64_t()> clock)
    : engine_(engine), signedOut_(signedOut), clock_(clock ? std::move(clock) : systemClock) {
  load();
}

LocalGameServices::~LocalGameServices() {
  if (fl::Object* s = screen_.get()) s->destroy();  // its close control calls back into this object
}

std::filesystem::path LocalGameServices::filePath() const { return engine_.files().path(kFileName); }

void LocalGameServices::load() {
  const auto path = filePath();
  if (!fl::somethingAt(path)) return;  // a new player
  std::string what;  // "PATH: why" or "PATH is damaged (why)"
  if (auto bytes = fl::readFile(path, kMaxFileBytes, what)) {
    std::string why;
    if (fromJson(std::string(bytes->begin(), bytes->end()), profile_, why)) return;
    what = path.string() + " is damaged (" + why + ")";
  }
  // Damaged, or no file at all (a FIFO, a folder, a link to nothing): start empty, but keep what was
  // there where a person can look at it ("x.bad", else "x.bad2" ... "x.bad99", an older one never
  // replaced), and never write over it in its place.
  std::string moveError;
  if (const auto bad = fl::moveAside(path, ".bad", 99, moveError)) {
    engine_.log().warn("game services: " + what + "; kept as " + bad->string() + ", starting with an empty profile");
  } else {
    readOnly_ = true;
    engine_.log().warn("game services: " + what + " and cannot be moved aside (" + moveError +
                       "); playing with an empty profile that is not saved");
  }
  profile_ = {};
}

bool LocalGameServices::save(std::string& error) {
  if (readOnly_) {
    error = "the damaged profile file could not be moved aside";
    return false;
  }
  if (!engine_.files().ensureDir(error)) return false;
  const std::string text = toJson(profile_);
  return engine_.files().replace(filePath(), std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
}

void LocalGameServices::later(Done done, bool ok) {
  if (done) pending_.emplace_back(std::move(done), ok);
}

void LocalGameServices::signIn(Done done) {
  if (signedOut_) {
    engine_.log().info("game services: the player is signed out");
    return later(std::move(done), false);
  }
  signedIn_ = true;
  later(std::move(done), true);
}

void LocalGameServices::reportProgress(const std::string& id, double progress, Done done) {
  if (!signedIn_) return later(std::move(done), false);  // nobody to credit: dropped, like the real client
  if (!knownAchievement(id) || !std::isfinite(progress)) {
    engine_.log().warn("game services: rejected progress for achievement \"" + id + "\"");
    return later(std::move(done), false);
  }
  progress = std::clamp(progress, 0.0, 100.0);
  auto it = profile_.achievements.find(id);
  // Progress never goes back, and a report that changes nothing writes nothing (the game repeats
  // the one-hundred report on every hit).
  const double old = it == profile_.achievements.end() ? -1.0 : it->second;
  if (old >= progress) return later(std::move(done), true);
  profile_.achievements[id] = progress;
  std::string error;
  if (!save(error)) {
    engine_.log().warn("game services: cannot save the profile: " + error);
    return later(std::move(done), false);
  }
  if (progress >= 100.0) engine_.log().info("game services: achievement unlocked " + id);
  later(std::move(done), true);
}

void LocalGameServices::reportScore(int64_t score, const std::string& boardId, Done done) {
  if (!signedIn_) return later(std::move(done), false);
  if (!knownBoard(boardId)) {
    engine_.log().warn("game services: rejected score for leaderboard \"" + boardId + "\"");
    return later(std::move(done), false);
  }
  // Every report is kept, best first; after the equal scores already there, so the older one keeps its
  // place (and its date is the day that best was first reached).
  auto& entries = profile_.boards[boardId];
  auto at = std::find_if(entries.begin(), entries.end(), [&](const ScoreEntry& e) { return e.score < score; });
  entries.insert(at, ScoreEntry{score, formatDate(clock_())});
  if (entries.size() > kMaxReports) entries.resize(kMaxReports);
  std::string error;
  if (!save(error)) {
    engine_.log().warn("game services: cannot save the profile: " + error);
    return later(std::move(done), false);
  }
  later(std::move(done), true);
}

void LocalGameServices::showLeaderboard() { screenWanted_ = true; }

void LocalGameServices::update() {
  if (screenWanted_) {
    screenWanted_ = false;
    if (!screen_ && engine_.hasSceneLoaded()) buildScreen();
  }
  std::vector<std::pair<Done, bool>> calls;
  calls.swap(pending_);
  for (auto& [done, ok] : calls) done(ok);
}

void LocalGameServices::buildScreen() {
  fl::Object& root = ov::canvas(engine_.scene(), "Leaderboard", ov::kScreenOrder);
  fl::Object& shade = ov::image(root, "Shade", ov::fill(), ov::shadeColor, "", true);
  fl::Object& panel = ov::image(shade, "Panel", ov::centred({0.f, 0.f}, {940.f, 1500.f}), ov::panelColor, "rounded");
  ov::image(panel, "Trophy", ov::centred({0.f, 600.f}, {200.f, 200.f}), fl::yellowColor, "trophy");
  ov::text(panel, "Title", ov::centred({0.f, 440.f}, {800.f, 100.f}), "Leaderboard", 72, fl::whiteColor);
  close_ = &ov::button(panel, "Close", ov::topRight({30.f, 30.f}, {120.f, 120.f}), fl::whiteColor, "cross", [this] {
    if (fl::Object* s = screen_.get()) s->destroy();
    screen_ = close_ = nullptr;
  });
  const auto it = profile_.boards.find(config::leaderboard_ratings);
  std::vector<ScoreEntry> entries = it == profile_.boards.end() ? std::vector<ScoreEntry>{} : it->second;
  const auto shared = sharedBoard ? sharedBoard() : std::nullopt;
  if (sharedBoard && !shared)
    ov::text(panel, "LocalOnly", ov::centred({0.f, 380.f}, {800.f, 60.f}), "Local scores only", 40, ov::dimColor);
  if (shared) {  // the shared board: rank, score and the player's name where the date was
    entries.clear();
    for (const SharedRow& r : *shared) entries.push_back({r.score, r.name});
  }
  if (!signedIn_) {
    ov::text(panel, "Empty", ov::centred({0.f, 0.f}, {800.f, 100.f}), "Not signed in", 56, ov::dimColor);
  } else if (entries.empty()) {
    ov::text(panel, "Empty", ov::centred({0.f, 0.f}, {800.f, 100.f}), "No scores yet", 56, ov::dimColor);
  }
  // The shared board lists its players as the server ranks them. The local one has one row per player,
  // with the best of that player's reports and the day it was made: one game reported twice (a game
  // over, a continue, a second game over) shows once. This profile is the one player of this device;
  // its reports are best first.
  struct Row {
    int64_t rank;
    std::string player;
    int64_t score;
    std::string date;
  };
  std::vector<Row> rows;
  if (shared) {
    for (const SharedRow& r : *shared) rows.push_back({r.rank, r.name, r.score, ""});
  } else if (signedIn_ && !entries.empty()) {
    rows.push_back({1, kPlayerName, entries.front().score, entries.front().date.substr(0, 10)});
  }
  for (std::size_t i = 0; i < rows.size() && i < kBoardSize; ++i) {
    const float y = 320.f - float(i) * 100.f;
    const fl::Color c = i == 0 ? fl::yellowColor : fl::whiteColor;
    fl::Object& row = ov::image(panel, "Row" + std::to_string(i), ov::centred({0.f, y}, {840.f, 88.f}),
                                i % 2 ? ov::panelColor : ov::tileColor);
    ov::text(row, "Rank", ov::centred({-370.f, 0.f}, {80.f, 80.f}), std::to_string(rows[i].rank), 52, c);
    ov::text(row, "Player", ov::centred({-215.f, 0.f}, {220.f, 80.f}), rows[i].player, 48, c, fl::Text::Align::Left);
    ov::text(row, "Score", ov::centred({40.f, 0.f}, {260.f, 80.f}), std::to_string(rows[i].score), 56, c,
             fl::Text::Align::Right);
    ov::text(row, "Date", ov::centred({290.f, 0.f}, {240.f, 80.f}), rows[i].date, 44, ov::dimColor);
  }
  screen_ = &root;
}

}  // namespace fistlane
