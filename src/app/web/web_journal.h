// The page's journal, kept frame by frame in IndexedDB: the file system reaches IndexedDB only now and
// then, so each piece the journal writes is also stored on its own at once, and put back into the
// journal file at the next start. A crash of the tab or the browser loses at most the frame in writing.
#pragma once

#include <functional>
#include <string>

#include "app/journal.h"

namespace fistlane::web {

// Completes every journal in `dir`/journals from the pieces a crashed (or simply closed) page left in
// IndexedDB, stores the files and forgets the pieces; then `done` runs (later, from the browser's
// event loop). Start the game only after it: a journal written meanwhile would be taken for an old one.
void restoreJournals(const char* dir, std::function<void()> done);

// Every piece `journal` writes from now on (to `path`: call it before opening, so that the header is
// kept too) is stored in IndexedDB as it comes; the pieces already in the files IndexedDB holds are
// forgotten after each copy of the file system.
void keepEachPiece(JournalWriter& journal, const std::string& path);

}  // namespace fistlane::web
