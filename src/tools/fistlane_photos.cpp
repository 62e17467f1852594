// fistlane-photos: print, generate and edit photo files (info, make, add, remove, export).
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "menu/store/photo_file.h"
#include "tools/photo_image.h"

namespace {

// Exit codes: 1 when a well-formed command could not be carried out, 2 when the command line
// itself is wrong.
constexpr int kFailed = 1, kUsage = 2;

int usage() {
  std::fputs(
      "usage: fistlane-photos info FILE\n"
      "       fistlane-photos make OUT --seed S WxH [WxH ...]\n"
      "       fistlane-photos add FILE IMAGE\n"
      "       fistlane-photos remove FILE INDEX...\n"
      "       fistlane-photos export FILE INDEX OUT.png\n",
      stderr);
  return kUsage;
}

int failed(const std::string& why) {
  // Errors go to stderr, which leaves stdout to the JSON of info.
  std::fprintf(stderr, "fistlane-photos: %s\n", why.c_str());
  return kFailed;
}

// Reads decimal, or hex after 0x: "0x1F" gives 31, while "010" is ten, not octal. On failure out
// is left untouched.
bool parseUnsigned(const std::string& s, uint64_t max, uint64_t& out) {
  if (s.empty()) return false;
  // A bare "0x" is too short to count as hex; it is read as decimal, stops at the x and is
  // refused.
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const char* digits = s.c_str() + (hex ? 2 : 0);
  // strtoull would accept a sign and wrap "-1" round to a huge value, so signs are refused before
  // it runs.
  if (!*digits || *digits == '-' || *digits == '+' || *digits == ' ') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
  // errno catches values beyond 64 bits, *end catches trailing characters, and max applies the
  // caller's own limit.
  if (errno || *end || v > max) return false;
  out = v;
  return true;
}

bool parseSize(const std::string& s, int32_t& w, int32_t& h) {
  // The split is at the first x, so a width cannot be written in hex: "0x10x20" becomes "0" and
  // "10x20" and is refused.
  auto x = s.find('x');
  uint64_t a, b;
  if (x == std::string::npos || !parseUnsigned(s.substr(0, x), 0x7FFFFFFF, a) ||
      !parseUnsigned(s.substr(x + 1), 0x7FFFFFFF, b) || a == 0 || b == 0)
    return false;
  // Both sides are below 2^31, so the product cannot overflow 64 bits. The limit is 715827882
  // pixels, or 2147483646 bytes: 26754x26754 passes and 26755x26755 does not.
  if (a * b > (uint64_t(1) << 31) / 3) return false;  // one byte array holds at most 2^31 - 1 bytes
  w = int32_t(a);
  h = int32_t(b);
  return true;
}

int info(const std::string& file) {
  menu::PhotoSet set;
  std::string error;
  if (!menu::loadFile(file, set, error)) return failed(error);
  std::string json = "{\"count\": " + std::to_string(set.size()) + ", \"photos\": [";
  for (std::size_t k = 0; k < set.size(); ++k) {
    char hash[32];
    // The hash is printed as a quoted string because many JSON readers keep numbers as doubles,
    // which are exact only up to 2^53.
    std::snprintf(hash, sizeof hash, "0x%016" PRIx64, menu::fnv1a64(set.bytes[k]));
    if (k) json += ", ";
    json += "{\"width\": " + std::to_string(set.width[k]) + ", \"height\": " + std::to_string(set.height[k]) +
            ", \"fnv1a64\": \"" + hash + "\"}";
  }
  json += "]}";
  std::puts(json.c_str());
  return 0;
}

// --seed may stand anywhere and the last one wins; of the other arguments, the first is the output
// file and the rest are sizes.
int make(const std::vector<std::string>& args) {
  std::string out;
  std::vector<std::string> sizes;
  bool haveSeed = false;
  uint64_t seed = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seed") {
      // The 32-bit limit means that the cast to uint32_t below loses nothing.
      if (i + 1 >= args.size() || !parseUnsigned(args[i + 1], 0xFFFFFFFFu, seed)) return usage();
      haveSeed = true;
      ++i;
    } else if (out.empty()) {
      out = args[i];
    } else {
      sizes.push_back(args[i]);
    }
  }
  if (out.empty() || !haveSeed || sizes.empty()) return usage();

  menu::PhotoSet set;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    int32_t w, h;
    // Nothing is saved until all sizes have been handled, so a bad one leaves the output file as
    // it was.
    if (!parseSize(sizes[k], w, h)) return failed("bad size '" + sizes[k] + "' (want WxH)");
    std::vector<uint8_t> px(std::size_t(w) * std::size_t(h) * 3);
    // Mixing in the photo's position gives each photo its own start, so two of equal size differ,
    // while the same seed and sizes give the same bytes again.
    uint32_t state = uint32_t(seed) ^ (uint32_t(k + 1) * 0x9E3779B9u);
    for (auto& b : px) {
      state = state * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of a generator modulo 2^32 repeat after short
      // periods.
      b = uint8_t(state >> 24);
    }
    set.bytes.push_back(std::move(px));
    set.width.push_back(w);
    set.height.push_back(h);
  }
  std::string error;
  if (!menu::saveFile(out, set, error)) return failed(error);
  return 0;
}

// An absent file is an empty set, so that `add` can start a new file.
bool loadOrEmpty(const std::string& file, menu::PhotoSet& set, std::string& error) {
  std::error_code ec;
  // Only a definite "not there" counts as empty. If the check itself fails, loading is tried, so
  // that add does not replace a file it merely could not look at.
  if (!std::filesystem::exists(file, ec) && !ec) return true;
  return menu::loadFile(file, set, error);
}

int add(const std::string& file, const std::string& image) {
  menu::PhotoSet set;
  std::string error;
  if (!loadOrEmpty(file, set, error)) return failed(error);
  tools::Rgb photo;
  if (!tools::loadPhotoImage(image, photo, error)) return failed(error);
  // bytes, width and height are parallel lists: each photo has the same index in all three, so
  // they must grow and shrink together.
  set.bytes.push_back(std::move(photo.bytes));
  set.width.push_back(photo.width);
  set.height.push_back(photo.height);
  if (!menu::saveFile(file, set, error)) return failed(error);
  return 0;
}

bool parseIndex(const std::string& s, std::size_t count, std::size_t& index) {
  uint64_t v;
  // Indices start at 0, so a file of three photos takes 0 to 2 and an empty one takes none.
  if (!parseUnsigned(s, 0xFFFFFFFFu, v) || v >= count) return false;
  index = std::size_t(v);
  return true;
}

int remove(const std::string& file, const std::vector<std::string>& indexArgs) {
  menu::PhotoSet set;
  std::string error;
  if (!menu::loadFile(file, set, error)) return failed(error);
  std::vector<std::size_t> gone;
  for (const auto& a : indexArgs) {
    std::size_t i;
    // Every index is checked before anything is deleted, so one bad index leaves the whole file
    // unchanged.
    if (!parseIndex(a, set.size(), i))
      return failed("no photo " + a + " (the file holds " + std::to_string(set.size()) + ")");
    gone.push_back(i);
  }
  // Indices name photos of the file as it was, so delete from the back.
  std::sort(gone.begin(), gone.end());
  // unique drops only neighbouring repeats, hence the sort first. Without it "remove FILE 1 1"
  // would also delete the photo that moved into place 1.
  gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
  // With 0 and 2 to go from four photos, deleting 2 first leaves 0 where it was; the other way
  // round, 2 would by then name the old photo 3.
  for (auto it = gone.rbegin(); it != gone.rend(); ++it) {
    set.bytes.erase(set.bytes.begin() + std::ptrdiff_t(*it));
    set.width.erase(set.width.begin() + std::ptrdiff_t(*it));
    set.height.erase(set.height.begin() + std::ptrdiff_t(*it));
  }
  if (!menu::saveFile(file, set, error)) return failed(error);
  return 0;
}

int exportPng(const std::string& file, const std::string& indexArg, const std::string& out) {
  menu::PhotoSet set;
  std::string error;
  if (!menu::loadFile(file, set, error)) return failed(error);
  std::size_t i;
  if (!parseIndex(indexArg, set.size(), i))
    return failed("no photo " + indexArg + " (the file holds " + std::to_string(set.size()) + ")");
  // The pixels are moved out rather than copied, which is fine as the set is not used or saved
  // afterwards.
  tools::Rgb photo{set.width[i], set.height[i], std::move(set.bytes[i])};
  if (!tools::savePng(out, photo, error)) return failed(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string cmd = args[0];
  args.erase(args.begin());
  // A known command with the wrong number of arguments falls through to usage(); make checks its
  // own, as its options vary.
  if (cmd == "info" && args.size() == 1) return info(args[0]);
  if (cmd == "make") return make(args);
  if (cmd == "add" && args.size() == 2) return add(args[0], args[1]);
  if (cmd == "remove" && args.size() >= 2) return remove(args[0], {args.begin() + 1, args.end()});
  if (cmd == "export" && args.size() == 3) return exportPng(args[0], args[1], args[2]);
  return usage();
}
