/*
 * Keeps a player's token encrypted in the browser and hands it back to C++ that can only poll.
 * Constructing the vault starts a promise chain that fetches or stores the key in IndexedDB, then
 * reads the token file and either decrypts its token or encrypts a plain one and rewrites the
 * file. Results land in Module.flVault, one record per page rather than per TokenVault, and the
 * small EM_JS readers look at it from later frames. Callers wait for ready() before using open()
 * or seal(), since until then no token is opened and sealing counts as failed.
 */
#include "services/online/web/token_vault.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

namespace fistlane::web {

namespace {

// clang-format off
EM_JS(void, fl_vault_open, (const char* path), {
  var file = UTF8ToString(path);
  var prefix = "webcrypto:";
  var v = Module.flVault = { ready: false, usable: false, rewritten: false, opened: null, sealing: null, key: null };
  // A string for the C++ side, which frees it.
  v.str = function (t) {
    // lengthBytesUTF8 leaves out the terminator, hence the extra byte; the block comes from malloc
    // because taken() releases it with free.
    var n = lengthBytesUTF8(t) + 1, p = _malloc(n);
    stringToUTF8(t, p, n);
    return p;
  };
  var hex = function (bytes) {
    var s = "";
    for (var i = 0; i < bytes.length; ++i) s += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
    return s;
  };
  var unhex = function (s) {
    // Null marks text that cannot be hex pairs; v.open turns it into a rejected promise.
    if (s.length % 2 !== 0) return null;
    var b = new Uint8Array(s.length / 2);
    for (var i = 0; i < b.length; ++i) {
      var n = parseInt(s.substr(2 * i, 2), 16);
      if (isNaN(n)) return null;
      b[i] = n;
    }
    return b;
  };
  v.seal = function (token) {
    // AES-GCM must not reuse an IV under one key, so each sealing draws a new one. The same token
    // sealed twice therefore gives two different strings.
    var iv = crypto.getRandomValues(new Uint8Array(12));
    // The result is the prefix, 24 hex digits of IV, then the ciphertext, to which WebCrypto
    // appends its 16-byte tag.
    return crypto.subtle.encrypt({ name: "AES-GCM", iv: iv }, v.key, new TextEncoder().encode(token))
      .then(function (c) { return prefix + hex(iv) + hex(new Uint8Array(c)); });
  };
  v.open = function (sealed) {
    var b = sealed.indexOf(prefix) === 0 ? unhex(sealed.substring(prefix.length)) : null;
    // 12 bytes of IV and 16 of tag make 28, so anything longer carries at least one byte of token.
    if (!b || b.length <= 28) return Promise.reject(new Error("not a sealed token"));
    return crypto.subtle.decrypt({ name: "AES-GCM", iv: b.subarray(0, 12) }, v.key, b.subarray(12))
      .then(function (p) { return new TextDecoder().decode(p); });
  };
  var finish = function (note) {
    if (note) console.warn("fistlane: online: " + note);
    v.ready = true;
  };
  if (!window.isSecureContext || !window.crypto || !crypto.subtle || !window.indexedDB) {
    // Ready is still set here while usable stays false, so a caller polling ready() is not left
    // waiting.
    finish("this page is not a secure context and has no WebCrypto: no player is stored, each visit plays as a new one");
    return;
  }
  var keyDb = function () {
    return new Promise(function (ok, fail) {
      var r = indexedDB.open("fistlane-keys", 1);
      r.onupgradeneeded = function () { r.result.createObjectStore("keys"); };
      r.onsuccess = function () { ok(r.result); };
      r.onerror = function () { fail(r.error); };
    });
  };
  // The key kept, else `made` (added only when none is there: a second tab that made one at the same
  // time fails to add and reads the first one on its second try).
  var keyIn = function (db, made) {
    // The promise settles when the transaction completes, not when the get succeeds, so no token
    // is sealed with a key whose storage could still be aborted.
    return new Promise(function (ok, fail) {
      var t = db.transaction("keys", "readwrite");
      var store = t.objectStore("keys");
      var got = store.get("token");
      var key = null;
      got.onsuccess = function () {
        key = got.result || made;
        // Unlike put, add fails if another tab stored a key first; that aborts the transaction and
        // leaves the other tab's key in place.
        if (!got.result) store.add(made, "token");
      };
      t.oncomplete = function () { ok(key); };
      t.onabort = function () { fail(t.error); };
    });
  };
  // Making a key costs microseconds: one is made on every visit and kept only on the first.
  var making = crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]);
  Promise.all([keyDb(), making])
    .then(function (r) {
      var db = r[0];
      // One retry is enough for the two-tab case, as the second get finds the stored key. The
      // database is closed on both outcomes, and the error is thrown on so that the last handler
      // reports it.
      return keyIn(db, r[1]).catch(function () { return keyIn(db, r[1]); })
        .then(function (k) { db.close(); return k; }, function (e) { db.close(); throw e; });
    })
    .then(function (key) {
      if (!(key instanceof CryptoKey) || key.algorithm.name !== "AES-GCM") throw new Error("the kept key is not an AES-GCM key");
      v.key = key;
      // Set before the file is read: a first visit has no file, yet must be able to seal its new
      // token.
      v.usable = true;
      var record = null;
      try {
        record = JSON.parse(FS.readFile(file, { encoding: "utf8" }));
      } catch (e) {
        return;
      }
      if (!record || typeof record.token !== "string" || !record.token) return;
      if (record.token.indexOf(prefix) === 0) {
        // A token this key cannot decrypt is not an error of the vault: opened stays null, open()
        // answers with an empty string, and new tokens can still be sealed.
        return v.open(record.token).then(function (t) { v.opened = { sealed: record.token, token: t }; },
                                         function () {});
      }
      var plain = record.token;
      return v.seal(plain).then(function (s) {
        // Only the token is replaced, so the record's other fields go back to the file as they
        // were read.
        record.token = s;
        FS.writeFile(file, JSON.stringify(record));
        v.opened = { sealed: s, token: plain };
        v.rewritten = true;
      });
    })
    .then(function () { finish(""); },
          function (e) { finish("the key for the player's token cannot be kept (" + e + "): no player is stored"); });
});

EM_JS(int, fl_vault_ready, (), { return Module.flVault && Module.flVault.ready ? 1 : 0; });
EM_JS(int, fl_vault_usable, (), { return Module.flVault && Module.flVault.usable ? 1 : 0; });
EM_JS(int, fl_vault_take_rewritten, (), {
  var v = Module.flVault;
  if (!v || !v.rewritten) return 0;
  v.rewritten = false;
  return 1;
});

// The match is on the whole sealed string, so a kept value other than the one read at start, or
// rewritten then, gives an empty string.
EM_JS(char*, fl_vault_opened, (const char* kept), {
  var v = Module.flVault, k = UTF8ToString(kept);
  return v.str(v.opened && v.opened.sealed === k ? v.opened.token : "");
});

// The callbacks write to this call's own record s, so a slow earlier sealing cannot fill in the
// result of a later one.
EM_JS(void, fl_vault_seal, (const char* token), {
  var v = Module.flVault, t = UTF8ToString(token);
  var s = v.sealing = { token: t, sealed: null };
  if (!v.usable) {
    // Empty means failed and null means still running; sealed() relies on that difference.
    s.sealed = "";
    return;
  }
  v.seal(t).then(function (x) { s.sealed = x; }, function () { s.sealed = ""; });
});

// NULL while sealing.
EM_JS(char*, fl_vault_sealed, (const char* token), {
  var v = Module.flVault, t = UTF8ToString(token);
  if (!v.sealing || v.sealing.token !== t) return v.str("");
  return v.sealing.sealed === null ? 0 : v.str(v.sealing.sealed);
});
// clang-format on

std::string taken(char* s) {
  // Copies before freeing; a null pointer becomes an empty string, and free accepts null.
  std::string out = s ? s : "";
  std::free(s);
  return out;
}

}  // namespace

TokenVault::TokenVault(const std::string& onlineFile) { fl_vault_open(onlineFile.c_str()); }

bool TokenVault::ready() const { return fl_vault_ready() != 0; }

bool TokenVault::usable() const { return fl_vault_usable() != 0; }

bool TokenVault::takeRewritten() { return fl_vault_take_rewritten() != 0; }

std::string TokenVault::open(const std::string& kept) const {
  // Unsealed: stored by an earlier page where sealing it failed, or by a page without WebCrypto.
  if (kept.rfind("webcrypto:", 0) != 0) return kept;
  return taken(fl_vault_opened(kept.c_str()));
}

void TokenVault::seal(const std::string& token) { fl_vault_seal(token.c_str()); }

std::optional<std::string> TokenVault::sealed(const std::string& token) const {
  // A null pointer means still sealing. An empty string means that sealing failed or that this
  // token is not the one last given to seal().
  char* s = fl_vault_sealed(token.c_str());
  if (!s) return std::nullopt;
  return taken(s);
}

}  // namespace fistlane::web
