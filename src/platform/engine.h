// The engine: a value the app owns (tests make as many as they like), running one scene at a time.
//
// One frame, in this order (Engine::frame):
//   1. input: fold the pointer events queued since the last frame into this frame's state, and route
//      them to the widgets (button clicks, slider and scroll drags) before any game code reads them;
//   2. every fixed step that has fallen due (Time::fixedDelta), each: creation of new behaviours,
//      fixed ticks, bodies moved by their velocities, then the trigger entries that began in the step;
//   3. frame ticks;  4. timed routines whose waits have ended;  5. service notifications;
//   6. widget layout, drawing and image passes;  7. destruction of what was marked;  8. a scene load
//      that was asked for replaces the scene.
// While paused (window focus, a full-screen advert) steps 2 to 4 do nothing: input still reaches the
// widgets, the services still update and the picture is still drawn.
// Creation runs before a behaviour's first tick, in scene order for the scene's objects and before
// each tick phase for copies made since. Behaviours of inactive objects, disabled behaviours and
// behaviours that are not created get no calls; creation waits until they are first active and enabled.
// Each phase walks the behaviours in creation order; ones made during a phase wait for the next phase,
// ones marked for destruction are skipped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio.h"
#include "platform/draw_list.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/routine.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace fl {

class Behaviour;
class Routines;

struct EngineDesc {
  uint32_t seed = 1;                 // the run seed; every behaviour's generator derives from it
  std::filesystem::path dataDir;     // empty: defaultDataDir()
  Vec2 screenSize{1080.f, 1920.f};   // for the null graphics backend
  bool echoLog = true;
  // false: nothing is ever shown (headless without drawing, a server's replay), so no frame collects
  // what it would draw; everything else about the frame is the same.
  bool draw = true;
};

using SceneBuilder = std::function<void(Scene&)>;

class Engine {
 public:
  explicit Engine(EngineDesc desc = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Scenes by name. loadScene() replaces the scene at the end of this frame (or at once when no
  // frame is running); loadSceneInBackground() makes it ready on a later frame, then replaces.
  void registerScene(const std::string& name, SceneBuilder builder);
  bool hasScene(const std::string& name) const;
  void loadScene(const std::string& name);
  void loadSceneInBackground(const std::string& name);
  bool sceneLoadPending() const;
  bool inFrame() const { return inFrame_; }  // inside Engine::frame

  // Run one frame of `dt` wall seconds (game time advances by min(dt, maxDelta) unless paused).
  void frame(float dt);

  Scene& scene();
  bool hasSceneLoaded() const { return scene_ != nullptr; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  Log& log() { return log_; }
  Files& files() { return *files_; }
  Settings& settings() { return *settings_; }
  Physics& physics();
  Routines& routines() { return *routines_; }
  Ui& ui();

  Graphics& graphics() { return *graphics_; }
  // What the last frame drew, as the graphics backend was given it.
  const DrawList& drawList() const { return drawList_; }
  void setGraphics(std::unique_ptr<Graphics> g);
  AudioOut& audio() { return *audio_; }
  void setAudio(std::unique_ptr<AudioOut> a);
  // Puts `a` in place of the sound device and hands back the one it replaces (to wrap it).
  std::unique_ptr<AudioOut> exchangeAudio(std::unique_ptr<AudioOut> a);
  Services& services() { return services_; }
  void setServices(Services s) { services_ = std::move(s); }

  Vec2 screenSize() const { return graphics_->screenSize(); }
  uint32_t runSeed() const { return seed_; }
  uint32_t nextSeed();  // for a behaviour's own generator, in creation order
  // Why the game stands still. Each reason is held on its own: the game runs again only when none is.
  enum class PauseReason { Focus, Advert, Player };  // Player: the game's own pause control
  void setPaused(bool paused);  // window focus: game time stops, sound is silenced
  void setPaused(PauseReason why, bool paused);
  bool pausedFor(PauseReason why) const;

  // Observers for tests and the trace: called after each fixed step / frame.
  std::function<void()> afterFixedStep;
  std::function<void()> afterFrame;

 private:
  void runCreation();
  void fixedStep();
  void replaceScene(const std::string& name);
  void teardownScene();
  template <class F>
  void eachTickable(F&& f);

  uint32_t seed_;
  bool draw_;
  uint32_t seedCounter_ = 0;
  Time time_;
  double accumulator_ = 0.0;
  bool pausedFor_[3] = {false, false, false};  // by PauseReason
  Input input_;
  Log log_;
  std::unique_ptr<Files> files_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Routines> routines_;
  std::unique_ptr<Physics> physics_;
  std::unique_ptr<Ui> ui_;
  std::unique_ptr<Graphics> graphics_;
  DrawList drawList_;
  std::unique_ptr<AudioOut> audio_;
  Services services_;
  std::map<std::string, SceneBuilder> builders_;
  std::unique_ptr<Scene> scene_;
  std::string pendingLoad_;
  int pendingLoadDelay_ = 0;
  bool inFrame_ = false;
  bool replacing_ = false;  // a load asked for while a scene is being replaced waits for its end
};

// The routine scheduler of an engine (frame step 4).
class Routines {
 public:
  explicit Routines(Engine& e);
  ~Routines();
  RoutineHandle start(Behaviour& owner, const Routine& r);
  void stop(const RoutineHandle& h);
  void stopAll(const Behaviour& owner);
  void update();  // resume routines whose waits have ended
  std::size_t running() const;
  void clear();   // stop every routine (the scene is being replaced)

 private:
  struct Entry;
  void compact();
  Engine& engine_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::unordered_map<const Behaviour*, std::size_t> perOwner_;  // entries (live or not) per owner
  friend struct RoutinesAccess;
};

}  // namespace fl
