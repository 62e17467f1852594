// The runner's options and the hooks through which other parts of the game add flags and set-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/input_source.h"

namespace fl {
class Engine;
}

namespace fistlane {

class LocalAds;

struct AppOptions {
  bool headless = false;
  int frames = -1;            // -1: until the window closes (headless default: 600)
  double dt = 1.0 / 60.0;     // headless frame time, seconds
  uint32_t seed = 1;
  bool seedGiven = false;  // a window without --seed plays a new run each launch
  bool verbose = false;    // information lines of the log to stderr too
  int width = 1080, height = 1920;
  bool sizeGiven = false;     // the window defaults to 540x960 unless --size is given
  std::filesystem::path dataDir;  // empty: the default data directory
  std::string scene = "Menu";
  std::vector<std::pair<std::string, int>> settings;  // --setting NAME=INT, in order
  std::string inputFile, traceFile, screenshotFile;
  int screenshotAt = -1;      // -1: the last frame
  bool noDraw = false;
  bool fullscreen = false;
  float sceneScale = 0.f;     // --scene-scale: 0.5..1, 0 (auto) adaptive in a window, 1 headless
  std::string replayFile;     // --replay: play a journal back
  std::string journalFile;    // --journal: where this run's journal goes (default: journals/ in the data dir)
  std::string traceHash;      // --trace-hash: write only the hash of the trace here ("-": stdout)
  std::string traceFields;    // --trace-fields: the trace's parts, comma-separated (empty: all)
  std::map<std::string, std::string> extra;  // values of the extra flags by name ("--gallery"); "1" for a switch
};

// A flag that another part of the game adds (for example "--gallery DIR"); its value lands in
// AppOptions::extra under its name.
struct ExtraFlag {
  std::string name;   // with the dashes: "--gallery"
  std::string help;
  bool takesValue = true;
  // Optional: rejects a bad value with a one-line reason (the run stops with exit code 2).
  std::function<bool(const std::string& value, std::string& error)> check;
};

// What the set-ups of one run hand to it; the run keeps it until its engine is gone.
struct RunParts {
  std::vector<std::unique_ptr<InputSource>> inputs;  // feed the loop, in this order, before the rest
  std::vector<std::shared_ptr<void>> owned;          // services and the like the engine uses
  const LocalAds* ads = nullptr;                     // the house adverts, whose own state the trace shows
  std::string journalPath;                           // the run's journal, once it is open (empty: none)
  // Shown the photo file's bytes when the run reads them at its start (null: the file is there but
  // did not read); not called when there is none.
  std::function<void(const std::vector<uint8_t>* bytes)> photoFileRead;
};

// Runs once the engine exists, before the stored settings from the command line are written and the
// first scene loads (services, extra set-up). false with a reason stops the run (exit code 1).
using EngineSetup =
    std::function<bool(fl::Engine& engine, const AppOptions& options, RunParts& run, std::string& error)>;

struct BackendOptions;
class Backend;

struct AppHooks {
  std::function<void(fl::Engine&)> registerScenes;  // empty: the game's scenes
  // The window and the drawn headless picture (main: the SDL backend); empty: --no-draw runs only.
  std::function<std::unique_ptr<Backend>(const BackendOptions&)> makeBackend;
  std::vector<ExtraFlag> extraFlags;
  std::vector<EngineSetup> setups;
};

// A value as an error shows it: its first 40 characters ("..." when there is more), control
// characters and broken UTF-8 escaped, so that an error stays one short line whatever was typed.
std::string valueExcerpt(const std::string& value);
// The same in double quotes.
std::string quoteValue(const std::string& value);

// Parses the command line. nullopt when the run must stop: `exitCode` is then 0 (help printed to
// `out`) or 2 (a one-line error in `error`).
std::optional<AppOptions> parseOptions(int argc, char** argv, const AppHooks& hooks, std::string& out,
                                       std::string& error, int& exitCode);

}  // namespace fistlane
