// The online client's flag and its place in the run: it stands between the game and the local game
// services, so the game's calls, answers, journal and trace are those of an offline run.
#include "app/online_hooks.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/loop.h"
#include "menu/store/photo_file.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "services/local/local_game_services.h"
#ifndef __EMSCRIPTEN__
#include "services/online/online_client.h"
#endif

namespace fistlane {

namespace {

// Feeds nothing: it only learns which frame is about to run, for the journal of a game that ends in it.
class FrameCounter : public InputSource {
 public:
  explicit FrameCounter(uint64_t& frame) : frame_(frame) {}
  bool feed(fl::Engine&, uint64_t frame) override {
    frame_ = frame;
    return true;
  }

 private:
  uint64_t& frame_;
};

struct Online {
  uint64_t frame = 0;
  std::string photos;  // the photo set at the run's start, for the server (see EndedGame)
  std::shared_ptr<OnlineLink> client;
  std::unique_ptr<OnlineGameServices> games;
};

#ifndef __EMSCRIPTEN__
bool checkUrl(const std::string& v, std::string& error) {
  if (v == "local" || v.rfind("http://", 0) == 0 || v.rfind("https://", 0) == 0) return true;
  error = "--services: \"" + v + "\" is neither local nor an http:// or https:// address";
  return false;
}
#endif

}  // namespace

std::string photoCount(const std::vector<uint8_t>* bytes) {
  menu::PhotoSet set;
  std::string why;
  return bytes && menu::decode(*bytes, set, why) ? std::to_string(set.size()) : "unreadable";
}

std::string gameJournal(const std::string& bytes, uint64_t frames, JournalSummary summary, std::string& error,
                        bool* later) {
  Journal j;
  if (!parseJournal(bytes, j, error)) return {};
  if (j.frames.size() < frames) {
    if (later) *later = true;
    error = "the journal holds " + std::to_string(j.frames.size()) + " frames, the game ended in frame " +
            std::to_string(frames);
    return {};
  }
  std::string records;
  for (uint64_t i = 0; i < frames; ++i) encodeFrame(i ? &j.frames[i - 1] : nullptr, j.frames[i], records);
  summary.frames = frames;
  return encodeHeader(j.header) + records + encodeSummary(summary, hashText(records));
}

OnlineOptions onlineOptions(std::string url, fl::Engine& engine) {
  OnlineOptions oo;
  while (!url.empty() && url.back() == '/') url.pop_back();
  oo.url = url;
  oo.dataDir = engine.files().dataDir();
  oo.gameJournal = [](const EndedGame& g, std::string& why, bool& later) {
    std::ifstream f(g.journalPath, std::ios::binary);
    if (!f) return why = "cannot read " + g.journalPath, std::string();
    const std::string bytes{std::istreambuf_iterator<char>(f), {}};
    JournalSummary s;
    s.score = g.score;
    s.lives = g.lives;
    return gameJournal(bytes, g.frames, s, why, &later);
  };
  oo.log = [](const std::string& line) { std::fprintf(stderr, "fistlane: %s\n", line.c_str()); };
  return oo;
}

bool installOnline(fl::Engine& engine, RunParts& run, std::shared_ptr<OnlineLink> client,
                   std::unique_ptr<InputSource>& frames, std::string& error) {
  if (!engine.services().games) return error = "--services: no game services to stand in front of", false;
  auto online = std::make_shared<Online>();
  online->client = std::move(client);
  Online* state = online.get();
  // The journal keeps only the photo file's hash; the server replays on stand-ins of this count,
  // taken from the bytes the run reads for that hash at its start (the file is read once).
  run.photoFileRead = [state](const std::vector<uint8_t>* bytes) { state->photos = photoCount(bytes); };
  fl::Engine* e = &engine;
  online->games = std::make_unique<OnlineGameServices>(
      *engine.services().games, *online->client, [state, e, &run](int64_t score) {
        if (run.journalPath.empty()) return;  // an unrecorded run has no journal to prove its game
        EndedGame g;
        g.journalPath = run.journalPath;
        g.frames = state->frame + 1;
        g.score = score;
        g.lives = gameSummary(*e).lives;
        g.photos = state->photos;
        state->client->gameEnded(std::move(g));
      });
  if (auto* local = dynamic_cast<LocalGameServices*>(engine.services().games)) {
    OnlineLink* link = online->client.get();
    local->sharedBoard = [link]() -> std::optional<std::vector<LocalGameServices::SharedRow>> {
      if (!link->online() || !link->hasBoard()) return std::nullopt;
      std::vector<LocalGameServices::SharedRow> rows;
      for (const SharedBoardRow& r : link->board())
        rows.push_back({r.rank, (r.name.empty() ? std::string("Player") : r.name) + (r.mine ? " (you)" : ""), r.score});
      return rows;
    };
  }
  fl::Services s = engine.services();
  s.games = online->games.get();
  s.update = [inner = s.update, state] {
    if (inner) inner();
    state->client->deliver();
  };
  engine.setServices(s);
  frames = std::make_unique<FrameCounter>(online->frame);
  run.owned.push_back(online);
  return true;
}

#ifdef __EMSCRIPTEN__
// The page sets up its services itself (src/app/web); the replayer has no use for a server.
void addOnlineHooks(AppHooks&) {}
#else
void addOnlineHooks(AppHooks& hooks) {
  hooks.extraFlags.push_back({"--services", "the leaderboard server, http://HOST:PORT (default: local, offline)", true,
                              checkUrl});
  hooks.setups.push_back([](fl::Engine& engine, const AppOptions& o, RunParts& run, std::string& error) {
    const auto it = o.extra.find("--services");
    if (it == o.extra.end() || it->second == "local" || !o.replayFile.empty()) return true;
    std::unique_ptr<InputSource> frames;
    if (!installOnline(engine, run, std::make_shared<OnlineClient>(onlineOptions(it->second, engine)), frames, error))
      return false;
    run.inputs.push_back(std::move(frames));
    return true;
  });
}
#endif

}  // namespace fistlane
