// The version a journal names as the build that recorded it.
#pragma once

namespace fistlane {
inline constexpr const char* kBuildVersion = "fistlane 1.1";
}  // namespace fistlane
