// The outside services the game calls: advertising, game services and the gallery picker.
// Their notifications are always delivered on the main loop (from Services::update).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/texture.h"

namespace fl {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

class AdsListener {
 public:
  virtual ~AdsListener() = default;
  virtual void onAdsReady(const std::string& placement) {}
  virtual void onAdsDidError(const std::string& message) {}
  virtual void onAdsDidStart(const std::string& placement) {}
  virtual void onAdsDidFinish(const std::string& placement, ShowResult result) {}
};

enum class BannerPosition { TopCenter, BottomCenter };

class AdsService {
 public:
  virtual ~AdsService() = default;
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isInitialized() const = 0;
  virtual bool isReady(const std::string& placement) const = 0;
  virtual void show(const std::string& placement) = 0;
  virtual void addListener(AdsListener* l) = 0;
  virtual void removeListener(AdsListener* l) = 0;
  virtual void setBannerPosition(BannerPosition p) = 0;
  virtual void showBanner(const std::string& placement) = 0;
  virtual void hideBanner() = 0;  // keeps it for a later show
};

class GameServices {
 public:
  virtual ~GameServices() = default;
  using Done = std::function<void(bool success)>;
  virtual void signIn(Done done) = 0;
  virtual bool isSignedIn() const = 0;
  virtual void reportProgress(const std::string& achievementId, double progress, Done done) = 0;
  virtual void reportScore(int64_t score, const std::string& leaderboardId, Done done) = 0;
  virtual void showLeaderboard() = 0;
};

enum class Permission { Denied = 0, Granted = 1, ShouldAsk = 2 };

class GalleryPicker {
 public:
  virtual ~GalleryPicker() = default;
  virtual Permission checkPermission() = 0;
  virtual void requestPermission(std::function<void(Permission)> answered) = 0;
  // Later, `picked` receives the path of the chosen image, or nullopt when the player cancelled.
  virtual void pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                         const std::string& mimeType) = 0;
  // A readable texture whose longer side is at most maxSize, or nullptr (with the reason) when the file
  // cannot be loaded.
  virtual TextureRef loadImage(const std::string& path, int maxSize, std::string& error) = 0;
};

// The set of services an engine runs with; local stand-ins or test doubles.
struct Services {
  AdsService* ads = nullptr;
  GameServices* games = nullptr;
  GalleryPicker* gallery = nullptr;
  std::function<void()> update;  // delivers pending notifications; called once per frame
};

}  // namespace fl
