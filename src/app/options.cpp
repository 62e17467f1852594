// The command line through CLI11: every flag, its check, and the one-line errors.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <cstdlib>

namespace fistlane {

namespace {
bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}
}  // namespace

std::optional<AppOptions> parseOptions(int argc, char** argv, const AppHooks& hooks, std::string& out,
                                       std::string& error, int& exitCode) {
  AppOptions o;
  CLI::App app{"Fistlane: throw fists at the cubes coming down the road.", "fistlane"};
  app.get_formatter()->column_width(34);
  app.add_flag("--headless", o.headless, "Run without a window at a fixed frame time");
  app.add_option("--frames", o.frames, "Frames to run (headless default 600)")->check(CLI::NonNegativeNumber);
  app.add_option("--dt", o.dt, "Headless frame time in seconds (default 1/60)")->check(CLI::PositiveNumber);
  app.add_option("--seed", o.seed, "Run seed: same seed, same input, same run");
  std::string size;
  app.add_option("--size", size, "Screen size in pixels, WxH (default 1080x1920; window 540x960)");
  std::string dataDir;
  app.add_option("--data-dir", dataDir, "Data directory (default $XDG_DATA_HOME/fistlane)");
  app.add_option("--scene", o.scene, "First scene (default Menu)");
  std::vector<std::string> settings;
  app.add_option("--setting", settings, "Stored setting NAME=INT written before the first scene (repeatable)")
      ->take_all()
      ->allow_extra_args(false);
  app.add_option("--input", o.inputFile, "Pointer events to replay, JSON Lines {frame, pointer, x, y}");
  app.add_option("--trace", o.traceFile, "Write the state after every frame, JSON Lines");
  app.add_option("--screenshot", o.screenshotFile, "Write a PNG of a drawn frame (see --at)");
  app.add_option("--at", o.screenshotAt, "Frame of the screenshot (default the last)")->check(CLI::NonNegativeNumber);
  app.add_flag("--no-draw", o.noDraw, "Headless without drawing (null graphics)");
  app.add_flag("--fullscreen", o.fullscreen, "Window fills the screen");
  app.add_option("--replay", o.replayFile, "Play a journal back (its seed, scene, size, settings and input)");
  app.add_option("--journal", o.journalFile, "Write this run's journal here (default: journals/ in the data directory)");
  app.add_option("--trace-hash", o.traceHash, "Write the hash of the trace (as --trace would write it) here; - for stdout");
  app.add_option("--trace-fields", o.traceFields, "The trace's parts, comma-separated (default all; see docs/trace.md)");

  std::map<std::string, std::string> extraValues;
  std::map<std::string, bool> extraSwitches;
  for (const ExtraFlag& f : hooks.extraFlags) {
    if (f.takesValue)
      app.add_option(f.name, extraValues[f.name], f.help);
    else
      app.add_flag(f.name, extraSwitches[f.name], f.help);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out = app.help();
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    error = e.what();
    exitCode = 2;
    return std::nullopt;
  }

  auto fail = [&](std::string text) -> std::optional<AppOptions> {
    error = std::move(text);
    exitCode = 2;
    return std::nullopt;
  };
  if (!size.empty()) {
    const auto x = size.find('x');
    long long w = 0, h = 0;
    if (x == std::string::npos || !parseInt(size.substr(0, x), 1, 16384, w) || !parseInt(size.substr(x + 1), 1, 16384, h))
      return fail("--size: \"" + size + "\" is not WxH with sizes from 1 to 16384");
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    o.sizeGiven = true;
  }
  o.dataDir = dataDir;
  for (const std::string& s : settings) {
    const auto eq = s.find('=');
    long long v = 0;
    if (eq == std::string::npos || eq == 0 || !parseInt(s.substr(eq + 1), INT_MIN, INT_MAX, v))
      return fail("--setting: \"" + s + "\" is not NAME=INT");
    o.settings.emplace_back(s.substr(0, eq), static_cast<int>(v));
  }
  if (o.scene.empty()) return fail("--scene: the name is empty");
  if (!o.replayFile.empty()) {
    // The journal says all of these; a second voice would only make the replay something else.
    for (const char* f : {"--input", "--seed", "--scene", "--setting", "--size", "--dt", "--journal"})
      if (app.count(f) > 0) return fail(std::string("--replay takes ") + (f + 2) + " from the journal; it cannot go with " + f);
  }
  if (o.headless && o.frames < 0 && o.replayFile.empty()) o.frames = 600;  // a replay: the whole journal
  if (!o.screenshotFile.empty() && o.noDraw) return fail("--screenshot needs drawing; it cannot go with --no-draw");
  if (o.screenshotAt >= 0 && o.frames >= 0 && o.screenshotAt >= o.frames)
    return fail("--at " + std::to_string(o.screenshotAt) + " is past the last frame (" + std::to_string(o.frames - 1) + ")");
  for (const ExtraFlag& f : hooks.extraFlags) {
    if (f.takesValue) {
      if (app.count(f.name) == 0) continue;
      std::string why;
      if (f.check && !f.check(extraValues[f.name], why)) return fail(f.name + ": " + why);
      o.extra[f.name] = extraValues[f.name];
    } else if (extraSwitches[f.name]) {
      o.extra[f.name] = "1";
    }
  }
  exitCode = 0;
  return o;
}

}  // namespace fistlane
