// The engine value: owns the subsystems and runs the frame in the one order the game relies on.
#include "platform/engine.h"

#include <cassert>
#include <cmath>

#include "platform/behaviour.h"
#include "platform/physics_world.h"
#include "platform/random.h"
#include "platform/ui_system.h"

namespace fl {

Engine::Engine(EngineDesc desc) : seed_(desc.seed), draw_(desc.draw) {
  log_.echo = desc.echoLog;
  files_ = std::make_unique<Files>(desc.dataDir.empty() ? defaultDataDir() : desc.dataDir);
  for (const auto& left : removeStaleTemporaries(files_->dataDir()))
    log_.info("removed the temporary file of an unfinished save: " + left.string());
  settings_ = std::make_unique<Settings>(*files_, log_);
  routines_ = std::make_unique<Routines>(*this);
  physics_ = std::make_unique<PhysicsWorld>(*this);
  ui_ = std::make_unique<UiSystem>(*this);
  graphics_ = std::make_unique<NullGraphics>(desc.screenSize);
  audio_ = std::make_unique<NullAudio>();
}

Engine::~Engine() {
  // The scene goes first, while the scheduler its behaviours unregister from still exists. No
  // destroyed() calls here: the services they might talk to may be gone already.
  scene_.reset();
  routines_->clear();
}

Physics& Engine::physics() { return *physics_; }
Ui& Engine::ui() { return *ui_; }

Scene& Engine::scene() {
  // Tests build objects by hand without a registered scene.
  if (!scene_) scene_ = std::make_unique<Scene>(*this, "");
  return *scene_;
}

void Engine::setGraphics(std::unique_ptr<Graphics> g) {
  if (g) graphics_ = std::move(g);
}
void Engine::setAudio(std::unique_ptr<AudioOut> a) {
  if (a) audio_ = std::move(a);
}
std::unique_ptr<AudioOut> Engine::exchangeAudio(std::unique_ptr<AudioOut> a) {
  std::swap(a, audio_);
  return a;
}

uint32_t Engine::nextSeed() { return deriveSeed(seed_, seedCounter_++); }

void Engine::setPaused(bool paused) { setPaused(PauseReason::Focus, paused); }

void Engine::setPaused(PauseReason why, bool paused) {
  // Focus coming back while an advert is still up must not start the game under it, nor the other way.
  pausedFor_[static_cast<int>(why)] = paused;
  const bool any = pausedFor_[0] || pausedFor_[1] || pausedFor_[2];
  time_.paused = any;
  audio_->setPaused(any);
}

bool Engine::pausedFor(PauseReason why) const { return pausedFor_[static_cast<int>(why)]; }

// ---- scenes ----------------------------------------------------------------------------------------

void Engine::registerScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }
bool Engine::hasScene(const std::string& name) const { return builders_.count(name) != 0; }
bool Engine::sceneLoadPending() const { return !pendingLoad_.empty(); }

void Engine::loadScene(const std::string& name) {
  if (!hasScene(name)) {
    log_.warn("loadScene: no scene named \"" + name + "\"");
    return;
  }
  if (inFrame_ || replacing_) {
    pendingLoad_ = name;
    pendingLoadDelay_ = 0;
    return;
  }
  replaceScene(name);
}

void Engine::loadSceneInBackground(const std::string& name) {
  if (!hasScene(name)) {
    log_.warn("loadSceneInBackground: no scene named \"" + name + "\"");
    return;
  }
  pendingLoad_ = name;
  // Asked during a frame: ready at the end of the next one; asked between frames: the next one.
  pendingLoadDelay_ = inFrame_ ? 1 : 0;
}

void Engine::teardownScene() {
  if (!scene_) return;
  // Every created behaviour hears of its end, in creation order; what they make now dies with the rest.
  const std::vector<Behaviour*> all = scene_->behaviours();
  for (Behaviour* b : all)
    if (b->isCreated()) b->destroyed();
  routines_->clear();
  static_cast<PhysicsWorld&>(*physics_).reset();
  static_cast<UiSystem&>(*ui_).reset();
  scene_.reset();
}

void Engine::replaceScene(const std::string& name) {
  auto it = builders_.find(name);
  if (it == builders_.end()) return;
  replacing_ = true;
  teardownScene();
  pendingLoad_.clear();  // loads asked for by the old scene's last words are void
  scene_ = std::make_unique<Scene>(*this, name);
  it->second(*scene_);
  runCreation();
  replacing_ = false;
  // The new scene's creation asked for another scene outside any frame: do it now.
  for (int guard = 0; !inFrame_ && !pendingLoad_.empty() && pendingLoadDelay_ == 0 && guard < 8; ++guard) {
    std::string next;
    next.swap(pendingLoad_);
    replacing_ = true;
    teardownScene();
    scene_ = std::make_unique<Scene>(*this, next);
    builders_[next](*scene_);
    runCreation();
    replacing_ = false;
  }
}

// ---- the frame -------------------------------------------------------------------------------------

namespace {
bool tickable(const Behaviour& b) {
  const Object& o = b.object();
  return b.isCreated() && b.enabled && !o.isDestroyed() && !o.isTemplate() && o.activeInHierarchy();
}
}  // namespace

template <class F>
void Engine::eachTickable(F&& f) {
  if (!scene_) return;
  const std::vector<Behaviour*>& list = scene_->behaviours();
  const std::size_t n = list.size();  // made during this phase: next phase
  for (std::size_t i = 0; i < n; ++i) {
    Behaviour* b = list[i];
    if (tickable(*b)) f(*b);
  }
}

void Engine::runCreation() {
  if (!scene_) return;
  std::vector<Behaviour*>& list = scene_->uncreated();
  bool any = false;
  // list grows while created() makes copies; those are created in this same pass.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Behaviour* b = list[i];
    if (!b) continue;
    const Object& o = b->object();
    if (o.isDestroyed()) continue;  // never created; released with its object
    if (o.isTemplate() || !b->enabled || !o.activeInHierarchy()) continue;
    list[i] = nullptr;
    any = true;
    b->created_ = true;
    b->created();
  }
  if (any) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

void Engine::fixedStep() {
  if (scene_) scene_->beginStep();
  runCreation();
  eachTickable([](Behaviour& b) { b.fixedTick(); });
  auto& world = static_cast<PhysicsWorld&>(*physics_);
  if (scene_) world.step(*scene_, time_.fixedDelta);
  ++time_.fixedStep;
  // Trigger entries never reach a behaviour before its creation.
  runCreation();
  world.dispatch();
  if (afterFixedStep) afterFixedStep();
}

void Engine::frame(float dt) {
  assert(!inFrame_ && "Engine::frame called from inside a frame");
  if (inFrame_) return;
  inFrame_ = true;
  float gdt = std::isfinite(dt) ? std::min(std::max(dt, 0.f), time_.maxDelta) : 0.f;
  time_.real += gdt;
  if (time_.paused) gdt = 0.f;
  time_.delta = gdt;
  time_.now += gdt;
  log_.frame = time_.frame;

  // 1. input
  audio_->beginFrame();
  input_.beginFrame();
  if (scene_) static_cast<UiSystem&>(*ui_).handlePointer(*scene_, input_.pointer(), screenSize());
  if (input_.backWentDown() && input_.onBack) {
    auto back = input_.onBack;  // the handler may replace itself
    back();
  }

  // 2. the fixed steps that fell due; a long frame was already cut to maxDelta, so they cannot spiral.
  accumulator_ += gdt;
  const double step = time_.fixedDelta;
  while (accumulator_ >= step - 1e-6) {
    accumulator_ -= step;
    fixedStep();
  }
  if (accumulator_ < 0.0) accumulator_ = 0.0;
  time_.stepFraction = static_cast<float>(std::min(accumulator_ / step, 1.0));

  // 3. frame ticks. A paused game gets none: its behaviours would read the taps that belong to what
  // is in front (an advert) and act on them when it resumes.
  runCreation();
  if (!time_.paused) eachTickable([](Behaviour& b) { b.frameTick(); });

  // 4. timed routines; a wait for the next frame must not end while the game stands still either.
  runCreation();
  if (!time_.paused) routines_->update();

  // 5. service notifications, paused or not: the services go on, and their ends lift an advert's pause
  if (services_.update) services_.update();

  // 6. widgets, drawing and image passes
  runCreation();
  if (scene_) {
    for (ParticleEmitter* em : std::vector<ParticleEmitter*>(scene_->emitters())) {
      const Object& o = em->object();
      if (!o.isTemplate() && !o.isDestroyed()) em->update(gdt);
    }
    ui_->layout(*scene_, screenSize());
    drawList_.build(*scene_, screenSize(), time_.stepFraction, draw_);
    if (draw_) graphics_->drawFrame(drawList_);
  }

  // 7. destruction
  if (scene_) scene_->flushDestroyed();

  // 8. scene load
  if (!pendingLoad_.empty()) {
    if (pendingLoadDelay_ > 0) {
      --pendingLoadDelay_;
    } else {
      std::string name;
      name.swap(pendingLoad_);
      replaceScene(name);
    }
  }

  ++time_.frame;
  inFrame_ = false;
  if (afterFrame) afterFrame();
}

}  // namespace fl
