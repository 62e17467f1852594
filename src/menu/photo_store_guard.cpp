// Photo store loads and saves for the menu, with the damaged-file rules in one place.
#include "menu/photo_store_guard.h"

#include "menu/store/data_transistor.h"
#include "platform/files.h"
#include "platform/log.h"

namespace menu {

namespace {
// The file whose last load failed. Static like the store itself: the menu scene is rebuilt on every
// return from a game, and a rebuilt menu must not forget that the file on disk is not ours to replace.
std::filesystem::path& unreadable() {
  static std::filesystem::path p;
  return p;
}
std::filesystem::path& keptAs() {
  static std::filesystem::path p;
  return p;
}

bool isUnreadable(const std::filesystem::path& file) { return !unreadable().empty() && unreadable() == file; }
}  // namespace

std::shared_ptr<UserData> currentSet() {
  if (!DataTransistor::UserData) DataTransistor::UserData = std::make_shared<UserData>();
  return DataTransistor::UserData;
}

bool loadPhotos(fl::Log& log, std::string& playerMessage) {
  std::string error;
  if (DataTransistor::LoadUserData(error)) return true;
  const std::filesystem::path file = DataTransistor::FilePath();
  log.warn("Photo store: cannot load " + (error.rfind(file.string(), 0) == 0 ? error : file.string() + ": " + error));
  // Whatever is in the way, a FIFO or a link to nothing too, is moved aside before a save.
  if (fl::somethingAt(file)) unreadable() = file;
  currentSet();
  playerMessage = "Your photos could not be loaded. The game goes on without them.";
  return false;
}

bool keepUnreadableFileAside(fl::Log& log, std::string& playerMessage) {
  const std::filesystem::path file = DataTransistor::FilePath();
  if (!isUnreadable(file)) return true;
  if (!fl::somethingAt(file)) {  // gone meanwhile: nothing left to protect
    unreadable().clear();
    return true;
  }
  // Never replace an earlier damaged file either: each one may be all that is left of some photos.
  std::string why;
  if (auto aside = fl::moveAside(file, ".bad", 99, why)) {
    log.warn("Photo store: the unreadable file was kept as " + aside->string());
    keptAs() = *aside;
    unreadable().clear();
    return true;
  }
  log.warn("Photo store: " + why + "; nothing is saved");
  playerMessage = "Your photos cannot be saved: the old photo file is in the way.";
  return false;
}

bool savePhotos(const std::shared_ptr<UserData>& set, fl::Log& log, std::string& playerMessage) {
  if (!keepUnreadableFileAside(log, playerMessage)) return false;
  std::string error;
  if (DataTransistor::SaveImages(set, error)) return true;
  log.warn("Photo store: cannot save " + DataTransistor::FilePath().string() + ": " + error);
  playerMessage = "Your photos could not be saved.";
  return false;
}

std::filesystem::path keptAsidePath() { return keptAs(); }

void resetPhotoStoreGuard() {
  unreadable().clear();
  keptAs().clear();
}

}  // namespace menu
