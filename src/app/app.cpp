// The fistlane executable's body: options, engine, backend, the loop (windowed or headless), the
// journal of the run or the replay of one, the trace.
#include "app/app.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/audio_tap.h"
#include "app/journal.h"
#include "app/journal_store.h"
#include "app/loop.h"
#include "app/script.h"
#include "app/service_log.h"
#include "app/trace.h"
#include "app/version.h"
#include "backend/backend.h"
#include "platform/engine.h"
#include "platform/files.h"
#include "scenes/scenes.h"

namespace fistlane {

namespace {

// Code 2 means the request itself was wrong. Callers return the result at once, so the locals of
// runApp still clean up after themselves.
int usageError(const std::string& text) {
  std::fprintf(stderr, "fistlane: %s\n", text.c_str());
  return 2;
}
// Code 1 means the request was understood but the run, or a check on its outcome, failed.
int runError(const std::string& text) {
  std::fprintf(stderr, "fistlane: %s\n", text.c_str());
  return 1;
}

// A journal is a few kilobytes a minute; anything past this is not one of ours.
constexpr std::uintmax_t kMaxJournalBytes = std::uintmax_t(64) << 20;

// The window's own events: pointer, focus, size, close.
class LiveInput : public InputSource {
 public:
  LiveInput(Backend& backend, bool closeOnly) : backend_(backend), closeOnly_(closeOnly) {}
  // The result tells whether the window is still open. With closeOnly_ the events are polled for
  // that answer alone; dropQueued() empties the queue, so a source whose events must survive has
  // to be fed after this one.
  bool feed(fl::Engine& engine, uint64_t) override {
    const bool open = backend_.pollEvents(engine);
    if (closeOnly_) engine.input().dropQueued();
    return open;
  }

 private:
  Backend& backend_;
  bool closeOnly_;
};

// A replay without --data-dir plays in a folder of its own, so that it never touches the player's data.
struct ScratchDir {
  // Empty unless runApp made the folder itself, so a folder named by the user is never deleted.
  std::filesystem::path path;
  ~ScratchDir() {
    // The error code overload keeps remove_all from throwing out of a destructor; a folder that
    // cannot be removed is left behind.
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

// The extra flags a journal decides, as the local services and the bot read them.
bool applyJournal(const Journal& j, AppOptions& o, std::string& error) {
  // Checked before anything in o is changed.
  for (const char* f : {"--autoplay", "--autoplay-skill", "--ads", "--signed-in", "--signed-out"})
    if (o.extra.count(f)) return error = std::string("--replay takes the input and services from the journal; it cannot go with ") + f, false;
  o.seed = j.header.seed;
  o.scene = j.header.scene;
  o.width = j.header.width;
  o.height = j.header.height;
  // Without this a windowed replay would fall back to the default window size instead of the
  // recorded one.
  o.sizeGiven = true;
  // Replaces the settings given on the command line rather than adding to them.
  o.settings.assign(j.header.settings.begin(), j.header.settings.end());
  o.extra["--ads"] = j.header.ads;
  // The third recorded value, "menu", sets neither flag, which mirrors how the header is written
  // in runApp.
  if (j.header.games == "signed-out") o.extra["--signed-out"] = "1";
  if (j.header.games == "signed-in") o.extra["--signed-in"] = "1";
  // A negative count means no limit. For a journal of 500 frames, -1 and 900 both become 500 while
  // 200 stays, so the main loop never asks the journal for a frame it lacks.
  if (o.frames < 0 || o.frames > static_cast<int>(j.frames.size())) o.frames = static_cast<int>(j.frames.size());
  return true;
}

}  // namespace

// Checks the input, builds the engine and what hangs on it, runs the frames, then checks the
// outcome. Each failure is a plain return, so the order of the declarations matters: locals are
// destroyed in reverse, the backend before the engine, and the engine before the services and the
// scratch folder.
int runApp(int argc, char** argv, const AppHooks& hooks) {
  std::string out, error;
  int code = 0;
  std::optional<AppOptions> parsed = parseOptions(argc, argv, hooks, out, error, code);
  if (!parsed) {
    // No options with code 0 is a successful end, with the text to print in out; any other code
    // becomes a usage error.
    if (code == 0) {
      std::fputs(out.c_str(), stdout);
      return 0;
    }
    return usageError(error);
  }
  AppOptions o = *parsed;

  // Everything that can be wrong with the input is found before anything runs.
  std::vector<ScriptedEvent> script;
  if (!o.inputFile.empty() && !readInputScript(o.inputFile, script, error))
    return usageError("--input " + quoteValue(o.inputFile) + ": " + error);
  TraceSelection fields;
  if (!parseTraceFields(o.traceFields, fields, error)) return usageError("--trace-fields: " + error);
  Journal replay;
  ScratchDir scratch;
  if (!o.replayFile.empty()) {
    // Only a regular file: a FIFO or a folder in its place is refused before anything could block.
    const auto read = fl::readFile(o.replayFile, kMaxJournalBytes, error);
    if (!read) return usageError("--replay: " + error);
    const std::string bytes(read->begin(), read->end());
    if (!parseJournal(bytes, replay, error)) return usageError("--replay " + quoteValue(o.replayFile) + ": " + error);
    if (replay.frames.empty()) return usageError("--replay " + o.replayFile + ": the journal holds no frame");
    // Must come before the engine description is filled, which takes its seed and size from o.
    if (!applyJournal(replay, o, error)) return usageError(error);
    // Only a warning: the whole frames can still be played. Without a summary the comparison of
    // score and lives at the end is skipped.
    if (replay.cutShort || !replay.summary)
      std::fprintf(stderr, "fistlane: --replay %s: the recording stopped early; playing its %zu whole frames\n",
                   o.replayFile.c_str(), replay.frames.size());
    if (o.dataDir.empty()) {
      // A writable array, because mkdtemp puts the chosen name in place of the X characters.
      char tmpl[] = "/tmp/fistlane-replay-XXXXXX";
      if (!mkdtemp(tmpl)) return runError("--replay: cannot make a scratch data directory");
      scratch.path = o.dataDir = tmpl;
    }
  }
  const bool replaying = !o.replayFile.empty();

  // Declared before the engine: the services and the log outlive the scene that calls them.
  RunParts run;
  ServiceLog serviceLog;

  fl::EngineDesc desc;
  desc.seed = o.seed;
  desc.dataDir = o.dataDir;
  const bool window = !o.headless;
  const int w = window && !o.sizeGiven ? 540 : o.width;
  const int h = window && !o.sizeGiven ? 960 : o.height;
  desc.screenSize = {static_cast<float>(w), static_cast<float>(h)};
  // Only a headless run can turn drawing off; a window draws whatever noDraw says.
  desc.draw = window || !o.noDraw;
  fl::Engine engine(desc);
  engine.log().echoInfo = o.verbose;

  std::unique_ptr<Backend> backend;
  if (window || !o.noDraw) {
    if (!hooks.makeBackend) return usageError("this build draws nothing: run it with --headless --no-draw");
    BackendOptions bo;
    bo.headless = o.headless;
    bo.draw = true;
    bo.fullscreen = o.fullscreen;
    bo.width = w;
    bo.height = h;
    bo.sceneScale = o.sceneScale;
    backend = hooks.makeBackend(bo);
    if (!backend->attach(engine, error)) return runError("cannot start the backend: " + error);
  }
  // The tap wraps the device the engine holds at this moment, so it goes in after the backend has
  // attached. The engine owns it from here on, and the reference serves the trace below.
  AudioTap& audio = AudioTap::install(engine);

  if (hooks.registerScenes)
    hooks.registerScenes(engine);
  else
    scenes::registerAll(engine);
  if (!engine.hasScene(o.scene)) return usageError("--scene: no scene named \"" + o.scene + "\"");

  // Setups run in order and the first failure ends the run. They can add input sources to run, as
  // the bot does.
  for (const EngineSetup& setup : hooks.setups)
    if (setup && !setup(engine, o, run, error)) return runError(error);
  // Done after the setups, so that the log wraps the services as they left them.
  engine.setServices(serviceLog.wrap(engine.services()));
  // Settings already stored in the data directory would make the replay differ from the recording;
  // only the journal's are put back.
  if (replaying) engine.settings().eraseAll();
  for (const auto& [name, value] : o.settings) engine.settings().setInt(name, value);

  // Both sides may be empty, meaning no photo set, and that counts as a match.
  const std::string photos = photoSetHash(engine.files(), run.photoFileRead);
  if (replaying && photos != replay.header.photos)
    return runError("--replay: the journal began with " +
                    (replay.header.photos.empty() ? std::string("no photo set") : "the photo set " + replay.header.photos) +
                    ", the data directory holds " + (photos.empty() ? std::string("none") : photos) +
                    " (pass --data-dir with that userdata.dat)");

  // Opening with "wb" empties an existing file, so this waits until the checks above have passed.
  std::FILE* trace = nullptr;
  if (!o.traceFile.empty()) {
    trace = std::fopen(o.traceFile.c_str(), "wb");
    if (!trace) return runError("--trace: cannot write " + o.traceFile);
  }
  // Closes the trace on every return below, early ones included.
  struct Closer {
    std::FILE* f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{trace};

  GameLoop loop(engine, serviceLog);
  // Sources are added in the order they should act, those of the setups first.
  for (auto& in : run.inputs) loop.add(std::move(in));
  JournalInput* journalInput = nullptr;
  if (replaying && backend) loop.add(std::make_unique<LiveInput>(*backend, true));
  if (replaying) {
    auto in = std::make_unique<JournalInput>(replay);
    // The loop takes ownership, so this plain pointer is good only as long as the loop lives.
    journalInput = in.get();
    loop.add(std::move(in));
    loop.checkAgainst(journalInput);
  }
  if (!script.empty()) loop.add(std::make_unique<ScriptInput>(std::move(script)));
  // Headless too: SDL's queue is pumped. A replay's window only closes (it comes before the journal,
  // whose pointer and focus win).
  if (backend && !replaying) loop.add(std::make_unique<LiveInput>(*backend, false));

  JournalWriter journal;
  if (!replaying) {
    JournalHeader header;
    header.build = kBuildVersion;
    header.platform = window ? "window" : "headless";
    header.seed = o.seed;
    header.scene = o.scene;
    // The size comes from the engine, not from w and h, so the header holds the one in force after
    // the backend attached.
    header.width = static_cast<int>(engine.screenSize().x);
    header.height = static_cast<int>(engine.screenSize().y);
    header.settings = engine.settings().all();
    header.photos = photos;
    const auto ads = o.extra.find("--ads");
    header.ads = ads == o.extra.end() ? "normal" : ads->second;
    // Signed-out wins if both flags are present.
    header.games = o.extra.count("--signed-out") ? "signed-out" : o.extra.count("--signed-in") ? "signed-in" : "menu";
    std::string path = o.journalFile;
    // A journal the user named must work or the run fails. One under an automatic name is a
    // convenience: failing to create it gives a warning and the game goes on unrecorded.
    if (path.empty()) {
      path = newJournalPath(engine.files(), error);
      if (path.empty()) engine.log().warn("journal: " + error + " (this run is not recorded)");
    }
    if (!path.empty()) {
      if (!journal.open(path, header, error)) {
        if (!o.journalFile.empty()) return runError("--journal: " + error);
        engine.log().warn("journal: " + error + " (this run is not recorded)");
      } else {
        loop.recordInto(&journal);
        run.journalPath = path;
        // Old journals are pruned only after the new one is open, and never on account of a named
        // file.
        if (o.journalFile.empty()) pruneJournals(engine.files(), kJournalsKept);
      }
    }
  }

  // Loaded only now, so that the scene finds its settings in place and the header has copied them
  // before any scene code could change them.
  engine.loadScene(o.scene);

  const float dt = static_cast<float>(o.dt);
  // Frames count from 0: a run of 300 takes its default screenshot at frame 299. Without a frame
  // limit this is negative and matches no frame.
  const int lastFrame = o.frames - 1;
  const int shotAt = o.screenshotAt >= 0 ? o.screenshotAt : lastFrame;
  const auto seconds = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  FrameClock clock(seconds());
  const bool hashing = !o.traceHash.empty();
  Hasher traceHash;
  TraceMemory traceMemory;
  TraceParts traceParts;
  traceParts.ads = run.ads;
  traceParts.serviceCalls = &loop.serviceCalls();
  traceParts.serviceLog = &serviceLog;
  traceParts.audio = &audio;
  traceParts.memory = &traceMemory;
  traceParts.fields = fields;
  for (int frame = 0; o.frames < 0 || frame < o.frames; ++frame) {
    // Headless live runs keep this fixed step, so their timing does not depend on the speed of the
    // machine.
    float step = dt;
    if (replaying) {
      step = journalInput->frameTime(static_cast<uint64_t>(frame));
    } else if (window) {
      // The window runs on wall time (in whole display intervals under vsync), in the journal's steps
      // so that it keeps them exactly; the engine cuts long frames itself.
      step = clock.next(seconds(), backend ? backend->frameInterval() : 0.0);
    }
    const GameLoop::Step ran = loop.frame(step, error);
    // The frame that ends the run is neither presented nor traced, but the closing steps after the
    // loop still happen.
    if (ran == GameLoop::Step::Ended) break;
    if (ran == GameLoop::Step::Failed) return runError(replaying ? "--replay: " + error : error);
    if (!o.screenshotFile.empty() && frame == shotAt && !backend->screenshot(o.screenshotFile, error))
      return runError("--screenshot: " + error);
    if (backend) backend->present();
    if (trace || hashing) {
      // One line serves both outputs, newline included, so the hash covers the same bytes as the
      // trace file.
      const std::string line = traceLine(engine, static_cast<uint64_t>(frame), traceParts) + "\n";
      if (trace && std::fwrite(line.data(), 1, line.size(), trace) != line.size()) return runError("--trace: write failed");
      traceHash.add(line);
    }
    // Needed even without a trace, or the list of played sounds would grow for the whole run.
    audio.clear();
  }
  // fwrite may only have filled a buffer. A full disk can show up here, whereas Closer ignores the
  // result of fclose.
  if (trace && std::fflush(trace) != 0) return runError("--trace: write failed");
  if (hashing) {
    const std::string text = traceHash.hex() + "\n";
    if (o.traceHash == "-") {
      std::fputs(text.c_str(), stdout);
    } else {
      std::ofstream f(o.traceHash, std::ios::binary);
      if (!(f << text) || !f.flush()) return runError("--trace-hash: cannot write " + o.traceHash);
    }
  }
  // Comes after the trace and its hash are written, so a failure here still leaves both to look
  // at.
  if (!loop.finish(error)) return runError(error);
  if (replaying) {
    if (journalInput->sizeIgnored())
      std::fprintf(stderr, "fistlane: --replay: the window kept its size where the recording changed it\n");
    const JournalSummary now = gameSummary(engine);
    // Compared only if the whole recording was played: stopping at frame 200 of 500 proves nothing
    // about the final score. A missing value equals only another missing one and prints as "-".
    if (replay.summary && loop.framesRun() == replay.summary->frames &&
        (now.score != replay.summary->score || now.lives != replay.summary->lives))
      return runError("--replay: the replay ended with score " + (now.score ? std::to_string(*now.score) : "-") +
                      " and lives " + (now.lives ? std::to_string(*now.lives) : "-") + ", the recording with " +
                      (replay.summary->score ? std::to_string(*replay.summary->score) : "-") + " and " +
                      (replay.summary->lives ? std::to_string(*replay.summary->lives) : "-"));
  }
  // Closing the window early also ends here, as a success.
  return 0;
}

}  // namespace fistlane
