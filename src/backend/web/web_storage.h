// Saved data in the browser: IndexedDB behind the data directory (emscripten's IDBFS).
#pragma once

#include <functional>

namespace fistlane::web {

// Mounts IDBFS at `dir` and copies what IndexedDB holds into memory; `loaded(ok)` runs when that is
// done (later, from the browser's event loop). Until then nothing may read the directory.
void mountStorage(const char* dir, std::function<void(bool ok)> loaded);

// Copies the directory back into IndexedDB (asynchronous; overlapping requests are merged into one
// more pass). Does nothing when the load failed: a flush would replace the player's saved data in
// IndexedDB with the empty directory.
void flushStorage();

}  // namespace fistlane::web
