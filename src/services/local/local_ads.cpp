// The house adverts' timers, screens and notification queue.
#include "services/local/local_ads.h"

#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "services/local/overlay.h"

namespace fistlane {

namespace {

using fl::Color;
using fl::Vec2;
namespace ov = overlay;

struct Caption {
  const char* text;
  Color color;
  const char* sprite;
};

// The bonus boxes' own captions, in light shades of their colours: every text of an advert reads at a
// contrast of at least 4.5 to 1 on the dark shade and panels behind it.
const Caption kBonuses[] = {
    {"BIG!", fl::yellowColor, "plus"},
    {"MAGNET!", {0.45f, 0.65f, 1.f, 1.f}, "bolt"},
    {"ONE-ARMED!", fl::whiteColor, "hand"},
    {"+4 HP!", {1.f, 0.42f, 0.42f, 1.f}, "heart"},
};
const Color kKeepColor{0.1f, 0.42f, 0.2f, 1.f};
const Color kCloseColor{0.7f, 0.15f, 0.15f, 1.f};
// The praise captions of a multiplier rise.
const Caption kPraise[] = {
    {"NICE!", fl::yellowColor, "star"},
    {"PERFECT!", fl::yellowColor, "star"},
    {"AWESOME!", fl::yellowColor, "star"},
    {"AMAZING!", fl::yellowColor, "star"},
    {"OH MY GOD!", fl::yellowColor, "star"},
};
// Cube faces of the photo-cube advert.
const Color kFaces[] = {
    {0.95f, 0.33f, 0.30f, 1.f}, {0.30f, 0.62f, 0.95f, 1.f}, {0.98f, 0.78f, 0.25f, 1.f},
    {0.40f, 0.85f, 0.50f, 1.f}, {0.80f, 0.45f, 0.95f, 1.f}, {0.98f, 0.55f, 0.20f, 1.f},
};

template <std::size_t N>
const Caption& slideOf(const Caption (&list)[N], int i) {
  return list[std::size_t(i) % N];
}

}  // namespace

bool parseAdsMode(const std::string& t, AdsMode& mode) {
  if (t == "normal" || t == "on") mode = AdsMode::Normal;
  else if (t == "off") mode = AdsMode::Off;
  else if (t == "slow") mode = AdsMode::Slow;
  else if (t == "fail") mode = AdsMode::Fail;
  else if (t == "never-ready") mode = AdsMode::NeverReady;
  else return false;
  return true;
}

const char* adsModeName(AdsMode m) {
  switch (m) {
    case AdsMode::Normal: return "normal";
    case AdsMode::Off: return "off";
    case AdsMode::Slow: return "slow";
    case AdsMode::Fail: return "fail";
    case AdsMode::NeverReady: return "never-ready";
  }
  return "?";
}

LocalAds::LocalAds(fl::Engine& engine, AdsMode mode, AdsTiming timing)
    : engine_(engine), mode_(mode), timing_(timing) {
  for (const char* p : {kBanner, kInterstitial, kRewarded}) placements_.push_back(Placement{p, false, false, std::nullopt});
}

LocalAds::~LocalAds() {
  // The screens' controls call back into this object: they must not outlive it.
  if (showing_)
    if (fl::Object* o = showing_->overlay.get()) o->destroy();
  if (fl::Object* b = banner_.get()) b->destroy();
}

// The service's own clock: a full-screen advert stops the game's time, so its countdown (and every
// other delay of the service) runs on the seconds that pass paused or not.
double LocalAds::now() const { return engine_.time().real; }

LocalAds::Placement* LocalAds::find(const std::string& name) {
  for (auto& p : placements_)
    if (p.name == name) return &p;
  return nullptr;
}

const LocalAds::Placement* LocalAds::find(const std::string& name) const {
  for (auto& p : placements_)
    if (p.name == name) return &p;
  return nullptr;
}

void LocalAds::initialize(const std::string& gameId, bool testMode) {
  // Every load of the game scene initialises again; like the real service, only the first counts.
  if (initializing_ || initialized_) return;
  const bool digits = !gameId.empty() && std::all_of(gameId.begin(), gameId.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  if (!digits) {
    pending_.push_back({Note::Kind::Error, "ads: invalid game id \"" + gameId + "\""});
    return;
  }
  engine_.log().info(std::string("ads: initialising house adverts (") + adsModeName(mode_) + ")");
  if (mode_ == AdsMode::Off) return;
  initializing_ = true;
  initAt_ = now() + (mode_ == AdsMode::Slow ? timing_.slowInitDelay : timing_.initDelay);
}

bool LocalAds::isInitialized() const { return initialized_; }

bool LocalAds::isReady(const std::string& placement) const {
  const Placement* p = find(placement);
  return initialized_ && p && p->ready;
}

void LocalAds::addListener(fl::AdsListener* l) {
  if (!l || std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) return;
  listeners_.push_back(l);
  // A listener that arrives late (a new game scene after a retry) still hears which placements are
  // ready, on the next update like every notification; otherwise it would never offer a continue.
  for (const auto& p : placements_)
    if (isReady(p.name) && p.announced) pending_.push_back({Note::Kind::Ready, p.name, fl::ShowResult::Failed, l});
}

void LocalAds::removeListener(fl::AdsListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

void LocalAds::refuse(const std::string& placement, const std::string& why) {
  // A show that cannot start still ends, as failed: a caller waiting for the end is never left hanging.
  pending_.push_back({Note::Kind::Error, "ads: cannot show \"" + placement + "\": " + why});
  pending_.push_back({Note::Kind::Finish, placement, fl::ShowResult::Failed});
}

void LocalAds::show(const std::string& placement) {
  Placement* p = find(placement);
  if (!p || placement == kBanner) return refuse(placement, "no such full-screen placement");
  if (!initialized_) return refuse(placement, "not initialised");
  if (showing_) return refuse(placement, "\"" + showing_->placement + "\" is on screen");
  if (!p->ready) return refuse(placement, "not ready");
  p->ready = false;
  p->readyAt.reset();
  Showing s;
  s.placement = placement;
  s.startedAt = now();
  s.failing = mode_ == AdsMode::Fail;
  const double length = placement == kRewarded ? timing_.rewardedLength : timing_.interstitialLength;
  s.endsAt = s.startedAt + (s.failing ? std::min(length, timing_.failAfter) : length);
  s.closeFrom = s.startedAt + (placement == kRewarded ? timing_.rewardedCloseAfter : 0.0);
  showing_ = std::move(s);
  // A full-screen advert takes the whole app away on a phone: the game stands still and silent under
  // it until it ends, whatever the window's focus does meanwhile.
  engine_.setPaused(fl::Engine::PauseReason::Advert, true);
  engine_.log().info("ads: showing \"" + placement + "\"");
  pending_.push_back({Note::Kind::Start, placement});
}

void LocalAds::end(fl::ShowResult result) {
  if (!showing_) return;
  const std::string placement = showing_->placement;
  if (fl::Object* o = showing_->overlay.get()) o->destroy();
  showing_.reset();
  // Lifted before the end is delivered, so what the listeners start (a continue) runs at once.
  engine_.setPaused(fl::Engine::PauseReason::Advert, false);
  if (Placement* p = find(placement)) p->readyAt = now() + timing_.readyDelay;  // the next one loads
  if (result == fl::ShowResult::Failed)
    pending_.push_back({Note::Kind::Error, "ads: \"" + placement + "\" failed to play"});
  pending_.push_back({Note::Kind::Finish, placement, result});
}

void LocalAds::setBannerPosition(fl::BannerPosition p) {
  if (p == bannerPos_) return;
  bannerPos_ = p;
  if (fl::Object* b = banner_.get()) b->destroy();  // rebuilt at the new place
  banner_ = nullptr;
}

void LocalAds::showBanner(const std::string& placement) {
  if (placement != kBanner) {
    pending_.push_back({Note::Kind::Error, "ads: \"" + placement + "\" is not a banner placement"});
    return;
  }
  // Shown as soon as the banner is loaded: at once when it is ready, later otherwise.
  bannerWanted_ = true;
}

void LocalAds::hideBanner() { bannerWanted_ = false; }

void LocalAds::update() {
  const double t = now();
  if (initializing_ && t >= initAt_) {
    initializing_ = false;
    initialized_ = true;
    engine_.log().info("ads: initialised");
    if (mode_ != AdsMode::NeverReady)
      for (auto& p : placements_) p.readyAt = initAt_ + timing_.readyDelay;
  }
  for (auto& p : placements_) {
    if (p.readyAt && t >= *p.readyAt) {
      p.readyAt.reset();
      p.ready = true;
      p.announced = false;
      pending_.push_back({Note::Kind::Ready, p.name});
    }
  }
  if (showing_) {
    const bool asking = showing_->askedAt >= 0.0;
    if (!asking && t >= showing_->endsAt) {
      end(showing_->failing ? fl::ShowResult::Failed : fl::ShowResult::Finished);
    } else if (engine_.hasSceneLoaded()) {
      // A scene load under the advert takes its widgets with it; the advert goes on over the new one.
      if (!showing_->overlay) buildAdvert();
      if (fl::Object* c = showing_->close.get()) c->setActive(t >= showing_->closeFrom && !asking);
      const double left = (asking ? showing_->askedAt : t);
      if (fl::Text* c = showing_->countdown.get())
        c->text = std::to_string(int(std::ceil(std::max(0.0, showing_->endsAt - left) - 1e-9)));
      const int slide = int((t - showing_->startedAt) / timing_.slideLength);
      if (slide != showing_->slide) {
        showing_->slide = slide;
        if (fl::Text* c = showing_->caption.get()) {
          const Caption& cap =
              showing_->placement == kRewarded ? slideOf(kBonuses, slide) : slideOf(kPraise, slide);
          c->text = cap.text;
          c->color = cap.color;
        }
      }
    }
  }
  updateBanner();
  deliver();
}

void LocalAds::updateBanner() {
  const bool visible = bannerWanted_ && isReady(kBanner) && engine_.hasSceneLoaded();
  fl::Object* b = banner_.get();
  if (visible && !b) {
    buildBanner();
    b = banner_.get();
  }
  if (!b) return;
  // Hidden, not destroyed: a later show brings the same banner back.
  if (b->activeSelf() != visible) b->setActive(visible);
  if (!visible) return;
  const int slide = int(now() / timing_.slideLength);
  if (slide != bannerSlide_) {
    bannerSlide_ = slide;
    if (fl::Text* c = bannerCaption_.get()) {
      const Caption& cap = slideOf(kBonuses, slide);
      c->text = cap.text;
      c->color = cap.color;
    }
  }
}

void LocalAds::deliver() {
  // Handlers may show adverts, add or remove listeners: notifications they cause wait for the next
  // update, and a listener removed meanwhile is never called again.
  std::vector<Note> notes;
  notes.swap(pending_);
  for (const Note& n : notes) {
    // Marked before the calls: a listener added by one of them hears of it on its own, later.
    if (n.kind == Note::Kind::Ready && !n.only)
      if (Placement* p = find(n.text)) p->announced = true;
    const std::vector<fl::AdsListener*> snapshot = listeners_;
    for (fl::AdsListener* l : snapshot) {
      if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
      if (n.only && n.only != l) continue;
      switch (n.kind) {
        case Note::Kind::Ready: l->onAdsReady(n.text); break;
        case Note::Kind::Error: l->onAdsDidError(n.text); break;
        case Note::Kind::Start: l->onAdsDidStart(n.text); break;
        case Note::Kind::Finish: l->onAdsDidFinish(n.text, n.result); break;
      }
    }
    if (n.kind == Note::Kind::Error) engine_.log().info(n.text);
  }
}

void LocalAds::buildAdvert() {
  Showing& s = *showing_;
  fl::Object& root = ov::canvas(engine_.scene(), "HouseAdvert", ov::kAdvertOrder);
  // The shade takes every tap, so nothing under the advert reacts while it is up.
  fl::Object& shade = ov::image(root, "Shade", ov::fill(), ov::shadeColor, "", true);
  s.overlay = &root;
  s.slide = -1;

  if (s.placement == kRewarded) {
    ov::image(shade, "Play", ov::centred({0.f, 560.f}, {260.f, 260.f}), fl::whiteColor, "play");
    for (int i = 0; i < 4; ++i) {
      const Caption& b = kBonuses[i];
      const float y = 260.f - float(i) * 190.f;
      ov::image(shade, std::string("Icon") + b.text, ov::centred({-300.f, y}, {150.f, 150.f}), b.color, b.sprite);
      ov::text(shade, std::string("Bonus") + b.text, ov::centred({90.f, y}, {600.f, 150.f}), b.text, 96, b.color,
               fl::Text::Align::Left);
    }
  } else {
    // Photo cubes: a wall of cube faces, some wearing a photo.
    for (int i = 0; i < 9; ++i) {
      const float x = float(i % 3 - 1) * 250.f, y = 420.f - float(i / 3) * 250.f;
      fl::Object& face = ov::image(shade, "Face" + std::to_string(i), ov::centred({x, y}, {220.f, 220.f}),
                                   kFaces[i % 6], "rounded");
      if (i % 2 == 0) ov::image(face, "Photo", ov::fill(), fl::whiteColor, "photo");
    }
    ov::text(shade, "Title", ov::centred({0.f, 760.f}, {1000.f, 120.f}), "Select Photos", 80, fl::whiteColor);
  }
  s.caption = ov::text(shade, "Caption", ov::centred({0.f, -520.f}, {1000.f, 160.f}), "", 120, fl::yellowColor)
                  .get<fl::Text>();
  ov::image(shade, "Ring", ov::centred({0.f, -740.f}, {200.f, 200.f}), ov::dimColor, "ring");
  s.countdown =
      ov::text(shade, "Countdown", ov::centred({0.f, -740.f}, {200.f, 200.f}), "", 88, fl::whiteColor).get<fl::Text>();
  // Closing a rewarded advert loses the reward: the player is asked once before it ends.
  const bool rewarded = s.placement == kRewarded;
  s.close = &ov::button(shade, "Close", ov::topRight({40.f, 40.f}, {140.f, 140.f}), fl::whiteColor, "cross",
                        [this, rewarded] {
                          if (rewarded)
                            askBeforeClosing();
                          else
                            end(fl::ShowResult::Skipped);
                        });
  s.close->setActive(now() >= s.closeFrom);
  if (rewarded) {
    fl::Object& q = ov::image(shade, "CloseQuestion", ov::centred({0.f, 0.f}, {920.f, 560.f}), ov::panelColor, "rounded", true);
    ov::text(q, "Question", ov::centred({0.f, 140.f}, {860.f, 140.f}), kCloseQuestion, 60, fl::whiteColor);
    ov::button(q, "KeepWatching", ov::centred({0.f, -30.f}, {700.f, 130.f}), kKeepColor, "rounded", [this] { keepWatching(); },
               "KEEP WATCHING", 56);
    ov::button(q, "CloseAnyway", ov::centred({0.f, -190.f}, {700.f, 130.f}), kCloseColor, "rounded",
               [this] { end(fl::ShowResult::Skipped); }, "CLOSE", 56);
    q.setActive(s.askedAt >= 0.0);
    s.question = &q;
  }
}

// The advert waits while the question is up; the time it waited is given back to it.
void LocalAds::askBeforeClosing() {
  if (!showing_ || showing_->askedAt >= 0.0) return;
  showing_->askedAt = now();
  if (fl::Object* q = showing_->question.get()) q->setActive(true);
  if (fl::Object* c = showing_->close.get()) c->setActive(false);
}

void LocalAds::keepWatching() {
  if (!showing_ || showing_->askedAt < 0.0) return;
  showing_->endsAt += now() - showing_->askedAt;
  showing_->askedAt = -1.0;
  if (fl::Object* q = showing_->question.get()) q->setActive(false);
}

void LocalAds::buildBanner() {
  fl::Object& root = ov::canvas(engine_.scene(), "HouseBanner", ov::kBannerOrder);
  const bool top = bannerPos_ == fl::BannerPosition::TopCenter;
  ov::Place at{.anchorMin = {0.5f, top ? 1.f : 0.f},
               .anchorMax = {0.5f, top ? 1.f : 0.f},
               .pivot = {0.5f, top ? 1.f : 0.f},
               .pos = {0.f, 0.f},
               .size = {960.f, 150.f}};
  fl::Object& strip = ov::image(root, "Strip", at, ov::panelColor, "rounded", true);
  ov::image(strip, "Photo", ov::centred({-380.f, 0.f}, {120.f, 120.f}), fl::whiteColor, "photo");
  ov::image(strip, "Star", ov::centred({380.f, 0.f}, {110.f, 110.f}), fl::yellowColor, "star");
  bannerCaption_ = ov::text(strip, "Caption", ov::centred({0.f, 0.f}, {600.f, 130.f}), "", 84, fl::yellowColor)
                       .get<fl::Text>();
  bannerSlide_ = -1;
  banner_ = &root;
}

LocalAds::State LocalAds::state() const {
  State st;
  st.initialized = initialized_;
  for (const auto& p : placements_)
    if (isReady(p.name)) st.ready.push_back(p.name);
  if (showing_) {
    st.showing = showing_->placement;
    const double at = showing_->askedAt >= 0.0 ? showing_->askedAt : now();
    st.remaining = float(std::max(0.0, showing_->endsAt - at));
  }
  const fl::Object* b = banner_.get();
  st.bannerShown = b && b->activeSelf();
  return st;
}

void LocalAds::visitFields(fl::FieldVisitor& v) const {
  State st = state();
  std::string ready;
  for (const auto& r : st.ready) ready += (ready.empty() ? "" : ",") + r;
  v.field("initialized", st.initialized);
  v.field("ready", ready);
  v.field("showing", st.showing);
  v.field("remaining", st.remaining);
  v.field("bannerShown", st.bannerShown);
}

}  // namespace fistlane
