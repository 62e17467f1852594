// The logging stand-ins that sit between the game and its services.
#include "app/service_log.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "app/journal.h"
#include "platform/files.h"
#include "services/local/image_loader.h"

namespace fistlane {

// Puts forwarding wrappers around the adverts, game and gallery services so that the game's calls
// and their answers turn into JSON text entries. ServiceLog::wrap swaps the wrappers into a copy
// of the services; a wrapper passes the work to the real service and reports to the log it belongs
// to. Commands and callbacks go through note, while polled state goes through query, which
// journals an answer only when it changed. Entries gather in calls_, and the journaled ones in
// answers_ too, until takeCalls and takeAnswers empty them, so both lists need regular draining.
std::string jsonString(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {
std::string boolText(bool b) { return b ? "true" : "false"; }
const char* resultName(fl::ShowResult r) {
  return r == fl::ShowResult::Finished ? "finished" : r == fl::ShowResult::Skipped ? "skipped" : "failed";
}
const char* permissionName(fl::Permission p) {
  return p == fl::Permission::Granted ? "granted" : p == fl::Permission::Denied ? "denied" : "ask";
}
// Args and the answer are spliced in as they are, so callers must pass finished JSON; only service
// and op are quoted here. A null answer leaves the key out: ads, show and ["p"] give
// {"service":"ads","op":"show","args":["p"]}.
std::string entry(const std::string& service, const std::string& op, const std::string& args,
                  const std::string* answer) {
  std::string s = "{\"service\":" + jsonString(service) + ",\"op\":" + jsonString(op) + ",\"args\":" + args;
  if (answer) s += ",\"answer\":" + *answer;
  return s + "}";
}
}  // namespace

// An empty answer means an entry without one, so an answer that is itself an empty string must
// arrive as two quote marks.
void ServiceLog::note(const std::string& service, const std::string& op, const std::string& args,
                      const std::string& answer, bool journal) {
  if (muted_) return;
  const bool hasAnswer = !answer.empty();
  const std::string e = entry(service, op, args, hasAnswer ? &answer : nullptr);
  calls_.push_back(e);
  if (journal) answers_.push_back(e);
}

void ServiceLog::query(const std::string& service, const std::string& op, const std::string& args,
                       const std::string& answer) {
  // Leaving before lastAnswer_ is touched matters: an answer first seen while muted would
  // otherwise count as known, and the game's own next question would miss the journal.
  if (muted_) return;
  // The args are part of the key, so each advert placement has a last answer of its own. Answers
  // false, false, true to one new question make three calls but two journal entries, the first and
  // the third.
  const std::string key = service + " " + op + " " + args;
  auto it = lastAnswer_.find(key);
  const bool changed = it == lastAnswer_.end() || it->second != answer;
  if (changed) lastAnswer_[key] = answer;
  note(service, op, args, answer, changed);
}

std::vector<std::string> ServiceLog::takeCalls() { return std::exchange(calls_, {}); }
// lastAnswer_ outlives the take, so an answer unchanged since an earlier frame stays out of the
// next batch.
std::vector<std::string> ServiceLog::takeAnswers() { return std::exchange(answers_, {}); }

// --- adverts -------------------------------------------------------------------------------------

class ServiceLog::Ads : public fl::AdsService {
 public:
  Ads(ServiceLog& log, fl::AdsService* inner) : log_(log), inner_(inner) {}

  void initialize(const std::string& gameId, bool testMode) override {
    // Logged before forwarding, so that a callback the service makes inside the call lands after
    // it in the log.
    log_.note("ads", "initialize", "[" + jsonString(gameId) + "," + boolText(testMode) + "]", "", false);
    inner_->initialize(gameId, testMode);
  }
  bool isInitialized() const override {
    const bool a = inner_->isInitialized();
    log_.query("ads", "isInitialized", "[]", boolText(a));
    return a;
  }
  bool isReady(const std::string& placement) const override {
    const bool a = inner_->isReady(placement);
    log_.query("ads", "isReady", "[" + jsonString(placement) + "]", boolText(a));
    return a;
  }
  void show(const std::string& placement) override {
    log_.note("ads", "show", "[" + jsonString(placement) + "]", "", false);
    inner_->show(placement);
  }
  void addListener(fl::AdsListener* l) override {
    // One wrapper per game listener: adding the same one again hands the service the same pointer,
    // and removeListener can find it from the game's pointer.
    auto& p = listeners_[l];
    if (!p) p = std::make_unique<Listener>(log_, l);
    inner_->addListener(p.get());
  }
  void removeListener(fl::AdsListener* l) override {
    auto it = listeners_.find(l);
    if (it == listeners_.end()) return;
    inner_->removeListener(it->second.get());
    // The service may be delivering to it right now: it stays alive until the log goes.
    retired_.push_back(std::move(it->second));
    // The slot holds a null pointer by now, so erasing it frees no wrapper; adding the listener
    // again makes a fresh one.
    listeners_.erase(it);
  }
  void setBannerPosition(fl::BannerPosition p) override {
    log_.note("ads", "setBannerPosition", p == fl::BannerPosition::TopCenter ? "[\"top\"]" : "[\"bottom\"]", "", false);
    inner_->setBannerPosition(p);
  }
  void showBanner(const std::string& placement) override {
    log_.note("ads", "showBanner", "[" + jsonString(placement) + "]", "", false);
    inner_->showBanner(placement);
  }
  void hideBanner() override {
    log_.note("ads", "hideBanner", "[]", "", false);
    inner_->hideBanner();
  }

 private:
  // Stands in for a game listener and writes the notification down before passing it on, so that
  // calls the game makes in response follow it. A notification without a result carries the answer
  // true, because an empty one would drop the answer key.
  class Listener : public fl::AdsListener {
   public:
    Listener(ServiceLog& log, fl::AdsListener* to) : log_(log), to_(to) {}
    void onAdsReady(const std::string& p) override {
      log_.note("ads", "onAdsReady", "[" + jsonString(p) + "]", "true", true);
      to_->onAdsReady(p);
    }
    void onAdsDidError(const std::string& m) override {
      log_.note("ads", "onAdsDidError", "[" + jsonString(m) + "]", "true", true);
      to_->onAdsDidError(m);
    }
    void onAdsDidStart(const std::string& p) override {
      log_.note("ads", "onAdsDidStart", "[" + jsonString(p) + "]", "true", true);
      to_->onAdsDidStart(p);
    }
    void onAdsDidFinish(const std::string& p, fl::ShowResult r) override {
      log_.note("ads", "onAdsDidFinish", "[" + jsonString(p) + "]", jsonString(resultName(r)), true);
      to_->onAdsDidFinish(p, r);
    }

   private:
    ServiceLog& log_;
    fl::AdsListener* to_;
  };
  ServiceLog& log_;
  fl::AdsService* inner_;
  std::map<fl::AdsListener*, std::unique_ptr<Listener>> listeners_;
  std::vector<std::unique_ptr<Listener>> retired_;
};

// --- game services -------------------------------------------------------------------------------

class ServiceLog::Games : public fl::GameServices {
 public:
  Games(ServiceLog& log, fl::GameServices* inner) : log_(log), inner_(inner) {}
  void signIn(Done done) override {
    log_.note("games", "signIn", "[]", "", false);
    inner_->signIn(answered("signIn", "[]", std::move(done)));
  }
  bool isSignedIn() const override {
    const bool a = inner_->isSignedIn();
    log_.query("games", "isSignedIn", "[]", boolText(a));
    return a;
  }
  void reportProgress(const std::string& id, double progress, Done done) override {
    const std::string args = "[" + jsonString(id) + "," + nlohmann::json(progress).dump() + "]";
    log_.note("games", "reportProgress", args, "", false);
    inner_->reportProgress(id, progress, answered("reportProgress", args, std::move(done)));
  }
  void reportScore(int64_t score, const std::string& id, Done done) override {
    const std::string args = "[" + std::to_string(score) + "," + jsonString(id) + "]";
    log_.note("games", "reportScore", args, "", false);
    inner_->reportScore(score, id, answered("reportScore", args, std::move(done)));
  }
  void showLeaderboard() override {
    log_.note("games", "showLeaderboard", "[]", "", false);
    inner_->showLeaderboard();
  }

 private:
  // Wraps a completion so that its result is journaled before the game hears it, even when the
  // game passed no callback. The lambda keeps this and the bare op pointer, so op must be a string
  // literal and the wrapper must still exist when the service answers.
  Done answered(const char* op, std::string args, Done done) {
    return [this, op, args = std::move(args), done = std::move(done)](bool ok) {
      log_.note("games", op, args, boolText(ok), true);
      if (done) done(ok);
    };
  }
  ServiceLog& log_;
  fl::GameServices* inner_;
};

// --- gallery -------------------------------------------------------------------------------------

class ServiceLog::Gallery : public fl::GalleryPicker {
 public:
  Gallery(ServiceLog& log, fl::GalleryPicker* inner) : log_(log), inner_(inner) {}
  fl::Permission checkPermission() override {
    const fl::Permission p = inner_->checkPermission();
    log_.query("gallery", "checkPermission", "[]", jsonString(permissionName(p)));
    return p;
  }
  void requestPermission(std::function<void(fl::Permission)> answered) override {
    log_.note("gallery", "requestPermission", "[]", "", false);
    inner_->requestPermission([this, answered = std::move(answered)](fl::Permission p) {
      log_.note("gallery", "requestPermission", "[]", jsonString(permissionName(p)), true);
      if (answered) answered(p);
    });
  }
  void pickImage(std::function<void(std::optional<std::string>)> picked, const std::string& title,
                 const std::string& mimeType) override {
    const std::string args = "[" + jsonString(title) + "," + jsonString(mimeType) + "]";
    log_.note("gallery", "pickImage", args, "", false);
    inner_->pickImage(
        [this, args, picked = std::move(picked)](std::optional<std::string> path) {
          // The picture is named by its file name and its bytes' hash: a replay elsewhere finds it
          // in another folder, and a different picture under the same name shows.
          std::string answer = "null";
          if (path) {
            std::string error;
            // A failed read only makes bytes null in the entry; the game still gets the path.
            const auto bytes = fl::readFile(*path, ImageLimits{}.maxFileBytes, error);
            answer = "{\"name\":" + jsonString(std::filesystem::path(*path).filename().string()) + ",\"bytes\":" +
                     (bytes ? jsonString(hashBytes(bytes->data(), bytes->size())) : std::string("null")) + "}";
          }
          log_.note("gallery", "pickImage", args, answer, true);
          if (picked) picked(std::move(path));
        },
        title, mimeType);
  }
  fl::TextureRef loadImage(const std::string& path, int maxSize, std::string& error) override {
    fl::TextureRef t = inner_->loadImage(path, maxSize, error);
    const std::string args =
        "[" + jsonString(std::filesystem::path(path).filename().string()) + "," + std::to_string(maxSize) + "]";
    const std::string answer =
        t ? "[" + std::to_string(t->width()) + "," + std::to_string(t->height()) + "]" : std::string("null");
    // Goes through note rather than query, so loading the same picture twice is journaled twice,
    // with the size or null as the answer.
    log_.note("gallery", "loadImage", args, answer, true);
    return t;
  }

 private:
  ServiceLog& log_;
  fl::GalleryPicker* inner_;
};

// Defined here because the unique_ptr members need Ads, Games and Gallery to be complete types.
ServiceLog::ServiceLog() = default;
ServiceLog::~ServiceLog() = default;

// A service that is null stays null, so the game still sees it as absent. Wrapping again destroys
// the earlier wrappers of the services given, so the previous result must no longer be in use.
fl::Services ServiceLog::wrap(const fl::Services& inner) {
  fl::Services s = inner;
  if (inner.ads) {
    ads_ = std::make_unique<Ads>(*this, inner.ads);
    s.ads = ads_.get();
  }
  if (inner.games) {
    games_ = std::make_unique<Games>(*this, inner.games);
    s.games = games_.get();
  }
  if (inner.gallery) {
    gallery_ = std::make_unique<Gallery>(*this, inner.gallery);
    s.gallery = gallery_.get();
  }
  return s;
}

}  // namespace fistlane
