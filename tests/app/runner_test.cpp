// The headless runner end to end: a test scene replayed from an input file gives the same trace bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "../platform/helpers.h"
#include "exec.h"
#include "app/app.h"
#include "app/options.h"
#include "app/script.h"
#include "app/trace.h"
#include "platform/physics.h"
#include "platform/random.h"

namespace {

// The test scene: a spawner that copies a template where the pointer goes down and draws random
// numbers from its own generator; the copies fall with a body and count trigger entries.
class Spawner : public fl::BehaviourOf<Spawner> {
 public:
  // The trace files a behaviour's fields under this name inside its object, which is why the
  // checks below read objects, then "Spawner" the object, then "Spawner" the behaviour.
  const char* typeName() const override { return "Spawner"; }
  // These names are the keys the trace checks look up, so renaming one breaks them. An unset
  // object reference comes out as null, a set one as the object's name, and the routine handle as
  // a set/running pair.
  void visitFields(fl::FieldVisitor& v) override {
    v.field("spawned", spawned);
    v.field("lastRoll", lastRoll);
    v.field("ratio", ratio);
    v.field("last", last);
    v.field("ticker", ticker);
    v.field("label", label);
  }
  void created() override {
    // The seed is drawn from the engine, which is how --seed gets here: runs with seeds 7 and 8
    // roll different numbers, and their traces differ.
    rng = fl::Random(engine().nextSeed());
    ticker = startRoutine(Tick());
  }
  void frameTick() override {
    const auto& p = engine().input().pointer();
    // Reacts to the press alone, so the "move" event of the input script makes no copy.
    if (p.wentDown) {
      // Two draws for each press, in this order. Swapping them or adding another changes lastRoll
      // and ratio in the trace from the first press on.
      lastRoll = rng.range(0, 1000);
      ratio = rng.value();
      // Only the pointer's x counts: 100 becomes 1.0 and 300.5 becomes 3.005, while the height is
      // fixed at 2. The roll also serves as the turn about the y axis, so the seed shows in the
      // copy as well.
      fl::Object& c = scene().copy(*cube, {p.position.x / 100.f, 2.f, 0.f}, fl::euler(0, static_cast<float>(lastRoll), 0));
      last = &c;
      ++spawned;
    }
  }
  // Logs first and waits afterwards, so "tick 0" belongs to frame 0 and frame 1 has an empty log.
  // The endless loop does not block the frame, because co_await suspends it each time round.
  fl::Routine Tick() {
    for (;;) {
      engine().log().info("tick " + std::to_string(spawned));
      co_await fl::wait(0.5f);
    }
  }
  fl::ObjectRef cube;
  fl::ObjectRef last;
  int spawned = 0;
  int lastRoll = 0;
  float ratio = 0.f;
  // The inner quotes make the trace writer escape them; the test parses the line and expects the
  // same text back.
  std::string label = "spawner \"one\"";
  fl::RoutineHandle ticker;
  fl::Random rng;
};

// Sits on the floor and on the falling cubes alike, so one contact is counted on both sides: with
// two copies down, the floor has 2 hits and the first copy has 1.
class Faller : public fl::BehaviourOf<Faller> {
 public:
  const char* typeName() const override { return "Faller"; }
  void visitFields(fl::FieldVisitor& v) override {
    v.field("hits", hits);
    v.field("self", self);
  }
  void triggerEntered(fl::Collider&) override { ++hits; }
  int hits = 0;
  fl::ObjectRef self;
};

void buildTestScene(fl::Scene& s) {
  fl::Object& floor = s.create("Floor");
  floor.setLocalPosition({0, -1, 0});
  floor.add<fl::BoxCollider>().size = {100, 1, 100};
  floor.add<Faller>();
  // The copies take their tag from here, so the trace check can expect "Enemy" on them, while the
  // Spawner object, which is given none, shows "Untagged".
  fl::Object& tpl = s.createTemplate("Cube");
  tpl.setTag("Enemy");
  // Even without gravity, 3 units a second takes a copy from height 2 to the floor's centre at -1
  // in one second, or 60 frames. The copy made in frame 10 therefore has its hit well before frame
  // 89, the last one.
  tpl.add<fl::Body>().velocity = {0, -3, 0};
  tpl.add<fl::SphereCollider>();
  tpl.add<Faller>().self = &tpl;
  fl::Object& sp = s.create("Spawner");
  // cube is assigned after add() has returned, so created() cannot count on it. It is first read
  // in frameTick(), on a press.
  sp.add<Spawner>().cube = &tpl;
}

fistlane::AppHooks testHooks() {
  fistlane::AppHooks h;
  // The name has to match the "--scene Test" that the argument lists pass.
  h.registerScenes = [](fl::Engine& e) { e.registerScene("Test", buildTestScene); };
  return h;
}

// Runs the application inside the test process and returns its exit code. The list is taken by
// value, so putting the program name in front leaves the caller's copy alone.
int run(std::vector<std::string> args) {
  args.insert(args.begin(), "fistlane");
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must not change from here until runApp
  // returns. The null pointer added next ends argv as main() would get it and is not counted in
  // argc.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return fistlane::runApp(static_cast<int>(args.size()), argv.data(), testHooks());
}

// Binary mode keeps line ends as they are, since the tests compare exact bytes. A file that cannot
// be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Two presses, in frames 2 and 10, so two copies. The second goes down and up within one frame and
// must still count; the empty line between them has to be skipped without an error.
const char* kInput =
    "{\"frame\": 2, \"pointer\": \"down\", \"x\": 100, \"y\": 200}\n"
    "{\"frame\": 3, \"pointer\": \"up\", \"x\": 120, \"y\": 260}\n"
    "\n"
    "{\"frame\": 10, \"pointer\": \"down\", \"x\": 300.5, \"y\": 10}\n"
    "{\"frame\": 10, \"pointer\": \"up\", \"x\": 300.5, \"y\": 10}\n"
    "{\"frame\": 30, \"pointer\": \"move\", \"x\": 1, \"y\": 1}\n";

struct RunDir {
  fltest::TempDir dir;
  // Built from dir, so it has to stay declared after it: members are initialised in the order of
  // declaration. The constructor's body then writes the script, and the temporary stream closes
  // the file before any run reads it.
  std::string input = (dir.path / "input.jsonl").string();
  RunDir() { std::ofstream(input) << kInput; }
  // Runs of one RunDir share the input and the data folder and differ only in trace name and seed,
  // so a difference between two traces comes from the seed or from what an earlier run stored.
  std::vector<std::string> args(const std::string& trace, const std::string& seed) {
    return {"--headless", "--no-draw", "--frames", "90", "--seed", seed, "--scene", "Test", "--data-dir",
            (dir.path / "data").string(), "--input", input, "--trace", (dir.path / trace).string(), "--setting",
            "OffSound=0", "--setting", "GetTutorial=1"};
  }
};

TEST(Runner, SameSeedSameInputSameTraceBytes) {
  RunDir d;
  ASSERT_EQ(run(d.args("a.jsonl", "7")), 0);
  ASSERT_EQ(run(d.args("b.jsonl", "7")), 0);
  ASSERT_EQ(run(d.args("c.jsonl", "8")), 0);
  const std::string a = slurp(d.dir.path / "a.jsonl");
  EXPECT_EQ(a, slurp(d.dir.path / "b.jsonl"));
  EXPECT_NE(a, slurp(d.dir.path / "c.jsonl")) << "the seed reaches the behaviours' generators";

  // What the trace says.
  std::vector<nlohmann::json> lines;
  // The trace holds one JSON object for each frame, ended by a newline, so after this loop
  // lines[i] is frame i. The loop relies on the last line having its newline too.
  std::size_t pos = 0;
  while (pos < a.size()) {
    const std::size_t nl = a.find('\n', pos);
    lines.push_back(nlohmann::json::parse(a.substr(pos, nl - pos)));
    pos = nl + 1;
  }
  ASSERT_EQ(lines.size(), 90u);
  EXPECT_EQ(lines[0]["frame"], 0);
  EXPECT_EQ(lines[0]["scene"], "Test");
  EXPECT_EQ(lines[89]["frame"], 89);
  // The time is that at the end of the frame: frame 59 is the sixtieth step of 1/60 second, which
  // makes 1.0. The small tolerance allows for rounding in the sum.
  EXPECT_NEAR(lines[59]["time"].get<double>(), 1.0, 1e-5);
  // Frame 1 is the last one before the first press, so the fields still hold their starting
  // values.
  const auto& sp = lines[1]["objects"]["Spawner"];
  EXPECT_EQ(sp["active"], true);
  EXPECT_EQ(sp["tag"], "Untagged");
  EXPECT_EQ(sp["position"], nlohmann::json::array({0, 0, 0}));
  EXPECT_EQ(sp["Spawner"]["spawned"], 0);
  EXPECT_EQ(sp["Spawner"]["last"], nullptr);
  EXPECT_EQ(sp["Spawner"]["label"], "spawner \"one\"");
  EXPECT_EQ(sp["Spawner"]["ticker"], nlohmann::json::parse(R"({"set":true,"running":true})"));
  EXPECT_EQ(lines[0]["log"], nlohmann::json::array({"tick 0"}));
  EXPECT_EQ(lines[1]["log"], nlohmann::json::array());
  EXPECT_EQ(lines[2]["objects"]["Spawner"]["Spawner"]["spawned"], 1) << "the press of frame 2 is read in frame 2";
  EXPECT_EQ(lines[2]["objects"]["Spawner"]["Spawner"]["last"], "Cube");
  EXPECT_TRUE(lines[2]["objects"].contains("Floor"));
  EXPECT_FALSE(lines[2]["objects"].contains("Cube")) << "copies are listed apart, templates not at all";
  ASSERT_EQ(lines[2]["copies"].size(), 1u);
  const auto& copy = lines[2]["copies"][0];
  EXPECT_EQ(copy["name"], "Cube");
  EXPECT_EQ(copy["tag"], "Enemy");
  EXPECT_NEAR(copy["position"][0].get<double>(), 1.0, 1e-6);
  EXPECT_EQ(copy["Faller"]["self"], "Cube") << "re-pointed to the copy itself";
  EXPECT_EQ(lines[10]["copies"].size(), 2u);
  // The copies fall onto the floor: one entry each.
  EXPECT_EQ(lines[89]["objects"]["Floor"]["Faller"]["hits"], 2);
  EXPECT_EQ(lines[89]["copies"][0]["Faller"]["hits"], 1);
  EXPECT_TRUE(std::filesystem::exists(d.dir.path / "data" / "settings.txt"));
  // The arguments give OffSound before GetTutorial; the file is expected in order of name, not in
  // the order given.
  EXPECT_EQ(slurp(d.dir.path / "data" / "settings.txt"), "GetTutorial=1\nOffSound=0\n");
}

TEST(Runner, AMalformedInputLineIsAnErrorAndNothingRuns) {
  const char* bad[] = {
      "{\"frame\": 1, \"pointer\": \"down\", \"x\": 1, \"y\": 2}\n{\"frame\": 2, \"pointer\": \"tap\", \"x\": 1, \"y\": 2}\n",
      "{\"frame\": 1, \"pointer\": \"down\", \"x\": 1, \"y\": 2}\n\nnot json\n",
      "{\"frame\": -1, \"pointer\": \"down\", \"x\": 1, \"y\": 2}\n",
      "{\"frame\": 1.5, \"pointer\": \"down\", \"x\": 1, \"y\": 2}\n",
      "{\"frame\": 1, \"pointer\": \"down\", \"x\": \"1\", \"y\": 2}\n",
      "{\"frame\": 1, \"pointer\": \"down\", \"x\": 1}\n",
      "{\"frame\": 1, \"pointer\": \"down\", \"x\": 1, \"y\": 2, \"z\": 3}\n",
      "[1, 2]\n",
  };
  const int lineOf[] = {2, 3, 1, 1, 1, 1, 1, 1};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(bad[i]);
    std::vector<fistlane::ScriptedEvent> ev;
    std::string err;
    EXPECT_FALSE(fistlane::parseInputScript(bad[i], ev, err));
    EXPECT_EQ(err.rfind("line " + std::to_string(lineOf[i]) + ":", 0), 0u) << err;
    RunDir d;
    // Replaces the good script that RunDir has just written.
    std::ofstream(d.input) << bad[i];
    // The first two scripts begin with a valid line, so the whole input has to be parsed before
    // the first frame runs or a file is created.
    EXPECT_EQ(run(d.args("t.jsonl", "1")), 2);
    EXPECT_FALSE(std::filesystem::exists(d.dir.path / "t.jsonl")) << "nothing ran";
    EXPECT_FALSE(std::filesystem::exists(d.dir.path / "data" / "settings.txt")) << "nothing was written";
  }
}

TEST(Runner, TraceNumbersAreFixedAndPortable) {
  struct C {
    double v;
    const char* s;
  };
  // At most six decimals, with trailing zeros dropped and no exponent: 0.1f is 0.10000000149 as a
  // double and gives "0.1", and 2e12 is written out in full. Values that round to zero lose their
  // sign, so -1e-7 gives "0". JSON has no NaN or infinity, so those become null.
  const C cases[] = {{0, "0"},           {-0.0, "0"},         {1, "1"},           {-2.5, "-2.5"},
                     {0.1f, "0.1"},      {1.0 / 3, "0.333333"}, {1e-7, "0"},      {-1e-7, "0"},
                     {123456.75, "123456.75"}, {2e12, "2000000000000"}, {NAN, "null"}, {INFINITY, "null"}};
  for (const auto& c : cases) EXPECT_EQ(fistlane::traceNumber(c.v), c.s) << c.v;
}

// The data directory is written as one name in every trace, so that a replay in another folder gives
// the same bytes; only whole mentions of the path are, never a longer name that starts with it.
TEST(Runner, TheTraceNamesTheDataDirectoryByOneName) {
  struct C {
    const char* dir;
    const char* text;
    const char* want;
  };
  // A mention counts when the name neither begins earlier nor goes on: "data" inside
  // "userdata.dat" stays, and so does "/tmp/x/dat" before the "a" of "data". A slash, a quote or
  // the end of the text closes it. An empty directory replaces nothing.
  const C cases[] = {
      {"/tmp/x/data", "/tmp/x/data", "<data>"},
      {"/tmp/x/data", "Photo store: cannot load /tmp/x/data/userdata.dat: cut short",
       "Photo store: cannot load <data>/userdata.dat: cut short"},
      {"data", "data/userdata.dat kept as data/userdata.dat.bad", "<data>/userdata.dat kept as <data>/userdata.dat.bad"},
      {"data", "userdata.dat", "userdata.dat"},
      {"/tmp/x/dat", "/tmp/x/data/userdata.dat", "/tmp/x/data/userdata.dat"},
      {"/tmp/x/data", "/tmp/x/data2/settings.txt \"/tmp/x/data\"", "/tmp/x/data2/settings.txt \"<data>\""},
      {"", "anything /", "anything /"},
  };
  // Mind the order: a row lists the directory first, the function takes the text first.
  for (const C& c : cases) EXPECT_EQ(fistlane::hideDataDir(c.text, c.dir), c.want) << c.dir << " in " << c.text;
}

// The built executable: usage errors are one line and exit code 2.
using apptest::exec;
using apptest::Result;

TEST(Executable, UsageErrorsAreOneLineWithExitCode2) {
  fltest::TempDir d;
  const std::string data = " --data-dir " + (d.path / "data").string();
  const char* bad[] = {"--bogus", "--headless --frames -3", "--headless --size 10", "--headless --size 0x5",
                       "--headless --setting OffSound", "--headless --setting OffSound=x", "--headless --dt 0",
                       "--headless --dt 1/0", "--headless --dt -1/60", "--headless --dt 1/", "--headless --dt 1/60/2",
                       "--headless --dt fast", "--headless --scene-scale 0.4", "--headless --scene-scale 2",
                       "--headless --scene-scale half",
                       "--headless --seed minus", "--headless --scene Nowhere --no-draw", "--headless --no-draw --screenshot a.png",
                       "--headless --frames 5 --at 9 --no-draw", "--headless --no-draw --input /nonexistent/file",
                       "--headless --no-draw --trace-fields frame,colour", "--headless --replay /nonexistent/journal"};
  for (const char* a : bad) {
    SCOPED_TRACE(a);
    Result r = exec(std::string(a) + data);
    EXPECT_EQ(r.code, 2);
    // Must come before the next check: on empty output find() gives npos and size() - 1 wraps
    // round to the same value, so "one line" would hold for no line at all.
    ASSERT_FALSE(r.output.empty());
    EXPECT_EQ(r.output.find('\n'), r.output.size() - 1) << r.output;
    EXPECT_EQ(r.output.rfind("fistlane: ", 0), 0u) << r.output;
  }
  Result help = exec("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.output.find("--headless"), std::string::npos);
  EXPECT_NE(help.output.find("--trace"), std::string::npos);
}

// Each bad value is named with what is wrong with it, quoting at most a short excerpt on one line.
TEST(Executable, EachBadValueSaysWhatIsWrongInOneShortLine) {
  fltest::TempDir d;
  const std::string data = (d.path / "data").string();
  std::ofstream(d.path / "a-file") << "x";
  // Far longer than the excerpt limit of 40 characters. The limit covers the whole quoted value,
  // name included: "Big=" leaves room for 36 sevens, and the unknown flag's two dashes leave room
  // for 38.
  const std::string longValue(5000, '7');
  struct Case {
    std::string args;  // after --headless --no-draw --data-dir DATA, unless they name --data-dir
    std::string says;  // the whole line, after "fistlane: "
  };
  // Several rows sit just past a limit: 4294967296 is one more than a 32-bit seed can hold. In the
  // printf row the shell puts a real line break into the value, and the message has to show it as
  // a backslash and an n to stay on one line.
  const Case cases[] = {
      {"--dt nan", "--dt: \"nan\" is not a finite number"},
      {"--dt inf", "--dt: \"inf\" is not a finite number"},
      {"--dt -inf", "--dt: \"-inf\" is not a finite number"},
      {"--dt 2", "--dt: \"2\" is not from 0.000001 to 1 (seconds)"},
      {"--dt 1e-300", "--dt: \"1e-300\" is not from 0.000001 to 1 (seconds)"},
      {"--dt 0.5s", "--dt: \"0.5s\" is not a number"},
      {"--frames abc", "--frames: \"abc\" is not a number"},
      {"--frames 1.5", "--frames: \"1.5\" is not a whole number"},
      {"--frames 99999999999", "--frames: \"99999999999\" is not from 0 to 2147483647"},
      {"--at -1", "--at: \"-1\" is not from 0 to 2147483647"},
      {"--seed 4294967296", "--seed: \"4294967296\" is not from 0 to 4294967295"},
      {"--seed " + longValue, "--seed: \"" + std::string(40, '7') + "...\" is not from 0 to 4294967295"},
      {"--seed \"$(printf 'ab\\ncd')\"", "--seed: \"ab\\ncd\" is not a number"},
      {"--size " + longValue, "--size: \"" + std::string(40, '7') + "...\" is not WxH with sizes from 1 to 16384"},
      {"--setting Big=" + longValue, "--setting: \"Big=" + std::string(36, '7') + "...\" is not NAME=INT"},
      {"--ads " + longValue, "--ads: \"" + std::string(40, '7') + "...\" is not one of normal, off, slow, fail, never-ready"},
      {"--ads zzz", "--ads: \"zzz\" is not one of normal, off, slow, fail, never-ready"},
      {"--autoplay-skill " + longValue, "--autoplay-skill: \"" + std::string(40, '7') + "...\" is not a number from 0 to 1"},
      {"--gallery ''", "--gallery: needs a folder"},
      {"--input ''", "--input: the file name is empty"},
      {"--trace ''", "--trace: the file name is empty"},
      {"--data-dir ''", "--data-dir: the folder name is empty"},
      {"--data-dir " + (d.path / "a-file").string(), "--data-dir: \"" + (d.path / "a-file").string() + "\" is not a folder"},
      {"--input " + d.path.string(), "--input \"" + d.path.string() + "\": a folder, not a file"},
      {"--" + longValue, "The following argument was not expected: --" + std::string(38, '7') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.substr(0, 60));
    // The home and data folders of a run that should not have started are the test's own.
    const std::string env = "HOME=" + d.path.string() + " XDG_DATA_HOME=" + d.path.string();
    // Rows that test --data-dir bring their own, so the usual one is left out and the flag is not
    // given twice.
    const bool ownDataDir = c.args.rfind("--data-dir", 0) == 0;
    const Result r = exec("--headless --no-draw " + (ownDataDir ? "" : "--data-dir " + data + " ") + c.args, apptest::withEnv(env));
    EXPECT_EQ(r.code, 2) << r.output;
    // Compares the whole output, so an extra line or a warning beside the message fails the row
    // too.
    EXPECT_EQ(r.output, "fistlane: " + c.says + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(d.path / "fistlane")) << "nothing ran in the home folder's data directory";
}

TEST(Executable, TheGameRunsHeadlessAndRepeatsItself) {
  RunDir d;
  // A fresh data directory each time: what a run stores (achievements, scores) is part of the next one's input.
  auto cmd = [&](const std::string& trace) {
    return "--headless --no-draw --frames 30 --seed 3 --data-dir " + (d.dir.path / ("data-" + trace)).string() +
           " --input " + d.input + " --trace " + (d.dir.path / trace).string();
  };
  ASSERT_EQ(exec(cmd("x.jsonl")).code, 0);
  ASSERT_EQ(exec(cmd("y.jsonl")).code, 0);
  const std::string x = slurp(d.dir.path / "x.jsonl");
  EXPECT_EQ(std::count(x.begin(), x.end(), '\n'), 30);
  EXPECT_EQ(x, slurp(d.dir.path / "y.jsonl"));
  // No --scene is passed, so this also fixes the scene the game starts in.
  EXPECT_NE(x.find("\"scene\":\"Menu\""), std::string::npos);
}

// The terminal shows warnings only; the log's information lines ("menu", sizes, ...) stay in the log
// record and the trace, and --verbose prints them too.
TEST(Executable, PrintsOnlyWarningsUnlessVerbose) {
  RunDir d;
  // Hides the run() above: this one starts the built executable, with a data folder of its own for
  // each name.
  auto run = [&](const std::string& extra, const std::string& name) {
    return exec("--headless --no-draw --frames 200 --scene Game --data-dir " + (d.dir.path / name).string() + " " + extra);
  };
  const Result quiet = run("", "quiet");
  ASSERT_EQ(quiet.code, 0);
  std::size_t from = 0;
  while (from < quiet.output.size()) {
    const std::size_t end = quiet.output.find('\n', from);
    const std::string line = quiet.output.substr(from, end - from);
    EXPECT_EQ(line.rfind("warning: ", 0), 0u) << "printed: " << line;
    // A last line without a newline ends the loop here; going on, end + 1 would wrap to 0 and
    // start again from the top. Empty output never enters the loop and passes.
    if (end == std::string::npos) break;
    from = end + 1;
  }
  const Result loud = run("--verbose", "loud");
  ASSERT_EQ(loud.code, 0);
  EXPECT_NE(loud.output.find("ads: initialising house adverts"), std::string::npos) << loud.output;
}

struct SeedCase {
  const char* name;
  std::vector<std::string> args;
  bool fixed;
  uint32_t seed;  // when fixed
};

// A window plays a new run each launch; a headless run replays seed 1 unless told; --seed always wins.
TEST(Options, TheSeedIsNewForEachWindowAndFixedHeadless) {
  const SeedCase cases[] = {
      {"HeadlessDefault", {"--headless"}, true, 1u},
      {"HeadlessGiven", {"--headless", "--seed", "9"}, true, 9u},
      {"WindowGiven", {"--seed", "9"}, true, 9u},
      {"WindowDefault", {}, false, 0u},
  };
  for (const SeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Parses the command line afresh on each call, as a new launch would. If it is refused, the
    // failure is recorded and 0 returned, so the empty result is not read.
    auto parse = [&] {
      std::vector<std::string> args{"fistlane"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      std::string out, error;
      int code = -1;
      auto o = fistlane::parseOptions(static_cast<int>(argv.size()), argv.data(), fistlane::AppHooks{}, out, error, code);
      EXPECT_TRUE(o) << error;
      return o ? o->seed : 0u;
    };
    if (c.fixed) {
      EXPECT_EQ(parse(), c.seed);
    } else {
      // Three launches all on one seed would be a fixed default (a chance of 1 in 2^64 otherwise).
      const uint32_t a = parse(), b = parse(), e = parse();
      EXPECT_FALSE(a == b && b == e) << a;
    }
  }
}

TEST(Runner, FrameTimeAsAFractionIsTheSameAsItsNumber) {
  RunDir d;
  struct Case {
    const char* fraction;
    double seconds;
  };
  for (const Case& c : {Case{"1/60", 1.0 / 60.0}, Case{"1/144", 1.0 / 144.0}, Case{"0.5/15", 0.5 / 15.0}}) {
    SCOPED_TRACE(c.fraction);
    char number[64];
    // Seventeen significant digits are enough for a double to read back as exactly the same value,
    // so both spellings of --dt should give the same step and the same trace bytes.
    std::snprintf(number, sizeof number, "%.17g", c.seconds);
    for (const std::string& dt : {std::string(c.fraction), std::string(number)}) {
      std::vector<std::string> a = d.args(dt == number ? "n.jsonl" : "f.jsonl", "7");
      a.insert(a.end(), {"--dt", dt});
      ASSERT_EQ(run(a), 0);
    }
    EXPECT_EQ(slurp(d.dir.path / "f.jsonl"), slurp(d.dir.path / "n.jsonl"));
  }
}

TEST(Runner, ExtraFlagsFromOtherPartsOfTheGame) {
  fistlane::AppHooks h = testHooks();
  // The check does two jobs: its return value accepts or refuses, and e carries the reason. The
  // flag after it takes no value and so has no check.
  h.extraFlags.push_back({"--gallery", "a folder of pictures", true, [](const std::string& v, std::string& e) {
                            if (v.empty()) e = "empty";
                            return !v.empty();
                          }});
  h.extraFlags.push_back({"--autoplay", "let the bot play", false, nullptr});
  std::string seen;
  h.setups.push_back([&](fl::Engine&, const fistlane::AppOptions& o, fistlane::RunParts&, std::string&) {
    // A flag without a value is known by its key alone, so count() is the test for it. Reading
    // --gallery with at() is guarded the same way, because at() throws for a missing key.
    seen = o.extra.count("--gallery") ? o.extra.at("--gallery") : "";
    seen += o.extra.count("--autoplay") ? "+bot" : "";
    return true;
  });
  fltest::TempDir d;
  std::vector<std::string> args = {"fistlane", "--headless", "--no-draw", "--frames", "1", "--scene", "Test",
                                   "--data-dir", d.path.string(), "--gallery", "/pics", "--autoplay"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  EXPECT_EQ(fistlane::runApp(static_cast<int>(argv.size()), argv.data(), h), 0);
  EXPECT_EQ(seen, "/pics+bot");
  // Index 10 is the value after --gallery, so inserting an argument before it moves the target.
  // argv is filled again because assigning to a string may invalidate the pointer taken from it.
  args[10] = "";
  argv.clear();
  for (auto& a : args) argv.push_back(a.data());
  // The flag's own check refuses the empty value, and that ends as a usage error with the same
  // code 2 as for the built-in flags.
  EXPECT_EQ(fistlane::runApp(static_cast<int>(argv.size()), argv.data(), h), 2);
}

}  // namespace
