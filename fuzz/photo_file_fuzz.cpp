// Fuzzes the photo file reader: any input is refused with a reason or gives a set that is consistent
// and survives its own round trip unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "menu/store/photo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  menu::PhotoSet set;
  std::string error;
  if (!menu::decode({data, size}, set, error)) {
    if (error.empty()) std::abort();  // a refusal must say why
    return 0;
  }
  if (!menu::validate(set, error)) {
    std::fprintf(stderr, "accepted an inconsistent set: %s\n", error.c_str());
    std::abort();
  }
  menu::PhotoSet again;
  if (!menu::decode(menu::encode(set), again, error) || !(again == set)) {
    std::fprintf(stderr, "round trip changed the set: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
