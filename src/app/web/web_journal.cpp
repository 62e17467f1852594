// The page's journal pieces in IndexedDB: stored by a worker, one transaction per piece, as they come;
// put back into the journal files at the next start.
//
// Database "fistlane-journal", store "pieces": key [journal path, sequence number], value
// {off, bytes}: where in the file the piece begins and its bytes. Pieces are only ever appended, so
// putting them back is writing each at its place over the file the file system's copy holds.
#include "app/web/web_journal.h"

#include <emscripten/emscripten.h>

#include <string>
#include <utility>

namespace {
std::function<void()> onRestored;
}

extern "C" EMSCRIPTEN_KEEPALIVE void fl_web_journal_restored() {
  if (auto f = std::exchange(onRestored, nullptr)) f();
}

// clang-format off
EM_JS(void, fl_journal_restore, (const char* dirPtr), {
  var dir = UTF8ToString(dirPtr) + "/journals/";
  // What the tests and the benchmark read: pieces handed on and stored, what was put back and let go.
  var j = Module.flJournal = { keep: null, seqs: {}, pieces: 0, stored: 0, errors: 0, restored: [], forgotten: 0,
                               flushesSeen: 0, idleSeq: {} };
  var finish = function () { _fl_web_journal_restored(); };
  // An IndexedDB transaction made once in a task costs the main thread ~30 us, a message to a worker
  // ~10 us (headless Chromium, one call a task; tests/web/journal_bench.mjs measures keep()): a worker
  // of our own stores the pieces, one transaction each, as they come.
  var startKeeping = function () {
    var src = "var db = null, waiting = [], stored = 0, errors = 0;" +
      "var open = indexedDB.open('fistlane-journal', 1);" +
      "open.onupgradeneeded = function () { open.result.createObjectStore('pieces'); };" +
      "open.onsuccess = function () { db = open.result; waiting.forEach(run); waiting = []; };" +
      "open.onerror = function () { postMessage({ failed: String(open.error) }); };" +
      "function run(m) {" +
      "  var tx = db.transaction('pieces', 'readwrite');" +
      "  if (m.bytes) tx.objectStore('pieces').put({ off: m.off, bytes: m.bytes }, [m.path, m.seq]);" +
      "  else tx.objectStore('pieces').delete(IDBKeyRange.bound([m.path, 0], [m.path, m.upto]));" +
      "  tx.oncomplete = function () { if (m.bytes && ++stored % 60 === 0) postMessage({ stored: stored, errors: errors }); };" +
      "  tx.onabort = function () { ++errors; postMessage({ stored: stored, errors: errors }); };" +
      "}" +
      "onmessage = function (e) { if (db) run(e.data); else waiting.push(e.data); };";
    var worker;
    try {
      worker = new Worker(URL.createObjectURL(new Blob([src], { type: "text/javascript" })));
    } catch (e) {
      warn("no worker for the journal (" + e + ")");
      return;
    }
    worker.onmessage = function (e) {
      if (e.data.failed) warn("the journal's IndexedDB does not open in its worker (" + e.data.failed + ")");
      else { j.stored = e.data.stored; j.errors = e.data.errors; }
    };
    j.keep = function (path, off, bytes) {
      var seq = j.seqs[path] = j.seqs[path] === undefined ? 0 : j.seqs[path] + 1;
      worker.postMessage({ path: path, seq: seq, off: off, bytes: bytes }, [bytes.buffer]);
      ++j.pieces;
      // A copy of the file system that began after piece `idleSeq` was written holds everything up
      // to it: once such a copy has finished, those pieces are let go.
      var s = Module.flStorage;
      if (s && s.usable && !s.busy) {
        if (s.flushes > j.flushesSeen && j.idleSeq[path] !== undefined) {
          worker.postMessage({ path: path, upto: j.idleSeq[path] });
          j.forgotten = j.idleSeq[path] + 1;
        }
        j.flushesSeen = s.flushes;
        j.idleSeq[path] = seq;
      }
    };
  };
  var warn = function (what) { console.warn("fistlane: " + what + ": a crash loses the journal since the last copy"); };
  var open;
  try {
    open = indexedDB.open("fistlane-journal", 1);
  } catch (e) {
    warn("no IndexedDB for the journal (" + e + ")");
    finish();
    return;
  }
  open.onupgradeneeded = function () { open.result.createObjectStore("pieces"); };
  open.onerror = function () { warn("the journal's IndexedDB does not open (" + open.error + ")"); finish(); };
  open.onsuccess = function () {
    var db = open.result;
    var tx = db.transaction("pieces", "readonly");
    var store = tx.objectStore("pieces");
    var keys = store.getAllKeys(), values = store.getAll();
    tx.onerror = function () { warn("the journal's pieces cannot be read (" + tx.error + ")"); finish(); };
    tx.oncomplete = function () {
      // Both lists come in key order: each journal's pieces together, by sequence number.
      var byPath = {};
      for (var i = 0; i < keys.result.length; ++i) {
        var path = keys.result[i][0];
        (byPath[path] = byPath[path] || []).push(values.result[i]);
      }
      var paths = Object.keys(byPath).filter(function (p) { return p.indexOf(dir) === 0; });
      paths.forEach(function (path) {
        var have;
        try { have = FS.readFile(path); } catch (e) { have = new Uint8Array(0); }
        var end = have.length;
        var pieces = byPath[path];
        for (var k = 0; k < pieces.length && pieces[k].off <= end; ++k) end = Math.max(end, pieces[k].off + pieces[k].bytes.length);
        if (end === have.length) return;
        var whole = new Uint8Array(end);
        whole.set(have);
        for (var k = 0; k < pieces.length && pieces[k].off + pieces[k].bytes.length <= end; ++k) whole.set(pieces[k].bytes, pieces[k].off);
        try {
          FS.writeFile(path, whole);
          j.restored.push({ path: path, before: have.length, after: end });
        } catch (e) {
          warn("the journal " + path + " cannot be completed (" + e + ")");
        }
      });
      var forget = function () {
        startKeeping();
        if (!paths.length) { finish(); return; }
        var del = db.transaction("pieces", "readwrite");
        paths.forEach(function (p) { del.objectStore("pieces").delete(IDBKeyRange.bound([p, 0], [p, Infinity])); });
        del.oncomplete = del.onerror = del.onabort = function () { finish(); };
      };
      if (!j.restored.length) { forget(); return; }
      // The completed files reach IndexedDB before their pieces are let go.
      FS.syncfs(false, function (err) {
        if (err) { warn("the completed journals cannot be stored (" + err + ")"); startKeeping(); finish(); return; }
        forget();
      });
    };
  };
});

EM_JS(void, fl_journal_keep, (const char* path, double off, const char* data, int size), {
  var j = Module.flJournal;
  if (j && j.keep) j.keep(UTF8ToString(path), off, HEAPU8.slice(data, data + size));
});
// clang-format on

namespace fistlane::web {

void restoreJournals(const char* dir, std::function<void()> done) {
  onRestored = std::move(done);
  fl_journal_restore(dir);
}

void keepEachPiece(JournalWriter& journal, const std::string& path) {
  journal.onWritten = [path](std::size_t offset, std::string_view bytes) {
    fl_journal_keep(path.c_str(), static_cast<double>(offset), bytes.data(), static_cast<int>(bytes.size()));
  };
}

}  // namespace fistlane::web
