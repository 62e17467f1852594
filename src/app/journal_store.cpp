// The journals/ folder of the data directory.
#include "app/journal_store.h"

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "app/journal.h"

namespace fistlane {

namespace {
constexpr const char* kFolder = "journals";
constexpr const char* kSuffix = ".fljournal";

bool isJournal(const std::filesystem::path& p) {
  const std::string name = p.filename().string();
  return name.size() > std::string(kSuffix).size() && name.ends_with(kSuffix);
}
}  // namespace

std::string newJournalPath(const fl::Files& files, std::string& error) {
  const std::filesystem::path dir = files.dataDir() / kFolder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return error = "cannot make " + dir.string() + ": " + ec.message(), std::string();
  // UTC time to the second, then the process id and a counter: two runs in one second still sort
  // apart from any earlier second and never share a name.
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  for (int n = 0; n < 1000; ++n) {
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%d-%03d", static_cast<int>(getpid()), n);
    const std::filesystem::path p = dir / (std::string(stamp) + tail + kSuffix);
    if (!std::filesystem::exists(p, ec)) return p.string();
  }
  return error = "no free journal name in " + dir.string(), std::string();
}

void pruneJournals(const fl::Files& files, std::size_t keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(files.dataDir() / kFolder, ec))
    if (e.is_regular_file(ec) && isJournal(e.path())) found.push_back(e.path());
  if (found.size() <= keep) return;
  std::sort(found.begin(), found.end());
  for (std::size_t i = 0; i + keep < found.size(); ++i) std::filesystem::remove(found[i], ec);
}

std::string photoSetHash(const fl::Files& files, const std::function<void(const std::vector<uint8_t>*)>& seen) {
  if (!files.exists("userdata.dat")) return "";
  std::string error;
  // The photo file has no size limit of its own; a hash of what it holds needs none either.
  const auto bytes = files.read("userdata.dat", UINTMAX_MAX, error);
  if (seen) seen(bytes ? &*bytes : nullptr);
  return bytes ? hashBytes(bytes->data(), bytes->size()) : "unreadable";
}

}  // namespace fistlane
