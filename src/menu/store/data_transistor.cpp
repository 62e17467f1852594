// Loading and saving the current photo set: the file's raw lists <-> textures.
#include "menu/store/data_transistor.h"

#include <system_error>
#include <utility>

#include "menu/store/photo_file.h"
#include "platform/files.h"
#include "platform/log.h"

std::shared_ptr<UserData> DataTransistor::UserData;
fl::Files* DataTransistor::files_ = nullptr;
fl::Log* DataTransistor::log_ = nullptr;

namespace {
constexpr const char* kFileName = "userdata.dat";

std::filesystem::path dataDirOf(fl::Files* files) { return files ? files->dataDir() : fl::defaultDataDir(); }
}  // namespace

void DataTransistor::Attach(fl::Files& files, fl::Log& log) {
  files_ = &files;
  log_ = &log;
}

void DataTransistor::Detach() {
  files_ = nullptr;
  log_ = nullptr;
}

std::filesystem::path DataTransistor::FilePath() { return dataDirOf(files_) / kFileName; }

bool DataTransistor::LoadUserData(std::string& error) {
  auto set = std::make_shared<::UserData>();
  const std::filesystem::path path = FilePath();
  // Anything in the file's place, even a link to nothing, is read (and refused when it is no file):
  // only a free name means a first start.
  if (fl::somethingAt(path)) {
    if (log_) log_->info(dataDirOf(files_).string());
    menu::PhotoSet raw;
    if (!menu::loadFile(path, raw, error)) return false;
    set->userTexturesInBytes = std::move(raw.bytes);
    set->width = std::move(raw.width);
    set->height = std::move(raw.height);
  }
  // The reader has checked every size, so each texture gets exactly its pixels.
  set->userTextures.reserve(set->userTexturesInBytes.size());
  for (std::size_t i = 0; i < set->userTexturesInBytes.size(); ++i) {
    auto tex = std::make_shared<fl::Texture>(set->width[i], set->height[i]);
    if (!tex->loadRawData(set->userTexturesInBytes[i])) {
      error = "photo " + std::to_string(i) + " does not fit its texture";
      return false;
    }
    tex->apply();
    set->userTextures.push_back(std::move(tex));
  }
  UserData = std::move(set);
  return true;
}

bool DataTransistor::SaveImages(std::shared_ptr<::UserData> userData, std::string& error) {
  UserData = userData;
  ::UserData& d = *userData;
  d.userTexturesInBytes.clear();
  d.width.clear();
  d.height.clear();
  for (std::size_t i = 0; i < d.userTextures.size(); ++i) {
    const fl::Texture* tex = d.userTextures[i].get();
    if (!tex) {
      error = "photo " + std::to_string(i) + " has no texture";
      return false;
    }
    // Textures are 8-bit RGB already: the copy is the pixels as they are.
    d.height.push_back(tex->height());
    d.width.push_back(tex->width());
    d.userTexturesInBytes.push_back(tex->rawData());
  }

  const std::filesystem::path path = FilePath();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    error = path.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Lend the lists to the writer without copying the pixels again.
  menu::PhotoSet raw{std::move(d.userTexturesInBytes), std::move(d.width), std::move(d.height)};
  const bool ok = menu::saveFile(path, raw, error);
  if (ok && files_) files_->replaced(path);
  d.userTexturesInBytes = std::move(raw.bytes);
  d.width = std::move(raw.width);
  d.height = std::move(raw.height);
  return ok;
}
