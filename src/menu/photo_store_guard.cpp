// Photo store loads and saves for the menu, with the damaged-file rules in one place.
#include "menu/photo_store_guard.h"

#include <filesystem>

#include "menu/store/data_transistor.h"
#include "platform/files.h"
#include "platform/log.h"

namespace menu {

std::shared_ptr<UserData> currentSet() {
  if (!DataTransistor::UserData) DataTransistor::UserData = std::make_shared<UserData>();
  return DataTransistor::UserData;
}

bool loadPhotos(fl::Files& files, fl::Log& log, std::string& playerMessage) {
  std::string error;
  if (DataTransistor::LoadUserData(error)) return true;
  const std::filesystem::path file = DataTransistor::FilePath();
  log.warn("Photo store: cannot load " + (error.rfind(file.string(), 0) == 0 ? error : file.string() + ": " + error));
  // Whatever is in the way, a FIFO or a link to nothing too, is moved aside before a save. The mark
  // stays with the data directory: a menu rebuilt after a game must not forget the file is not ours.
  if (fl::somethingAt(file)) files.markUnreadable(file);
  currentSet();
  playerMessage = "Your photos could not be loaded. The game goes on without them.";
  return false;
}

bool keepUnreadableFileAside(fl::Files& files, fl::Log& log, std::string& playerMessage) {
  const std::filesystem::path file = DataTransistor::FilePath();
  if (!files.unreadable(file)) return true;
  if (!fl::somethingAt(file)) {  // gone meanwhile: nothing left to protect
    files.forgetUnreadable(file);
    return true;
  }
  // Never replace an earlier damaged file either: each one may be all that is left of some photos.
  std::string why;
  if (auto aside = fl::moveAside(file, ".bad", 99, why)) {
    log.warn("Photo store: the unreadable file was kept as " + aside->string());
    files.forgetUnreadable(file);
    return true;
  }
  log.warn("Photo store: " + why + "; nothing is saved");
  playerMessage = "Your photos cannot be saved: the old photo file is in the way.";
  return false;
}

bool savePhotos(const std::shared_ptr<UserData>& set, fl::Files& files, fl::Log& log, std::string& playerMessage) {
  if (!keepUnreadableFileAside(files, log, playerMessage)) return false;
  std::string error;
  if (DataTransistor::SaveImages(set, error)) return true;
  log.warn("Photo store: cannot save " + DataTransistor::FilePath().string() + ": " + error);
  playerMessage = "Your photos could not be saved.";
  return false;
}

}  // namespace menu
