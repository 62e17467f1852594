// IDBFS: one sync in before the first scene, one sync out after every replaced file.
#include "backend/web/web_storage.h"

#include <emscripten/emscripten.h>

#include <utility>

namespace {
std::function<void(bool)> onLoaded;
}

extern "C" EMSCRIPTEN_KEEPALIVE void fl_web_storage_loaded(int ok) {
  if (auto f = std::exchange(onLoaded, nullptr)) f(ok != 0);
}

// clang-format off
EM_JS(void, fl_storage_mount, (const char* dir), {
  var d = UTF8ToString(dir);
  var s = Module.flStorage = { loaded: false, usable: false, busy: false, again: false, flushes: 0, errors: 0 };
  // Whether every save so far has reached IndexedDB (tests wait for this before a reload).
  s.settled = function () { return s.loaded && !s.busy; };
  try {
    FS.mkdir(d);
  } catch (e) {
    // already there
  }
  try {
    FS.mount(IDBFS, {}, d);
  } catch (e) {
    console.warn("fistlane: no IndexedDB storage (" + e + "): nothing will be kept");
    s.loaded = true;
    _fl_web_storage_loaded(0);
    return;
  }
  // Asks the browser not to evict the photos under storage pressure (Safari does, after a while).
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
  FS.syncfs(true, function (err) {
    s.loaded = true;
    s.usable = !err;
    if (err) console.warn("fistlane: the saved data could not be read (" + err + "): nothing will be kept");
    _fl_web_storage_loaded(err ? 0 : 1);
  });
});

EM_JS(void, fl_storage_flush, (), {
  var s = Module.flStorage;
  if (!s || !s.usable) return;
  if (s.busy) {
    s.again = true;
    return;
  }
  s.busy = true;
  var done = function (err) {
    if (err) {
      s.errors++;
      console.warn("fistlane: saving to IndexedDB failed: " + err);
    } else {
      s.flushes++;
    }
    if (s.again) {
      s.again = false;
      FS.syncfs(false, done);
      return;
    }
    s.busy = false;
  };
  FS.syncfs(false, done);
});
// clang-format on

namespace fistlane::web {

void mountStorage(const char* dir, std::function<void(bool ok)> loaded) {
  onLoaded = std::move(loaded);
  fl_storage_mount(dir);
}

void flushStorage() { fl_storage_flush(); }

}  // namespace fistlane::web
