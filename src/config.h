// Build settings: the identifiers issued by the outside services. Kept in this one header.
#pragma once

namespace config {

// Game services (18 characters each).
inline constexpr const char* achievement_first_date = "CgkIfl0a1b2cEAIQAQ";
inline constexpr const char* achievement_one_hundred = "CgkIfl0a1b2cEAIQAg";
inline constexpr const char* leaderboard_ratings = "CgkIfl0a1b2cEAIQAw";

// Advertising service game identifier (seven decimal digits).
inline constexpr const char* gameId = "3719205";

}  // namespace config
