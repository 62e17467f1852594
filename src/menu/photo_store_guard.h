// The menu's side of the photo store: loads and saves that never leave the set absent, never crash,
// and never write over a file that could not be read.
#pragma once

#include <memory>
#include <string>

#include "menu/store/user_data.h"

namespace fl {
class Files;
class Log;
}  // namespace fl

namespace menu {

// The current set; an empty one is made current when there is none yet, so readers never meet null.
std::shared_ptr<UserData> currentSet();

// DataTransistor::LoadUserData(). On failure: a warning, the current set stays (an empty one when
// there was none), the file is marked unreadable in `files` (the data directory the store is attached
// to) and left as it is, and `playerMessage` says what the player needs to know. True when the set
// was loaded.
bool loadPhotos(fl::Files& files, fl::Log& log, std::string& playerMessage);

// DataTransistor::SaveImages(set). A file that failed to load is moved aside first (renamed to
// "userdata.dat.bad", or ".bad2", ".bad3", ... when that name is taken); when that cannot be done
// nothing is written. True when the file now holds the set.
bool savePhotos(const std::shared_ptr<UserData>& set, fl::Files& files, fl::Log& log, std::string& playerMessage);

// Moves an unreadable file out of the way now (the cropper does so after its reload failed, so that
// the next photo can be stored). True when there is nothing in the way any more.
bool keepUnreadableFileAside(fl::Files& files, fl::Log& log, std::string& playerMessage);

}  // namespace menu
