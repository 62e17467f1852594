// Pointer input folding, the debug log, stored settings (also damaged ones) and safe file replacement.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "helpers.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace {

using fl::PointerEvent;
using K = fl::PointerEvent::Kind;

struct InputCase {
  const char* name;
  std::vector<std::vector<PointerEvent>> frames;
  std::vector<fl::PointerState> want;
};

TEST(Input, EachPressAndReleaseShowsInExactlyOneFrame) {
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
  log.capacity = 3;
  log.info("a");
  log.frame = 5;
  log.warn("b");
  EXPECT_TRUE(log.contains("a"));
  EXPECT_FALSE(log.contains("c"));
  auto fresh = log.takeNew();
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[1].level, fl::LogLine::Level::Warning);
  EXPECT_EQ(fresh[1].frame, 5u);
  EXPECT_TRUE(log.takeNew().empty());
  for (const char* t : {"c", "d", "e"}) log.info(t);
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_FALSE(log.contains("a")) << "the record keeps the newest lines";
  log.clear();
  EXPECT_TRUE(log.lines().empty());
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}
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
    EXPECT_EQ(s.getInt("OffSound", 1), 1);
    EXPECT_FALSE(s.has("OffSound"));
    s.setInt("OffSound", 0);
    s.setInt("GetTutorial", 1);
    s.setInt("Big", -2147483647 - 1);
  }
  EXPECT_EQ(slurp(d.path / "data" / "settings.txt"), "Big=-2147483648\nGetTutorial=1\nOffSound=0\n");
  fl::Settings again(files, log);
  EXPECT_EQ(again.getInt("OffSound", 1), 0);
  EXPECT_EQ(again.getInt("Big", 0), -2147483647 - 1);
  again.eraseAll();
  EXPECT_EQ(again.getInt("GetTutorial", 0), 0);
  EXPECT_EQ(slurp(d.path / "data" / "settings.txt"), "");
  EXPECT_TRUE(log.lines().empty()) << "no warnings on the good path";
}

TEST(Settings, ADamagedFileGivesDefaultsAWarningAndIsKeptUntilTheNextWrite) {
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
    const std::string original = text + "GetTutorial=1\n";
    spit(d.path / "settings.txt", original);
    fl::Settings s(files, log);
    EXPECT_EQ(s.getInt("OffSound", 1), 1);
    EXPECT_EQ(s.getInt("GetTutorial", 0), 0) << "the whole file counts as damaged";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, fl::LogLine::Level::Warning);
    EXPECT_EQ(slurp(d.path / "settings.txt"), original) << "reading never rewrites it";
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
  EXPECT_EQ(log.lines().size(), 1u);
  s.setInt("OffSound", 0);  // cannot replace a directory: a warning, the value still held
  EXPECT_EQ(s.getInt("OffSound", 1), 0);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(Files, ReplaceFileReplacesWholeOrNotAtAll) {
  fltest::TempDir d;
  const auto p = d.path / "f.bin";
  std::string err;
  const std::vector<uint8_t> one{1, 2, 3}, two{9};
  ASSERT_TRUE(fl::replaceFile(p, one, err)) << err;
  ASSERT_TRUE(fl::replaceFile(p, two, err)) << err;
  EXPECT_EQ(slurp(p), std::string("\x09"));
  auto back = fl::readFile(p, 1024, err);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, two);

  struct Fail {
    const char* name;
    std::filesystem::path target;
  };
  std::filesystem::create_directories(d.path / "adir" / "inside");
  const Fail fails[] = {{"missing directory", d.path / "nope" / "f.bin"}, {"a directory in the way", d.path / "adir"}};
  for (const auto& f : fails) {
    SCOPED_TRACE(f.name);
    err.clear();
    EXPECT_FALSE(fl::replaceFile(f.target, one, err));
    EXPECT_FALSE(err.empty());
  }
  EXPECT_TRUE(std::filesystem::is_directory(d.path / "adir" / "inside")) << "what was there stays";
  int leftovers = 0;
  for (auto& e : std::filesystem::directory_iterator(d.path)) leftovers += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(leftovers, 0) << "no temporary file is left behind";
  EXPECT_FALSE(fl::readFile(d.path / "missing", 1024, err));
  EXPECT_FALSE(fl::readFile(d.path / "adir", 1024, err));

  fl::Files files(d.path / "new" / "dir");
  EXPECT_FALSE(files.exists("x"));
  ASSERT_TRUE(files.write("x", one, err)) << err;
  EXPECT_TRUE(files.exists("x"));
  EXPECT_EQ(*files.read("x", 1024, err), one);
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
  const std::string keepX = oldX ? oldX : "", keepH = oldH ? oldH : "";
  for (const auto& c : cases) {
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    setenv("HOME", c.home, 1);
    EXPECT_EQ(fl::defaultDataDir(), std::filesystem::path(c.want));
  }
  if (oldX) setenv("XDG_DATA_HOME", keepX.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  if (oldH) setenv("HOME", keepH.c_str(), 1);
}

}  // namespace
