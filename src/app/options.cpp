// The command line through CLI11: every flag, its check, and the one-line errors that quote at most an
// excerpt of a bad value.
#include "app/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#include "platform/files.h"

namespace fistlane {

namespace {
// Turns the command line into AppOptions in two stages. CLI11 first collects the flags, with
// numbers, sizes and settings kept as raw text; then that text and the combinations of flags are
// checked one after another, and the first failure ends the parse. Errors pass through
// boundValues, which shortens what the user typed with valueExcerpt. Values of the hooks' extra
// flags wait in local maps and reach the options only after their own check.
constexpr std::size_t kExcerptChars = 40;

// Takes the whole string or nothing, with both bounds included; `out` is written only on success.
// errno is cleared first because strtoll reports overflow through it and does not reset it.
bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
std::size_t utf8Length(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the length: 0xC3 starts two bytes, 0xE2 three, while a
  // continuation byte such as 0x80 starts nothing and gives 0.
  const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  // Tested before the loop, so a sequence cut off by the end of the string is not read past it.
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// The cast matters where char is signed: without it bytes from 0x80 up would be negative, and
// every non-ASCII letter would count as a control character.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Going through unsigned char keeps a byte such as 0x9F at two digits, \x9F, instead of a
// sign-extended number.
void appendHex(std::string& out, char c) {
  char esc[8];
  std::snprintf(esc, sizeof esc, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
  out += esc;
}

// Whole numbers and finite decimals, with their own reasons.
struct NumberFlag {
  const char* name;
  std::string text;
};

std::string notANumber(const NumberFlag& f) { return std::string(f.name) + ": " + quoteValue(f.text) + " is not a number"; }

// Returns the reason, or nullopt when `out` is set. The digits decide; strtod only picks the
// wording, so "1.5" and "1e3" are "not a whole number" while "abc" and "inf" are "not a number".
std::optional<std::string> parseWhole(const NumberFlag& f, long long lo, long long hi, long long& out) {
  const std::string& s = f.text;
  const std::size_t digits = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (s.size() == digits || s.find_first_not_of("0123456789", digits) != std::string::npos) {
    char* end = nullptr;
    // NAN stands in for empty text or a leading space. It fails isfinite below, which also keeps
    // the still-null `end` from being dereferenced.
    const double v = s.empty() || std::isspace(static_cast<unsigned char>(s[0])) ? NAN : std::strtod(s.c_str(), &end);
    if (std::isfinite(v) && *end == '\0') return std::string(f.name) + ": " + quoteValue(s) + " is not a whole number";
    return notANumber(f);
  }
  // Only digits with an optional sign get here, so a failure means out of range, including numbers
  // too big for long long.
  if (!parseInt(s, lo, hi, out))
    return std::string(f.name) + ": " + quoteValue(s) + " is not from " + std::to_string(lo) + " to " + std::to_string(hi);
  return std::nullopt;
}

// A decimal, or with allowFraction also "A/B" of two decimals (a frame time such as 1/144).
std::optional<std::string> parseDecimal(const NumberFlag& f, double lo, double hi, const char* range, double& out,
                                        bool allowFraction = false) {
  const std::string& s = f.text;
  auto number = [&](const std::string& t, double& v) {
    if (t.empty() || std::isspace(static_cast<unsigned char>(t[0]))) return false;
    char* end = nullptr;
    v = std::strtod(t.c_str(), &end);
    return *end == '\0';
  };
  const auto slash = allowFraction ? s.find('/') : std::string::npos;
  double v = 0.0, d = 1.0;
  // Without a slash `d` stays 1. "1/144" gives v = 1 and d = 144; "1/2/3" fails because strtod
  // stops at the slash in "2/3".
  if (slash == std::string::npos ? !number(s, v) : !number(s.substr(0, slash), v) || !number(s.substr(slash + 1), d))
    return notANumber(f);
  // strtod also accepts "nan" and "inf". NaN has to be stopped here, since both comparisons of the
  // range test below are false for it. The quotient is tested too, as two finite numbers can still
  // overflow when divided.
  if (d == 0.0 || !std::isfinite(v) || !std::isfinite(d) || !std::isfinite(v / d))
    return std::string(f.name) + ": " + quoteValue(s) + " is not a finite number";
  v /= d;
  if (v < lo || v > hi) return std::string(f.name) + ": " + quoteValue(s) + " is not from " + range;
  out = v;
  return std::nullopt;
}

// An error quotes whatever was typed only as an excerpt: every value of the command line that would
// not fit (too long, or with control characters) is replaced by its excerpt, and what is left of
// control characters is escaped, so the error stays one short line.
std::string boundValues(std::string message, int argc, char** argv) {
  std::vector<std::string> values;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    values.push_back(a);
    // For "--name=value" the part after the sign is collected as well, because an error may quote
    // either the whole argument or just the value.
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) values.push_back(a.substr(eq + 1));
  }
  // Longest first: a short value replaced early could break up a longer one that contains it,
  // which would then no longer be found.
  std::sort(values.begin(), values.end(), [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  for (const std::string& v : values) {
    const std::string shown = valueExcerpt(v);
    if (v.empty() || shown == v) continue;
    // The search resumes behind the inserted excerpt, so replaced text is not scanned again.
    for (std::size_t at = message.find(v); at != std::string::npos; at = message.find(v, at + shown.size()))
      message.replace(at, v.size(), shown);
  }
  std::string out;
  for (char c : message) {
    // Catches what the replacements left, including control characters in the message's own text:
    // a line break becomes \x0A.
    if (isControl(c))
      appendHex(out, c);
    else
      out += c;
  }
  return out;
}
}  // namespace

std::string valueExcerpt(const std::string& value) {
  std::string out;
  std::size_t i = 0;
  // `shown` counts characters, not bytes: a two-byte letter uses one of the 40, and so does a
  // broken byte although it is written as four characters.
  for (std::size_t shown = 0; i < value.size() && shown < kExcerptChars; ++shown) {
    const char c = value[i];
    const std::size_t n = utf8Length(value, i);
    if (n == 1 && c == '\n') {
      out += "\\n";
    } else if (n == 1 && c == '\t') {
      out += "\\t";
    } else if (n == 0 || (n == 1 && isControl(c))) {
      appendHex(out, c);
    } else {
      out.append(value, i, n);
    }
    // A broken byte is consumed alone, so the loop still advances and the next byte gets a fresh
    // start.
    i += n ? n : 1;
  }
  // Exactly 40 characters stay as they are; a 41st adds the dots.
  if (i < value.size()) out += "...";
  return out;
}

std::string quoteValue(const std::string& value) { return "\"" + valueExcerpt(value) + "\""; }

std::optional<AppOptions> parseOptions(int argc, char** argv, const AppHooks& hooks, std::string& out,
                                       std::string& error, int& exitCode) {
  AppOptions o;
  CLI::App app{"Fistlane: throw fists at the cubes coming down the road.", "fistlane"};
  app.get_formatter()->column_width(34);
  app.add_flag("--headless", o.headless, "Run without a window at a fixed frame time");
  // Numbers are read here, not by CLI11, so that each error says what is wrong with the value.
  NumberFlag frames{"--frames", ""}, dt{"--dt", ""}, seed{"--seed", ""}, at{"--at", ""};
  app.add_option(frames.name, frames.text, "Frames to run (headless default 600)")->type_name("INT");
  app.add_option(dt.name, dt.text, "Headless frame time in seconds, at most 1: a number or a fraction such as 1/144 (default 1/60)")->type_name("SECONDS");
  app.add_option(seed.name, seed.text, "Run seed: same seed, same input, same run (headless default 1; a window: new each launch)")->type_name("UINT");
  std::string size;
  app.add_option("--size", size, "Screen size in pixels, WxH (default 1080x1920; window 540x960)");
  std::string dataDir;
  app.add_option("--data-dir", dataDir, "Data directory (default $XDG_DATA_HOME/fistlane)");
  app.add_option("--scene", o.scene, "First scene (default Menu)");
  std::vector<std::string> settings;
  // Each occurrence adds one entry and takes exactly one value, so a bare word after it is not
  // swallowed as another setting.
  app.add_option("--setting", settings, "Stored setting NAME=INT written before the first scene (repeatable)")
      ->take_all()
      ->allow_extra_args(false);
  app.add_option("--input", o.inputFile, "Pointer events to replay, JSON Lines {frame, pointer, x, y}");
  app.add_option("--trace", o.traceFile, "Write the state after every frame, JSON Lines");
  app.add_option("--screenshot", o.screenshotFile, "Write a PNG of a drawn frame (see --at)");
  app.add_option(at.name, at.text, "Frame of the screenshot (default the last)")->type_name("INT");
  app.add_flag("--no-draw", o.noDraw, "Headless without drawing (null graphics)");
  app.add_flag("--fullscreen", o.fullscreen, "Window fills the screen");
  app.add_flag("--verbose", o.verbose, "Print the log's information lines too (warnings are always printed)");
  std::string sceneScale;
  app.add_option("--scene-scale", sceneScale,
                 "Size of the 3D scene against the screen, 0.5 to 1, or auto (default: auto in a window, 1 headless)");
  app.add_option("--replay", o.replayFile, "Play a journal back (its seed, scene, size, settings and input)");
  app.add_option("--journal", o.journalFile, "Write this run's journal here (default: journals/ in the data directory)");
  app.add_option("--trace-hash", o.traceHash, "Write the hash of the trace (as --trace would write it) here; - for stdout");
  app.add_option("--trace-fields", o.traceFields, "The trace's parts, comma-separated (default all; see docs/trace.md)");

  // CLI11 keeps references to these values until the parse. Map entries do not move when others
  // are added, so the references stay valid.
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
    // In CLI11 CallForHelp is itself a ParseError, so this handler must come first or --help would
    // end with code 2.
    out = app.help();
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    error = boundValues(e.what(), argc, argv);
    exitCode = 2;
    return std::nullopt;
  }

  auto fail = [&](const std::string& text) -> std::optional<AppOptions> {
    error = boundValues(text, argc, argv);
    exitCode = 2;
    return std::nullopt;
  };
  long long whole = 0;
  for (const auto& [flag, into] : {std::pair{&frames, &o.frames}, std::pair{&at, &o.screenshotAt}}) {
    // An absent flag keeps its -1, which differs from a typed 0.
    if (app.count(flag->name) == 0) continue;
    // The INT_MAX bound makes the narrowing to int below lossless.
    if (auto why = parseWhole(*flag, 0, INT_MAX, whole)) return fail(*why);
    *into = static_cast<int>(whole);
  }
  if (app.count(seed.name)) {
    if (auto why = parseWhole(seed, 0, UINT32_MAX, whole)) return fail(*why);
    o.seed = static_cast<uint32_t>(whole);
  }
  if (app.count(dt.name)) {
    if (auto why = parseDecimal(dt, 1e-6, 1.0, "0.000001 to 1 (seconds)", o.dt, true)) return fail(*why);
  }
  if (!size.empty()) {
    const auto x = size.find('x');
    long long w = 0, h = 0;
    // Split at the first x: "1080x1920" gives 1080 and 1920. "1080x" fails on its empty half,
    // "800x600x2" on the text left after 600.
    if (x == std::string::npos || !parseInt(size.substr(0, x), 1, 16384, w) || !parseInt(size.substr(x + 1), 1, 16384, h))
      return fail("--size: " + quoteValue(size) + " is not WxH with sizes from 1 to 16384");
    o.width = static_cast<int>(w);
    o.height = static_cast<int>(h);
    o.sizeGiven = true;
  }
  // "auto" and a missing flag both leave the scale at 0, the value that means adaptive in a
  // window.
  if (!sceneScale.empty() && sceneScale != "auto") {
    NumberFlag scale{"--scene-scale", sceneScale};
    double v = 0.0;
    // Fractions are not allowed here, so "1/2" is refused as not a number.
    if (auto why = parseDecimal(scale, 0.5, 1.0, "0.5 to 1 (or auto)", v)) return fail(*why);
    o.sceneScale = static_cast<float>(v);
  }
  // An empty name would quietly mean the default: the real data directory, or no file at all.
  for (const auto& [flag, value] : {std::pair<const char*, const std::string*>{"--data-dir", &dataDir},
                                    {"--input", &o.inputFile}, {"--trace", &o.traceFile},
                                    {"--screenshot", &o.screenshotFile}, {"--replay", &o.replayFile},
                                    {"--journal", &o.journalFile}, {"--trace-hash", &o.traceHash}})
    if (app.count(flag) && value->empty())
      return fail(std::string(flag) + ": the " + (value == &dataDir ? "folder" : "file") + " name is empty");
  if (!dataDir.empty() && fl::somethingAt(dataDir)) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing.
    if (!std::filesystem::is_directory(dataDir, ec)) return fail("--data-dir: " + quoteValue(dataDir) + " is not a folder");
  }
  o.dataDir = dataDir;
  for (const std::string& s : settings) {
    const auto eq = s.find('=');
    long long v = 0;
    // The first = splits, so "a=b=3" fails on the value "b=3"; "=3" fails for its empty name.
    if (eq == std::string::npos || eq == 0 || !parseInt(s.substr(eq + 1), INT_MIN, INT_MAX, v))
      return fail("--setting: " + quoteValue(s) + " is not NAME=INT");
    o.settings.emplace_back(s.substr(0, eq), static_cast<int>(v));
  }
  if (o.scene.empty()) return fail("--scene: the name is empty");
  // Presence counts, not the value: even a flag that repeats the default is refused. `f + 2` drops
  // the dashes for the message.
  if (!o.replayFile.empty()) {
    // The journal says all of these; a second voice would only make the replay something else.
    for (const char* f : {"--input", "--seed", "--scene", "--setting", "--size", "--dt", "--journal"})
      if (app.count(f) > 0) return fail(std::string("--replay takes ") + (f + 2) + " from the journal; it cannot go with " + f);
  }
  // Has to precede the --at check below: a plain headless run with --at 700 is then refused, its
  // last frame being 599.
  if (o.headless && o.frames < 0 && o.replayFile.empty()) o.frames = 600;  // a replay: the whole journal
  // Headless runs replay: seed 1 unless told. A window is played: each launch a new run (a replay
  // takes its seed from the journal).
  o.seedGiven = app.count("--seed") > 0;
  // Tests whether the flag was given rather than its value, so an explicit --seed 1 in a window
  // stays 1.
  if (!o.headless && !o.seedGiven && o.replayFile.empty()) o.seed = std::random_device{}();
  if (!o.screenshotFile.empty() && o.noDraw) return fail("--screenshot needs drawing; it cannot go with --no-draw");
  // Frames count from 0. With either number still at -1 there is nothing to compare.
  if (o.screenshotAt >= 0 && o.frames >= 0 && o.screenshotAt >= o.frames)
    return fail("--at " + std::to_string(o.screenshotAt) + " is past the last frame (" + std::to_string(o.frames - 1) + ")");
  for (const ExtraFlag& f : hooks.extraFlags) {
    if (f.takesValue) {
      // A flag that was not given stays out of `extra`, so looking up its name also tells whether
      // it was used.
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
