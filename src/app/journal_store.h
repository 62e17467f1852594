// Where the journals of a data directory live (journals/), and how many of them are kept.
#pragma once

#include <cstddef>
#include <string>

#include "platform/files.h"

namespace fistlane {

inline constexpr std::size_t kJournalsKept = 20;

// A new journal's path under journals/ (made if missing), named so that names sort by age; empty
// with the reason when the folder cannot be made.
std::string newJournalPath(const fl::Files& files, std::string& error);

// Deletes all but the `keep` newest journals of journals/ (files of other names are left alone).
void pruneJournals(const fl::Files& files, std::size_t keep);

// The hash of the data directory's userdata.dat (the photo set), empty when there is none.
std::string photoSetHash(const fl::Files& files);

}  // namespace fistlane
