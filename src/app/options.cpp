// The command line through CLI11: every flag, its check, and the one-line errors.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace fistlane {

AppHooks& appHooks() {
  static AppHooks hooks;
  return hooks;
}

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
// "0.016667" or "1/60": a positive, finite number of seconds.
bool parseSeconds(const std::string& s, double& out) {
  auto number = [](const std::string& t, double& v) {
    char* end = nullptr;
    errno = 0;
    v = std::strtod(t.c_str(), &end);
    return !t.empty() && errno == 0 && end == t.c_str() + t.size() && std::isfinite(v) && v > 0.0;
  };
  const auto slash = s.find('/');
  double a = 0.0, b = 1.0;
  if (slash == std::string::npos ? !number(s, a) : !number(s.substr(0, slash), a) || !number(s.substr(slash + 1), b))
    return false;
  out = a / b;
  return std::isfinite(out) && out > 0.0;
}
}  // namespace

std::optional<AppOptions> parseOptions(int argc, char** argv, const AppHooks& hooks, std::string& out,
                                       std::string& error, int& exitCode) {
  AppOptions o;
  CLI::App app{"Fistlane: throw fists at the cubes coming down the road.", "fistlane"};
  app.get_formatter()->column_width(34);
  app.add_flag("--headless", o.headless, "Run without a window at a fixed frame time");
  app.add_option("--frames", o.frames, "Frames to run (headless default 600)")->check(CLI::NonNegativeNumber);
  std::string dt;
  app.add_option("--dt", dt, "Headless frame time in seconds, a number or a fraction such as 1/144 (default 1/60)");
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
  std::string sceneScale;
  app.add_option("--scene-scale", sceneScale,
                 "Size of the 3D scene against the screen, 0.5 to 1, or auto (default: auto in a window, 1 headless)");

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
  if (!dt.empty() && !parseSeconds(dt, o.dt))
    return fail("--dt: \"" + dt + "\" is not a positive number of seconds or a fraction such as 1/60");
  if (!sceneScale.empty() && sceneScale != "auto") {
    char* end = nullptr;
    const double v = std::strtod(sceneScale.c_str(), &end);
    if (end != sceneScale.c_str() + sceneScale.size() || !(v >= 0.5 && v <= 1.0))
      return fail("--scene-scale: \"" + sceneScale + "\" is not a number from 0.5 to 1 or auto");
    o.sceneScale = static_cast<float>(v);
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
  if (o.headless && o.frames < 0) o.frames = 600;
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
