// Where the journals of a data directory live (journals/), and how many of them are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace fistlane {

inline constexpr std::size_t kJournalsKept = 20;

// A new journal's path under journals/ (made if missing), named so that names sort by age; empty
// with the reason when the folder cannot be made.
std::string newJournalPath(const fl::Files& files, std::string& error);

// Deletes all but the `keep` newest journals of journals/ (files of other names are left alone).
void pruneJournals(const fl::Files& files, std::size_t keep);

// The hash of the data directory's userdata.dat (the photo set), empty when there is none. `seen`,
// when given, is shown the bytes that were hashed (null when the file is there and did not read).
std::string photoSetHash(const fl::Files& files,
                         const std::function<void(const std::vector<uint8_t>* bytes)>& seen = {});

}  // namespace fistlane
