// The player's token in the browser: sealed with AES-GCM by a key that WebCrypto made not extractable
// and that IndexedDB keeps as it is (its own database, "fistlane-keys"), so no script, extension
// or copy of the saved data can read the key's bytes, and online.json in the saved data holds the
// token only sealed ("webcrypto:" and hex). WebCrypto answers later, never at once: the stored token
// is opened before the client first needs it, and a new one is sealed before it is written.
//
// A token that an earlier page stored unsealed is sealed and written back while opening (the player
// keeps their id), which replaces the plain copy in IndexedDB. A page without WebCrypto (an http://
// origin other than this machine's is not a secure context) stores no token at all: its player lasts
// as long as the page, and an unsealed one stored earlier is used as it is.
#pragma once

#include <optional>
#include <string>

namespace fistlane::web {

class TokenVault {
 public:
  // Starts opening the key (made on the first visit) and the token stored in `onlineFile`.
  explicit TokenVault(const std::string& onlineFile);
  // The key and the stored token are open (or known not to be).
  bool ready() const;
  // Whether tokens can be sealed here at all.
  bool usable() const;
  // Whether opening rewrote `onlineFile` (an unsealed token sealed): it wants storing, once.
  bool takeRewritten();
  // The token of `kept` (online.json's) once ready; empty when it cannot be opened here.
  std::string open(const std::string& kept) const;
  // Starts sealing a token; sealed() gives it when done.
  void seal(const std::string& token);
  // The sealed form of the token last given to seal(): nullopt while it is being sealed, empty when
  // it cannot be sealed.
  std::optional<std::string> sealed(const std::string& token) const;
};

}  // namespace fistlane::web
