// House adverts: a local advertising service whose adverts promote the game itself, drawn with the
// game's own widgets, with the readiness delays and failure modes of a real network service.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/services.h"
#include "platform/ui.h"

namespace fl {
class Engine;
}

namespace fistlane {

// How the service behaves; chosen on the command line (--ads).
enum class AdsMode {
  Normal,      // initialises and becomes ready after short delays
  Off,         // never initialises
  Slow,        // initialises only after a long delay
  Fail,        // initialises and becomes ready, but every shown advert ends as failed
  NeverReady,  // initialises, but no placement ever becomes ready
};
// "normal", "off", "slow", "fail", "never-ready"; false for anything else.
bool parseAdsMode(const std::string& text, AdsMode& mode);
const char* adsModeName(AdsMode mode);

// Seconds of the engine's unpaused clock (fl::Time::real): the adverts pause the game time.
struct AdsTiming {
  double initDelay = 0.5;       // initialize() to initialised
  double slowInitDelay = 20.0;  // the same in the slow mode
  double readyDelay = 1.0;      // initialised (or the end of a show) to a placement being ready
  double interstitialLength = 5.0;
  double rewardedLength = 8.0;
  double failAfter = 1.0;       // fail mode: how long a shown advert runs before it fails
  double slideLength = 2.0;     // banner and advert captions change this often
  double rewardedCloseAfter = 3.0;  // the rewarded advert's close control shows only after this
};

class LocalAds : public fl::AdsService {
 public:
  static constexpr const char* kBanner = "banner";
  static constexpr const char* kInterstitial = "video";
  static constexpr const char* kRewarded = "rewardedVideo";

  explicit LocalAds(fl::Engine& engine, AdsMode mode = AdsMode::Normal, AdsTiming timing = {});
  ~LocalAds() override;

  void initialize(const std::string& gameId, bool testMode) override;
  bool isInitialized() const override;
  bool isReady(const std::string& placement) const override;
  void show(const std::string& placement) override;
  void addListener(fl::AdsListener* l) override;
  void removeListener(fl::AdsListener* l) override;
  void setBannerPosition(fl::BannerPosition p) override;
  void showBanner(const std::string& placement) override;
  void hideBanner() override;

  // Once per frame, from Services::update: timers, the screens, then every pending notification.
  void update();

  // What the trace records.
  struct State {
    bool initialized = false;
    std::vector<std::string> ready;  // placements ready now, in a fixed order
    std::string showing;             // the full-screen placement on screen, or empty
    float remaining = 0.f;           // its seconds left
    bool bannerShown = false;
  };
  State state() const;
  // The same as named fields: initialized, ready ("banner,video"), showing, remaining, bannerShown.
  void visitFields(fl::FieldVisitor& v) const;

  // The widgets on screen, for tests and scripted runs (nullptr when none).
  fl::Object* advertOverlay() const { return showing_ ? showing_->overlay.get() : nullptr; }
  fl::Object* closeControl() const { return showing_ ? showing_->close.get() : nullptr; }
  // The rewarded advert's question before it is closed, and its two answers (nullptr when not up).
  static constexpr const char* kCloseQuestion = "Close and lose the reward?";
  fl::Object* closeQuestion() const { return showing_ ? showing_->question.get() : nullptr; }
  fl::Object* closeAnswer(bool close) const {
    fl::Object* q = closeQuestion();
    return q ? q->findChild(close ? "CloseAnyway" : "KeepWatching") : nullptr;
  }
  fl::Object* bannerStrip() const { return banner_.get(); }
  AdsMode mode() const { return mode_; }

 private:
  struct Placement {
    std::string name;
    bool ready = false;
    bool announced = false;         // its ready notification has gone out to the listeners
    std::optional<double> readyAt;  // becomes ready then
  };
  struct Showing {
    std::string placement;
    double startedAt = 0.0, endsAt = 0.0;
    bool failing = false;
    double closeFrom = 0.0;    // the close control shows from then on
    double askedAt = -1.0;     // the question is up since then (the advert waits meanwhile)
    fl::ObjectRef overlay, close, question;
    fl::Ref<fl::Text> countdown, caption;
    int slide = -1;
  };
  struct Note {
    enum class Kind { Ready, Error, Start, Finish } kind;
    std::string text;
    fl::ShowResult result = fl::ShowResult::Failed;
    fl::AdsListener* only = nullptr;  // for one listener only; nullptr: for all
  };

  Placement* find(const std::string& name);
  const Placement* find(const std::string& name) const;
  double now() const;
  void refuse(const std::string& placement, const std::string& why);
  void end(fl::ShowResult result);
  void buildAdvert();
  void askBeforeClosing();
  void keepWatching();
  void buildBanner();
  void updateBanner();
  void deliver();

  fl::Engine& engine_;
  AdsMode mode_;
  AdsTiming timing_;
  bool initializing_ = false, initialized_ = false;
  double initAt_ = 0.0;
  std::vector<Placement> placements_;
  std::optional<Showing> showing_;
  bool bannerWanted_ = false;
  fl::BannerPosition bannerPos_ = fl::BannerPosition::BottomCenter;
  fl::ObjectRef banner_;
  fl::Ref<fl::Text> bannerCaption_;
  int bannerSlide_ = -1;
  std::vector<fl::AdsListener*> listeners_;
  std::vector<Note> pending_;
};

}  // namespace fistlane
