// Pointer input folding, the debug log, stored settings (also damaged ones), reading outside files and
// safe file replacement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "helpers.h"
#include "intruders.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace {

using fl::PointerEvent;
using K = fl::PointerEvent::Kind;

// One row of the table: frames[f] lists the events pushed before frame f begins, and want[f] is
// the pointer state expected right after. The loop indexes want by f, so it needs an entry for
// each frame, also for a frame without events.
struct InputCase {
  const char* name;
  std::vector<std::vector<PointerEvent>> frames;
  std::vector<fl::PointerState> want;
};

// push queues events and beginFrame folds them into one state. The two went flags describe just
// the frame that began, held lasts until a release, and the position stays where the last event
// put it. With Down before frame 0 and Up before frame 2, held reads true, true, false, false,
// while wentDown is true in frame 0 alone.
TEST(Input, EachPressAndReleaseShowsInExactlyOneFrame) {
  // The expected states read wentDown, wentUp, held, position. A press and release inside one
  // frame sets both flags with held false, so a quick tap is not lost; a release followed by a new
  // press also sets both, but ends held.
  const InputCase cases[] = {
      {"press then release",
       {{{K::Down, {10, 20}}}, {}, {{K::Up, {30, 40}}}, {}},
       {{true, false, true, {10, 20}}, {false, false, true, {10, 20}}, {false, true, false, {30, 40}},
        {false, false, false, {30, 40}}}},
      {"press and release in one frame",
       {{{K::Down, {1, 1}}, {K::Move, {2, 2}}, {K::Up, {3, 3}}}, {}},
       {{true, true, false, {3, 3}}, {false, false, false, {3, 3}}}},
      {"moves only",
       {{{K::Move, {5, 5}}, {K::Move, {6, 7}}}},
       {{false, false, false, {6, 7}}}},
      {"release then a new press in one frame",
       {{{K::Down, {0, 0}}}, {{K::Up, {1, 0}}, {K::Down, {2, 0}}}},
       {{true, false, true, {0, 0}}, {true, true, true, {2, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fl::Input in;
    for (std::size_t f = 0; f < c.frames.size(); ++f) {
      // The frame's events must be in before beginFrame, since its fold is what pointer() reports.
      for (const auto& e : c.frames[f]) in.push(e);
      in.beginFrame();
      const auto& s = in.pointer();
      EXPECT_EQ(s.wentDown, c.want[f].wentDown) << "frame " << f;
      EXPECT_EQ(s.wentUp, c.want[f].wentUp) << "frame " << f;
      EXPECT_EQ(s.held, c.want[f].held) << "frame " << f;
      EXPECT_EQ(s.position, c.want[f].position) << "frame " << f;
    }
  }
}

TEST(Log, RecordsLinesWithTheirFrameAndHandsOutTheNewOnes) {
  fl::Log log;
  log.echo = false;
  // Room for three lines: after a, b, c, d and e the record holds c, d and e.
  log.capacity = 3;
  log.info("a");
  // A line takes the frame number current when it is written, so b carries 5.
  log.frame = 5;
  log.warn("b");
  EXPECT_TRUE(log.contains("a"));
  EXPECT_FALSE(log.contains("c"));
  auto fresh = log.takeNew();
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[1].level, fl::LogLine::Level::Warning);
  EXPECT_EQ(fresh[1].frame, 5u);
  // The call before took both lines, so nothing is new until something else is logged.
  EXPECT_TRUE(log.takeNew().empty());
  for (const char* t : {"c", "d", "e"}) log.info(t);
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_FALSE(log.contains("a")) << "the record keeps the newest lines";
  log.clear();
  EXPECT_TRUE(log.lines().empty());
}

// A file that cannot be opened gives an empty string, so comparing with "" does not tell an empty
// file from a missing one.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
// Searches the text of the lines still in the record; one pushed out by the capacity is not found.
bool logHas(const fl::Log& log, const std::string& part) {
  for (const auto& l : log.lines())
    if (l.text.find(part) != std::string::npos) return true;
  return false;
}
// Replaces the content of an existing file. The stream is a temporary that closes at the end of
// the statement, so the bytes can be read back by the next one.
void spit(const std::filesystem::path& p, const std::string& s) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

TEST(Settings, WrittenThroughAndReadBack) {
  fltest::TempDir d;
  fl::Log log;
  log.echo = false;
  fl::Files files(d.path / "data");
  {
    fl::Settings s(files, log);
    // The fallback is returned without being stored: has() still says no afterwards.
    EXPECT_EQ(s.getInt("OffSound", 1), 1);
    EXPECT_FALSE(s.has("OffSound"));
    s.setInt("OffSound", 0);
    s.setInt("GetTutorial", 1);
    // The smallest int, written as a subtraction because 2147483648 does not fit an int before the
    // minus applies.
    s.setInt("Big", -2147483647 - 1);
  }
  // One name=value line for each setting, sorted by name: Big comes first although it was set
  // last.
  EXPECT_EQ(slurp(d.path / "data" / "settings.txt"), "Big=-2147483648\nGetTutorial=1\nOffSound=0\n");
  fl::Settings again(files, log);
  EXPECT_EQ(again.getInt("OffSound", 1), 0);
  EXPECT_EQ(again.getInt("Big", 0), -2147483647 - 1);
  // Erasing reaches the file at once, like a set, and later reads fall back to their defaults.
  again.eraseAll();
  EXPECT_EQ(again.getInt("GetTutorial", 0), 0);
  EXPECT_EQ(slurp(d.path / "data" / "settings.txt"), "");
  EXPECT_TRUE(log.lines().empty()) << "no warnings on the good path";
}

TEST(Settings, ADamagedFileGivesDefaultsAWarningAndIsKeptUntilTheNextWrite) {
  // Each text breaks the name=value form in its own way: no equals sign, letters for a number, a
  // value beyond int, no name, a character after the digits, raw bytes, no value. The raw bytes
  // need their explicit length of 4, because a leading NUL would otherwise end the string at once.
  const std::string damaged[] = {
      "OffSound=0\ngarbage\n",
      "OffSound=zero\n",
      "OffSound=99999999999\n",
      "=1\n",
      "OffSound=1x\n",
      std::string("\x00\xff\xfe\n", 4),
      "OffSound=\n",
  };
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    fltest::TempDir d;
    fl::Log log;
    log.echo = false;
    fl::Files files(d.path);
    // The appended line is valid by itself. It shows that one bad line rejects the whole file
    // instead of just being skipped.
    const std::string original = text + "GetTutorial=1\n";
    spit(d.path / "settings.txt", original);
    fl::Settings s(files, log);
    EXPECT_EQ(s.getInt("OffSound", 1), 1);
    EXPECT_EQ(s.getInt("GetTutorial", 0), 0) << "the whole file counts as damaged";
    // One warning comes from loading; the two reads above add none.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, fl::LogLine::Level::Warning);
    EXPECT_EQ(slurp(d.path / "settings.txt"), original) << "reading never rewrites it";
    // The first write moves the damaged file aside and then saves just the values held now, so
    // GetTutorial survives in the copy but not in the new file.
    s.setInt("OffSound", 0);
    EXPECT_EQ(slurp(d.path / "settings.txt"), "OffSound=0\n");
    EXPECT_EQ(slurp(d.path / "settings.txt.damaged"), original) << "what was there is kept aside";
  }
}

TEST(Settings, AnUnreadableFileIsAWarningNotACrash) {
  fltest::TempDir d;
  fl::Log log;
  log.echo = false;
  std::filesystem::create_directories(d.path / "settings.txt");  // a directory where the file should be
  fl::Files files(d.path);
  fl::Settings s(files, log);
  EXPECT_EQ(s.getInt("OffSound", 1), 1);
  // The first warning is from loading. The failed save below adds the second, and setInt still
  // changes the value in memory.
  EXPECT_EQ(log.lines().size(), 1u);
  s.setInt("OffSound", 0);  // cannot replace a directory: a warning, the value still held
  EXPECT_EQ(s.getInt("OffSound", 1), 0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Settings, AnythingButAFileInItsPlaceIsReportedAndNeverWrittenOver) {
  for (const auto& c : fltest::kIntruders) {
    SCOPED_TRACE(c.name);
    fltest::TempDir d;
    fl::Log log;
    log.echo = false;
    const auto file = d.path / "settings.txt";
    fltest::plant(c.kind, file);
    fl::Files files(d.path);
    std::unique_ptr<fl::Settings> s;
    // Loading happens in the constructor, so construction is what gets timed. The limit is an
    // upper bound: the call returns as soon as the work is done.
    ASSERT_TRUE(fltest::finishesWithin(std::chrono::seconds(20), [&] { s = std::make_unique<fl::Settings>(files, log); }))
        << "the settings waited on what is in the file's place";
    EXPECT_EQ(s->getInt("OffSound", 1), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find(c.reason), std::string::npos) << log.lines()[0].text;
    s->setInt("OffSound", 0);
    EXPECT_EQ(s->getInt("OffSound", 1), 0) << "held for this run";
    EXPECT_TRUE(logHas(log, "not saved"));
    // The type is read without following links. A save that had put a regular file in place of a
    // link would show here as a changed type.
    EXPECT_EQ(fltest::typeAt(file), fltest::plantedType(c.kind)) << "what was there is left as it was";
  }
}

TEST(Settings, ALinkToASettingsFileIsFollowed) {
  fltest::TempDir d;
  fl::Log log;
  log.echo = false;
  spit(d.path / "elsewhere" / "mine.txt", "OffSound=0\n");
  // This link ends at a regular file, unlike the dangling, looping and device links, which are
  // refused.
  std::filesystem::create_symlink(d.path / "elsewhere" / "mine.txt", d.path / "settings.txt");
  fl::Files files(d.path);
  fl::Settings s(files, log);
  EXPECT_EQ(s.getInt("OffSound", 1), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(Settings, EveryDamagedFileIsKeptAsideUpToABound) {
  fltest::TempDir d;
  fl::Log log;
  log.echo = false;
  fl::Files files(d.path);
  // Plays one run of the game: a damaged file is found at the start, and the first write sets it
  // aside and saves a good one.
  auto damagedStart = [&](const std::string& text) {
    spit(d.path / "settings.txt", text);
    fl::Settings s(files, log);
    s.setInt("OffSound", 0);
    EXPECT_EQ(slurp(d.path / "settings.txt"), "OffSound=0\n");
  };
  // The first copy has no number and the second ends in 2: settings.txt.damaged,
  // settings.txt.damaged2, and so on.
  auto copy = [&](int i) { return d.path / (i == 1 ? std::string("settings.txt.damaged") : "settings.txt.damaged" + std::to_string(i)); };
  // Each damage kept under a name of its own; a file too large to be settings counts as damaged too.
  const std::string texts[] = {"first damage\n", "second damage\n", std::string(100 * 1024, 'x')};
  for (const std::string& t : texts) damagedStart(t);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(slurp(copy(i)), texts[i - 1]) << copy(i);

  // Twenty kept copies are enough: the next one is written over, with a warning, and no more pile up.
  for (int i = 4; i <= 20; ++i) spit(copy(i), "old");
  // Drops the warnings of the earlier runs, so that "not kept" can only come from the run below.
  log.clear();
  damagedStart("one too many\n");
  EXPECT_TRUE(logHas(log, "not kept"));
  EXPECT_FALSE(std::filesystem::exists(copy(21)));
  EXPECT_EQ(slurp(copy(1)), texts[0]) << "the oldest copy is never replaced";
}

// Both ways of writing the new file: unnamed until complete (O_TMPFILE), and the named temporary that
// file systems without it get.
TEST(Files, ReplaceFileReplacesWholeOrNotAtAll) {
  // The umask belongs to the whole process. Under 077 a plain create asking for 0644 would give
  // 0644 & ~077 = 0600, so the mode check below holds only if replaceFile sets the mode itself.
  const mode_t oldMask = ::umask(077);
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed temporary" : "named temporary");
    fl::setUnnamedTemporaries(unnamed);
    fltest::TempDir d;
    const auto p = d.path / "f.bin";
    std::string err;
    // The second content is shorter than the first, so bytes left over from an overwrite in place
    // would show up in the comparison.
    const std::vector<uint8_t> one{1, 2, 3}, two{9};
    ASSERT_TRUE(fl::replaceFile(p, one, err)) << err;
    ASSERT_TRUE(fl::replaceFile(p, two, err)) << err;
    EXPECT_EQ(slurp(p), std::string("\x09"));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "an ordinary user file, whatever the umask";
    ::umask(0);
    // With a umask of 0 nothing is masked off, so 0600 has to come from the mode passed in.
    ASSERT_TRUE(fl::replaceFile(d.path / "secret", one, err, 0600)) << err;
    ASSERT_EQ(::stat((d.path / "secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a secret stays the owner's, whatever the umask";
    ::umask(077);
    auto back = fl::readFile(p, 1024, err);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, two);

    struct Fail {
      const char* name;
      std::filesystem::path target;
    };
    // The inner folder lets the check after the loop see whether the content of adir survived the
    // failed replacement.
    std::filesystem::create_directories(d.path / "adir" / "inside");
    const Fail fails[] = {{"missing directory", d.path / "nope" / "f.bin"}, {"a directory in the way", d.path / "adir"}};
    for (const auto& f : fails) {
      SCOPED_TRACE(f.name);
      // Text left from an earlier failure would satisfy the check that err is filled in.
      err.clear();
      EXPECT_FALSE(fl::replaceFile(f.target, one, err));
      EXPECT_FALSE(err.empty());
    }
    EXPECT_TRUE(std::filesystem::is_directory(d.path / "adir" / "inside")) << "what was there stays";
    int leftovers = 0;
    // Looks at the top folder alone, after both the successful and the failed replacements; each
    // name containing .tmp adds one.
    for (auto& e : std::filesystem::directory_iterator(d.path)) leftovers += e.path().filename().string().find(".tmp") != std::string::npos;
    EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
    EXPECT_FALSE(fl::readFile(d.path / "missing", 1024, err));
    EXPECT_FALSE(fl::readFile(d.path / "adir", 1024, err));

    // Neither folder exists yet. Files::write creates them, whereas replaceFile alone fails on a
    // missing directory, as the table above shows.
    fl::Files files(d.path / "new" / "dir");
    EXPECT_FALSE(files.exists("x"));
    ASSERT_TRUE(files.write("x", one, err)) << err;
    EXPECT_TRUE(files.exists("x"));
    EXPECT_EQ(*files.read("x", 1024, err), one);
  }
  // This switch and the umask outlive the test, so later tests in the same process would inherit
  // whatever is left here.
  fl::setUnnamedTemporaries(true);
  ::umask(oldMask);
}

TEST(Files, OnlyRegularFilesAreReadAndAnythingElseIsRefusedWithItsReason) {
  fltest::TempDir d;
  spit(d.path / "plain.txt", "hello");
  std::filesystem::create_symlink(d.path / "plain.txt", d.path / "link.txt");
  spit(d.path / "big.txt", std::string(2000, 'b'));
  struct Case {
    const char* name;
    std::filesystem::path path;
    const char* reason;  // empty: read
  };
  std::vector<Case> cases = {{"regular file", d.path / "plain.txt", ""},
                             {"link to a regular file", d.path / "link.txt", ""},
                             {"missing", d.path / "missing.txt", "no such file"},
                             {"larger than allowed", d.path / "big.txt", "too large (2000 bytes, at most 1024)"},
                             {"a device by its own name", "/dev/null", "a device"}};
  for (const auto& c : fltest::kIntruders) {
    const auto at = d.path / (std::string("intruder-") + c.name);
    fltest::plant(c.kind, at);
    // Keeping the bare name and reason pointers is fine, as they point at string literals that
    // live as long as the program.
    cases.push_back({c.name, at, c.reason});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    std::optional<std::vector<uint8_t>> bytes;
    // The worker fills bytes and err. They are read after the wait reports success, which also
    // makes its writes visible to this thread.
    ASSERT_TRUE(fltest::finishesWithin(std::chrono::seconds(20), [&] { bytes = fl::readFile(c.path, 1024, err); }))
        << "the read waited";
    if (!*c.reason) {
      ASSERT_TRUE(bytes) << err;
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
      EXPECT_EQ(fl::whyNotAFile(c.path), "");
      continue;
    }
    EXPECT_FALSE(bytes);
    // rfind from position 0 can only match at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(err.rfind(c.path.string() + ": ", 0), 0u) << err;
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // whyNotAFile is given no size limit, so a regular file of 2000 bytes is nothing it would
    // object to.
    if (std::string(c.name) != "larger than allowed") {
      EXPECT_NE(fl::whyNotAFile(c.path).find(c.reason), std::string::npos);
    }
  }
}

// A name is swept when it starts with a dot and ends in .tmp plus six characters, provided it is a
// regular file that nobody holds locked. Two of the files below meet this; the other seven must
// remain.
TEST(Files, StaleTemporariesAreSweptAtStartAndLiveOnesLeftAlone) {
  fltest::TempDir d;
  spit(d.path / "userdata.dat", "photos");
  spit(d.path / ".userdata.dat.tmpAb12Cd", "a save killed half-way");
  spit(d.path / ".settings.txt.tmpZZZZZZ", "another");
  spit(d.path / ".settings.txt.tmpLive00", "a save going on in another run");
  const int live = ::open((d.path / ".settings.txt.tmpLive00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  // The lock marks the file as in use. flock ties it to this open of the file, so a second open
  // conflicts even within one process, which lets the test stand in for another run.
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  // Not ours, or not files: left alone.
  spit(d.path / "notes.tmp123456", "a player's file");
  // Two characters follow .tmp here instead of six; notes.tmp123456 above has six but no leading
  // dot.
  spit(d.path / ".x.tmpab", "too short a suffix");
  spit(d.path / "outside.txt", "the target of a link");
  std::filesystem::create_symlink(d.path / "outside.txt", d.path / ".link.tmpQwErTy");
  ASSERT_EQ(::mkfifo((d.path / ".pipe.tmpPiPePi").c_str(), 0644), 0);

  {
    // Constructing the engine does the sweep and logs what it removed. The scope ends the engine
    // before the folder is listed.
    fl::Engine engine(fltest::quietDesc(d.path));  // the next start
    EXPECT_TRUE(logHas(engine.log(), ".userdata.dat.tmpAb12Cd"));
  }
  ::close(live);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(d.path)) left.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".link.tmpQwErTy", ".pipe.tmpPiPePi", ".settings.txt.tmpLive00",
                                            ".x.tmpab", "notes.tmp123456", "outside.txt", "userdata.dat"}));
  EXPECT_EQ(slurp(d.path / "outside.txt"), "the target of a link");
}

TEST(Files, MoveAsideNeverReplacesAnEarlierCopy) {
  fltest::TempDir d;
  const auto file = d.path / "f";
  std::string err;
  for (int i = 1; i <= 3; ++i) {
    // Each move takes the file away, so it is made anew in each round.
    spit(file, "copy " + std::to_string(i));
    auto aside = fl::moveAside(file, ".bad", 3, err);
    ASSERT_TRUE(aside) << err;
    EXPECT_EQ(aside->filename().string(), i == 1 ? "f.bad" : "f.bad" + std::to_string(i));
  }
  std::filesystem::create_symlink(d.path / "nowhere", d.path / "g.bad");  // a name held by a broken link is taken too
  spit(d.path / "g", "g");
  // The limit of 2 allows g.bad and g.bad2. The broken link holds the first, which leaves the
  // second.
  auto g = fl::moveAside(d.path / "g", ".bad", 2, err);
  ASSERT_TRUE(g) << err;
  EXPECT_EQ(g->filename().string(), "g.bad2");
  // With f.bad, f.bad2 and f.bad3 taken, the move fails, names the last of them in its message and
  // leaves the file in place.
  spit(file, "one too many");
  EXPECT_FALSE(fl::moveAside(file, ".bad", 3, err));
  EXPECT_NE(err.find("f.bad3"), std::string::npos) << err;
  EXPECT_EQ(slurp(file), "one too many");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(slurp(d.path / (i == 1 ? "f.bad" : "f.bad" + std::to_string(i))), "copy " + std::to_string(i));
}

TEST(Files, DefaultDataDirFollowsXdg) {
  struct C {
    const char* xdg;
    const char* home;
    const char* want;
  };
  const C cases[] = {{"/x/data", "/home/p", "/x/data/fistlane"},
                     {nullptr, "/home/p", "/home/p/.local/share/fistlane"},
                     {"", "/home/p", "/home/p/.local/share/fistlane"},
                     {"relative", "/home/p", "/home/p/.local/share/fistlane"}};
  const char* oldX = std::getenv("XDG_DATA_HOME");
  const char* oldH = std::getenv("HOME");
  // Copies, because setenv may invalidate what getenv returned. The old pointers serve afterwards
  // just to tell a variable that was unset from one that was empty.
  const std::string keepX = oldX ? oldX : "", keepH = oldH ? oldH : "";
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    // An unset, empty or relative XDG_DATA_HOME falls back to .local/share under HOME.
    EXPECT_EQ(fl::defaultDataDir(), std::filesystem::path(c.want));
  }
  if (oldX) setenv("XDG_DATA_HOME", keepX.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldH) setenv("HOME", keepH.c_str(), 1);
}

}  // namespace
