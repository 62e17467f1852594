// Replacing a file so that a crash or a full disk at any moment leaves either the old or the new file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "menu/store/photo_file.h"

namespace photofile {

// Streams `produce` into a new file beside `path`, fsyncs it, renames it over `path` and fsyncs the
// directory. On failure before the rename the old file is untouched and the new one removed.
bool writeFileSafely(const std::filesystem::path& path, const std::function<void(Sink&)>& produce,
                     std::string& error);

}  // namespace photofile
