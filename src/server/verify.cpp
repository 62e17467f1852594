// The replay of a submitted journal, as `fistlane --headless --no-draw --replay` would run it, with a
// frame cap, a time cap and the game-over checks a leaderboard needs.
#include "server/verify.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "app/journal.h"
#include "app/loop.h"
#include "app/service_log.h"
#include "menu/store/data_transistor.h"
#include "menu/store/photo_file.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "player/moving_char.h"
#include "scenes/scenes.h"
#include "services/local/local_services.h"

namespace fistlane::server {

namespace {

Verdict refuse(std::string code, std::string message) {
  Verdict v;
  v.code = std::move(code);
  v.message = std::move(message);
  return v;
}

// A data directory of the replay's own, gone when the replay is.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    char tmpl[] = "/tmp/fistlane-verify-XXXXXX";
    if (mkdtemp(tmpl)) path = tmpl;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

bool gameOver(fl::Engine& engine) {
  if (!engine.hasSceneLoaded() || engine.scene().name() != "Game") return false;
  fl::Object* ch = engine.scene().find("Char");
  const MovingChar* m = ch ? ch->get<MovingChar>() : nullptr;
  return m && m->GameOver;
}

bool inMenu(fl::Engine& engine) { return engine.hasSceneLoaded() && engine.scene().name() == "Menu"; }

// A photo file of `count` stand-in pictures (one pixel each, every one different), or one that does
// not load when the player's could not be read either.
bool writeStandIns(const std::filesystem::path& file, const PhotoCount& photos, std::string& error) {
  if (photos.unreadable) {
    std::string text = "not a photo file";
    return fl::replaceFile(file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), error);
  }
  menu::PhotoSet set;
  for (int i = 0; i < photos.count; ++i) {
    set.bytes.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 128});
    set.width.push_back(1);
    set.height.push_back(1);
  }
  return menu::saveFile(file, set, error);
}

}  // namespace

std::optional<PhotoCount> parsePhotoCount(const std::string& text) {
  if (text == "unreadable") return PhotoCount{true, 0};
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int n = std::stoi(text);
  if (n > kMaxPhotos) return std::nullopt;
  return PhotoCount{false, n};
}

Verdict verifyJournal(const std::string& bytes, const VerifyLimits& limits, const std::optional<PhotoCount>& photos) {
  Journal j;
  std::string error;
  if (!parseJournal(bytes, j, error)) return refuse("journal_damaged", error);
  if (!j.summary || j.cutShort) return refuse("journal_unclosed", "the journal has no closing record");
  if (j.frames.empty()) return refuse("journal_damaged", "the journal holds no frame");
  if (j.frames.size() > limits.maxFrames)
    return refuse("game_too_long", "the journal holds " + std::to_string(j.frames.size()) + " frames; at most " +
                                       std::to_string(limits.maxFrames) + " are replayed");
  if (!j.summary->score) return refuse("not_finished", "the journal does not end in a game");
  // The gallery's picker lists the pictures on the player's device and the permission prompt depends
  // on what the device remembers; neither travels with the journal.
  for (const JournalFrame& f : j.frames)
    for (const std::string& a : f.answers)
      if (a.rfind("{\"service\":\"gallery\"", 0) == 0)
        return refuse("photos_unsupported",
                      "the run opened the phone's gallery; the pictures it showed are not sent, so it cannot be replayed");
  // A run that began with a photo set needs its count as soon as the menu loads it (a run of the
  // "Game" scene alone never does).
  const bool uncounted = !j.header.photos.empty() && !photos;
  auto refuseUncounted = [] {
    return refuse("photos_uncounted",
                  "the run began with a photo set; send how many photos it held (Fistlane-Photos: N or unreadable)");
  };
  if (uncounted && j.header.scene != "Game") return refuseUncounted();

  Scratch scratch;
  if (scratch.path.empty()) return refuse("internal", "no scratch directory for the replay");
  if (!j.header.photos.empty() && photos) {
    std::string why;
    if (!writeStandIns(scratch.path / "userdata.dat", *photos, why)) return refuse("internal", "stand-in photos: " + why);
  }
  // The store is static: no photo set of an earlier replay in this process may reach this one.
  DataTransistor::UserData.reset();
  fl::EngineDesc desc;
  desc.seed = j.header.seed;
  desc.dataDir = scratch.path;
  desc.screenSize = {static_cast<float>(j.header.width), static_cast<float>(j.header.height)};
  desc.echoLog = false;
  // Declared before the engine: the scene's behaviours still call the services as it goes.
  ServiceLog serviceLog;
  std::unique_ptr<LocalServices> local;
  LocalServiceOptions so;
  if (!parseAdsMode(j.header.ads, so.ads)) return refuse("journal_damaged", "unknown advert mode " + j.header.ads);
  so.signedOut = j.header.games == "signed-out";
  so.clock = [] { return int64_t{0}; };
  fl::Engine engine(desc);
  scenes::registerAll(engine);
  if (!engine.hasScene(j.header.scene)) return refuse("journal_damaged", "no scene named " + j.header.scene);
  local = std::make_unique<LocalServices>(makeLocalServices(engine, so));
  if (j.header.games == "signed-in") local->games->signIn(nullptr);
  engine.setServices(local->services);
  engine.setServices(serviceLog.wrap(engine.services()));
  engine.settings().eraseAll();
  for (const auto& [name, value] : j.header.settings) engine.settings().setInt(name, value);

  GameLoop loop(engine, serviceLog);
  auto input = std::make_unique<JournalInput>(j);
  JournalInput* replay = input.get();
  loop.add(std::move(input));
  loop.checkAgainst(replay);
  engine.loadScene(j.header.scene);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.maxSeconds);
  const uint64_t last = j.frames.size() - 1;
  std::optional<uint64_t> overAt;
  double gameTime = 0;
  for (uint64_t f = 0; f <= last; ++f) {
    if ((f & 63) == 0 && std::chrono::steady_clock::now() > deadline)
      return refuse("replay_timeout", "the replay took longer than " + std::to_string(limits.maxSeconds) + " s");
    const float dt = replay->frameTime(f);
    gameTime += dt;
    const GameLoop::Step step = loop.frame(dt, error);
    if (uncounted && inMenu(engine)) return refuseUncounted();
    if (step == GameLoop::Step::Failed) return refuse("replay_diverged", error);
    if (step == GameLoop::Step::Ended) return refuse("journal_damaged", "the journal ended early");
    const bool over = gameOver(engine);
    if (over && !overAt) overAt = f;
    if (!over) overAt.reset();  // a continue or a new game: only the last game counts
  }
  if (!overAt) return refuse("not_finished", "the game in the journal never reaches game over");
  if (*overAt != last)
    return refuse("not_finished", "the journal goes on " + std::to_string(last - *overAt) +
                                      " frames after its game over; it must end with it");
  const JournalSummary now = gameSummary(engine);
  if (!now.score || now.score != j.summary->score)
    return refuse("score_mismatch", "the journal claims score " + std::to_string(*j.summary->score) +
                                        ", its replay reaches " + (now.score ? std::to_string(*now.score) : "none"));
  Verdict v;
  v.ok = true;
  v.score = *now.score;
  v.frames = j.frames.size();
  v.gameSeconds = gameTime;
  return v;
}

}  // namespace fistlane::server
