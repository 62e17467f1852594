// What the page and its tests can ask of the running game: the trace as JSON, a compact record of
// every frame, where an object is on screen, and the options read from the query string.
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "app/trace.h"
#include "app/web/web_app.h"
#include "platform/behaviour.h"
#include "platform/fields.h"
#include "platform/ui.h"

namespace fistlane::web {

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out + "\"";
}

std::string vec3(const fl::Vec3& v) {
  return "[" + traceNumber(v.x) + "," + traceNumber(v.y) + "," + traceNumber(v.z) + "]";
}

// The few numbers of the player's state that a test looks at, read through the field visitor so that
// the backend needs no game header.
class PickFields : public fl::FieldVisitor {
 public:
  std::string body;
  void field(const char* n, bool& v) override {
    if (wanted(n)) add(n, v ? "true" : "false");
  }
  void field(const char* n, int& v) override {
    if (wanted(n)) add(n, std::to_string(v));
  }
  void field(const char* n, float& v) override {
    if (wanted(n)) add(n, traceNumber(v));
  }

 private:
  static bool wanted(const std::string& n) {
    return n == "Score" || n == "lifescount" || n == "Multipler" || n == "GameOver" || n == "StopMoving" ||
           n == "initPlayer";
  }
  void add(const char* n, const std::string& v) { body += "," + quoted(n) + ":" + v; }
};

std::string decode(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string scratch;  // the last string handed to the page; valid until the next hook call

}  // namespace

PageOptions parsePageOptions(const std::string& query) {
  PageOptions o;
  std::size_t at = 0;
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string item = decode(query.substr(at, end - at));
    at = end + 1;
    const std::size_t eq = item.find('=');
    const std::string key = item.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
    if (key == "fixed") {
      o.fixedStep = true;
      if (!value.empty() && std::atof(value.c_str()) > 0) o.step = std::atof(value.c_str());
    } else if (key == "seed") {
      o.seed = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "autoplay") {
      // autoplay=SKILL (0..1): the share of the bot's decisions that pick the right lane
      o.autoplay = true;
      char* stop = nullptr;
      const double skill = std::strtod(value.c_str(), &stop);
      if (!value.empty() && stop && *stop == '\0' && skill >= 0.0 && skill <= 1.0)
        o.skill = static_cast<float>(skill);
      else if (!value.empty())
        o.errors.push_back("autoplay=" + value + " is not a skill from 0 to 1; the bot plays at its usual skill");
    } else if (key == "record") {
      o.record = true;
    } else if (key == "tracehash") {
      o.traceHash = true;
    } else if (key == "scale") {
      // scale=0.5..1 fixes the share of the game's screen the canvas holds; scale=auto adapts it
      char* stop = nullptr;
      const double v = std::strtod(value.c_str(), &stop);
      if (value == "auto") {
        o.scale = -1.f;
      } else if (!value.empty() && stop && *stop == '\0' && v >= 0.5 && v <= 1.0) {
        o.scale = static_cast<float>(v);
      } else {
        o.errors.push_back("scale=" + value + " is neither auto nor a number from 0.5 to 1; it is left out");
      }
    } else if (key == "services") {
      if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0)
        o.services = value;
      else if (value != "local")
        o.errors.push_back("services=" + value + " is neither local nor an http:// or https:// address; scores stay local");
    } else if (key == "scene" && !value.empty()) {
      o.scene = value;
    } else if (key == "setting") {
      // setting=NAME=INT, as the desktop build's --setting
      const std::size_t e2 = value.find('=');
      if (e2 != std::string::npos && e2 > 0) {
        char* stop = nullptr;
        const long v = std::strtol(value.c_str() + e2 + 1, &stop, 10);
        if (stop && *stop == '\0' && stop != value.c_str() + e2 + 1)
          o.settings.emplace_back(value.substr(0, e2), static_cast<int>(v));
      }
    }
    if (end == query.size()) break;
  }
  return o;
}

std::string compactFrame(fl::Engine& e) {
  std::string s = "{\"frame\":" + std::to_string(e.time().frame) + ",\"time\":" + traceNumber(e.time().now) +
                  ",\"paused\":" + (e.time().paused ? "true" : "false");
  s += ",\"scene\":" + quoted(e.hasSceneLoaded() ? e.scene().name() : "");
  std::string fists;
  if (e.hasSceneLoaded()) {
    fl::Scene& scene = e.scene();
    if (fl::Object* c = scene.find("Char"))
      for (const auto& comp : c->components())
        if (auto* b = dynamic_cast<fl::Behaviour*>(comp.get()); b && std::string(b->typeName()) == "MovingChar") {
          PickFields f;
          b->visitFields(f);
          s += f.body;
        }
    for (const char* name : {"leftfist", "rightfist"})
      if (fl::Object* f = scene.find(name))
        fists += std::string(fists.empty() ? "" : ",") + "{\"name\":" + quoted(name) + ",\"tag\":" + quoted(f->tag()) +
                 ",\"position\":" + vec3(f->position()) + "}";
  }
  s += ",\"fists\":[" + fists + "]";
  // What the last frame cost the renderer (the frame-rate benchmark reports it).
  if (const auto& r = app().renderer) {
    const gl::FrameStats& st = r->stats();
    s += ",\"draws\":{\"canvasScale\":" + traceNumber(app().canvasScale.scale()) + ",\"meshes\":" + std::to_string(st.meshDraws) + ",\"culled\":" + std::to_string(st.culled) +
         ",\"particles\":" + std::to_string(st.particles) + ",\"widgetBatches\":" + std::to_string(st.widgetBatches) +
         ",\"imagePasses\":" + std::to_string(st.imagePasses) + "}";
  }
  return s + "}";
}

std::string fullTraceLine(App& a) {
  TraceParts parts;
  parts.ads = a.run.ads;
  parts.serviceCalls = &a.loop->serviceCalls();
  parts.serviceLog = &a.serviceLog;
  parts.audio = a.audio;
  parts.memory = &a.traceMemory;
  // The trace numbers frames from 0 for the first one run, as the desktop's does.
  return traceLine(*a.engine, a.loop->framesRun() - 1, parts);
}

}  // namespace fistlane::web

using fistlane::web::app;

extern "C" {

// The whole trace line of the frame just run, as the desktop runner's --trace writes it.
EMSCRIPTEN_KEEPALIVE const char* fl_web_trace() {
  auto& a = app();
  fistlane::web::scratch = a.engine && a.loop && a.loop->framesRun() > 0 ? fistlane::web::fullTraceLine(a) : "null";
  return fistlane::web::scratch.c_str();
}

// With ?tracehash: the hash of the whole trace of every frame run so far, as the desktop's
// --trace-hash gives it, and the number of frames it covers: {"frames":N,"hash":"..."}.
EMSCRIPTEN_KEEPALIVE const char* fl_web_trace_hash() {
  auto& a = app();
  const uint64_t n = a.loop ? a.loop->framesRun() : 0;
  fistlane::web::scratch = "{\"frames\":" + std::to_string(n) + ",\"hash\":\"" + a.traceHash.hex() + "\"}";
  return fistlane::web::scratch.c_str();
}

// The path of this game's journal in the page's file system (Module.FS), or "" when none is kept.
EMSCRIPTEN_KEEPALIVE const char* fl_web_journal_path() {
  auto& a = app();
  fistlane::web::scratch = a.journal.isOpen() ? a.journal.path() : "";
  return fistlane::web::scratch.c_str();
}

// The compact lines of every frame since the last call (with ?record), as a JSON array.
EMSCRIPTEN_KEEPALIVE const char* fl_web_frames() {
  auto& a = app();
  std::string s = "[";
  for (std::size_t i = 0; i < a.record.size(); ++i) s += (i ? "," : "") + a.record[i];
  a.record.clear();
  fistlane::web::scratch = s + "]";
  return fistlane::web::scratch.c_str();
}

// Frames run so far (-1 before the first scene): tests count frames, never wall time.
EMSCRIPTEN_KEEPALIVE double fl_web_frame() {
  auto& a = app();
  return a.engine ? static_cast<double>(a.engine->time().frame) : -1.0;
}

// The share of the game's screen the canvas holds (0 when nothing is drawn): with the adaptive
// scale, where the frame rate has put it.
EMSCRIPTEN_KEEPALIVE double fl_web_scale() {
  auto& a = app();
  return a.renderer ? static_cast<double>(a.canvasScale.scale()) : 0.0;
}

// The main thread's time in the frames run so far: {"frames":N,"frameMs":MS,"drawMs":MS}, the whole
// frame callback and the renderer's GL calls within it.
EMSCRIPTEN_KEEPALIVE const char* fl_web_frame_cost() {
  auto& a = app();
  fistlane::web::scratch = "{\"frames\":" + std::to_string(a.cost.frames) + ",\"frameMs\":" +
                           fistlane::traceNumber(a.cost.frameMs) + ",\"drawMs\":" + fistlane::traceNumber(a.graphics ? a.graphics->drawMs() : 0.0) + "}";
  return fistlane::web::scratch.c_str();
}

// A stored setting as the game reads it (`fallback` when it was never written).
EMSCRIPTEN_KEEPALIVE int fl_web_setting(const char* name, int fallback) {
  auto& a = app();
  return a.engine && name ? a.engine->settings().getInt(name, fallback) : fallback;
}

// The compact line of the frame just run.
EMSCRIPTEN_KEEPALIVE const char* fl_web_state() {
  auto& a = app();
  fistlane::web::scratch = a.engine ? fistlane::web::compactFrame(*a.engine) : "null";
  return fistlane::web::scratch.c_str();
}

// Where the named object is on the page: {"x","y"} in CSS pixels of the page (a widget:
// its rectangle's centre; a scene object: its position through the main camera), or null.
EMSCRIPTEN_KEEPALIVE const char* fl_web_locate(const char* name) {
  auto& a = app();
  std::string& out = fistlane::web::scratch;
  out = "null";
  if (!a.engine || !a.engine->hasSceneLoaded() || !name) return out.c_str();
  fl::Engine& e = *a.engine;
  fl::Object* o = e.scene().find(name);
  if (!o) return out.c_str();
  const fl::Vec2 screen = e.screenSize();
  fl::Vec2 px;
  if (const auto* r = o->get<fl::UiRect>()) {
    px = r->screenRect.center();
  } else {
    const fl::Camera* cam = e.scene().mainCamera();
    if (!cam) return out.c_str();
    const fl::Vec4 clip = cam->viewProjection(screen) * fl::Vec4(o->position(), 1.f);
    if (clip.w <= 0.f) return out.c_str();
    px = fl::Vec2((clip.x / clip.w * 0.5f + 0.5f) * screen.x, (clip.y / clip.w * 0.5f + 0.5f) * screen.y);
  }
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  const double sx = screen.x > 0 ? cssW / screen.x : 1.0, sy = screen.y > 0 ? cssH / screen.y : 1.0;
  const fl::Vec2 origin = fistlane::web::PointerRouter::canvasOrigin();
  const double x = origin.x + px.x * sx, y = origin.y + (screen.y - px.y) * sy;
  out = "{\"x\":" + fistlane::traceNumber(x) + ",\"y\":" + fistlane::traceNumber(y) + "}";
  return out.c_str();
}

}  // extern "C"
