// Writes the trace by hand so that number formatting is ours, not a library's.
#include "app/trace.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "app/audio_tap.h"
#include "app/service_log.h"
#include "platform/behaviour.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "services/local/local_ads.h"

namespace fistlane {

// Turns the engine's state for one frame into one line of JSON, built by appending to strings.
// traceLine walks the scene, letting behaviours describe their fields to JsonFields for the
// objects and copies parts and reading known components directly for world, then adds adverts,
// sounds, service calls and scene loads when their sources are given. The caller's TraceMemory
// carries texture numbers and scene marks from one line to the next, and the log lines are taken
// from the engine, so it should run once per frame, in frame order.
std::string traceNumber(double v) {
  if (!std::isfinite(v)) return "null";
  // Below 1e12 the value times a million stays within 1e18, which a long long holds; larger ones
  // are printed without decimals instead.
  if (std::fabs(v) >= 1e12) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  long long q = std::llround(v * 1e6);
  // Tested after rounding, so -0.0000004 gives 0 and no minus sign.
  if (q == 0) return "0";
  std::string s;
  if (q < 0) {
    s = "-";
    q = -q;
  }
  const long long whole = q / 1000000, frac = q % 1000000;
  s += std::to_string(whole);
  if (frac) {
    std::string f = std::to_string(frac);
    // Restores the leading zeros an integer drops: 0.05 gives frac 50000, padded to 050000 and
    // trimmed to 05, hence 0.05.
    f.insert(0, 6 - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}

namespace {

std::string str(const std::string& s) {
  // Bytes that are not valid UTF-8 are replaced; the library's default handling would throw.
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Reads n floats in a row from the first one's address, so callers passing the address of x rely
// on the components lying next to each other in memory.
std::string vec(const float* v, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + traceNumber(v[i]);
  return s + "]";
}

// Gathers name and value pairs without the outer braces, which the caller adds. Use a fresh one
// per behaviour, since body only grows. The references are writable but are only read here.
class JsonFields : public fl::FieldVisitor {
 public:
  std::string body;
  void field(const char* n, bool& v) override { add(n, v ? "true" : "false"); }
  void field(const char* n, int& v) override { add(n, std::to_string(v)); }
  void field(const char* n, float& v) override { add(n, traceNumber(v)); }
  void field(const char* n, std::string& v) override { add(n, str(v)); }
  void field(const char* n, fl::Vec2& v) override { add(n, vec(&v.x, 2)); }
  void field(const char* n, fl::Vec3& v) override { add(n, vec(&v.x, 3)); }
  void field(const char* n, fl::Vec4& v) override { add(n, vec(&v.x, 4)); }
  void field(const char* n, fl::ObjectRef& v) override { add(n, ref(v)); }
  void field(const char* n, std::vector<fl::ObjectRef>& v) override {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + ref(v[i]);
    add(n, s + "]");
  }
  void field(const char* n, fl::RoutineHandle& v) override {
    add(n, std::string("{\"set\":") + (v ? "true" : "false") + ",\"running\":" + (v.running() ? "true" : "false") + "}");
  }

 private:
  static std::string ref(const fl::ObjectRef& r) { return r ? str(r->name()) : "null"; }
  void add(const char* name, const std::string& value) {
    body += (body.empty() ? "" : ",") + str(name) + ":" + value;
  }
};

// The fields of one object: its flags and placement, then each behaviour by its type name.
std::string objectBody(fl::Object& o) {
  std::string s = "\"active\":" + std::string(o.activeSelf() ? "true" : "false") + ",\"tag\":" + str(o.tag());
  const fl::Vec3 p = o.position();
  s += ",\"position\":" + vec(&p.x, 3);
  std::map<std::string, int> seen;
  for (const auto& c : o.components()) {
    auto* b = dynamic_cast<fl::Behaviour*>(c.get());
    if (!b) continue;
    std::string key = b->typeName();
    // A second behaviour of the same type becomes Type#2, which keeps the JSON keys apart.
    if (int n = ++seen[key]; n > 1) key += "#" + std::to_string(n);
    JsonFields f;
    b->visitFields(f);
    s += "," + str(key) + ":{" + f.body + "}";
  }
  return s;
}

std::string boolean(bool b) { return b ? "true" : "false"; }
std::string quat(const fl::Quat& q) {  // x, y, z, w
  const float v[4] = {q.x, q.y, q.z, q.w};
  return vec(v, 4);
}

// Finds the number a texture got earlier or gives it the next one. Weak pointers keep the trace
// from holding textures alive. Without a memory the number is 0, which no remembered texture has,
// as numbering starts at 1.
int textureId(TraceMemory* memory, const fl::TextureRef& t) {
  if (!memory) return 0;
  for (auto& [weak, id] : memory->textures)
    if (!weak.expired() && weak.lock() == t) return id;
  // Forget the textures that went away (their slots would otherwise grow for every photo tile).
  std::erase_if(memory->textures, [](const auto& e) { return e.first.expired(); });
  // nextTexture only goes up, so the number of a texture that went away is not given to another.
  memory->textures.emplace_back(t, memory->nextTexture);
  return memory->nextTexture++;
}

std::string texture(TraceMemory* memory, const fl::TextureRef& t) {
  if (!t) return "null";
  return "{\"id\":" + std::to_string(textureId(memory, t)) + ",\"size\":[" + std::to_string(t->width()) + "," +
         std::to_string(t->height()) + "]}";
}

// Everything a player could see or touch of one object: placement, and what its components show.
std::string worldObject(const fl::Object& o, TraceMemory* memory) {
  std::string s = "{\"id\":" + std::to_string(o.serial()) + ",\"name\":" + str(o.name()) +
                  ",\"parent\":" + (o.parent() ? std::to_string(o.parent()->serial()) : std::string("null")) +
                  ",\"active\":" + boolean(o.activeSelf()) + ",\"tag\":" + str(o.tag());
  const fl::Vec3 lp = o.localPosition(), ls = o.localScale(), wp = o.position();
  s += ",\"local\":{\"position\":" + vec(&lp.x, 3) + ",\"rotation\":" + quat(o.localRotation()) +
       ",\"scale\":" + vec(&ls.x, 3) + "}";
  s += ",\"world\":{\"position\":" + vec(&wp.x, 3) + ",\"rotation\":" + quat(o.rotation()) + "}";
  for (const auto& c : o.components()) {
    if (const auto* r = dynamic_cast<const fl::MeshRenderer*>(c.get())) {
      const fl::Material& m = r->material;
      s += ",\"renderer\":{\"visible\":" + boolean(r->visible) + ",\"shader\":" +
           (m.shader ? str(m.shader->name) : std::string("null")) + ",\"color\":" + vec(&m.color.x, 4) +
           ",\"texture\":" + texture(memory, m.mainTexture) + ",\"offset\":" + vec(&m.mainTextureOffset.x, 2) +
           ",\"scale\":" + vec(&m.mainTextureScale.x, 2) + ",\"floats\":{";
      bool first = true;
      for (const auto& [k, v] : m.floats) {
        s += (first ? "" : ",") + str(k) + ":" + traceNumber(v);
        first = false;
      }
      s += "}}";
    } else if (const auto* sc = dynamic_cast<const fl::SphereCollider*>(c.get())) {
      s += ",\"collider\":{\"kind\":\"sphere\",\"enabled\":" + boolean(sc->enabled) + ",\"radius\":" +
           traceNumber(sc->radius) + "}";
    } else if (const auto* bc = dynamic_cast<const fl::BoxCollider*>(c.get())) {
      s += ",\"collider\":{\"kind\":\"box\",\"enabled\":" + boolean(bc->enabled) + ",\"size\":" +
           vec(&bc->size.x, 3) + "}";
    } else if (const auto* p = dynamic_cast<const fl::ParticleEmitter*>(c.get())) {
      s += ",\"particles\":{\"startColor\":" + vec(&p->startColor.x, 4) + ",\"plays\":" + std::to_string(p->plays) + "}";
    } else if (const auto* a = dynamic_cast<const fl::Animator*>(c.get())) {
      s += ",\"animator\":{\"FistIn\":" + boolean(a->getBool("FistIn")) + "}";
    } else if (const auto* u = dynamic_cast<const fl::UiRect*>(c.get())) {
      const float rect[4] = {u->screenRect.min.x, u->screenRect.min.y, u->screenRect.max.x, u->screenRect.max.y};
      s += ",\"widget\":{\"rect\":" + vec(rect, 4) + ",\"rotation\":" + quat(u->rotation) + "}";
    } else if (const auto* t = dynamic_cast<const fl::Text*>(c.get())) {
      s += ",\"text\":{\"text\":" + str(t->text) + ",\"fontSize\":" + std::to_string(t->fontSize) +
           ",\"alpha\":" + traceNumber(t->color.w) + "}";
    } else if (const auto* i = dynamic_cast<const fl::Image*>(c.get())) {
      s += ",\"image\":{\"sprite\":" + str(i->sprite) + ",\"texture\":" + texture(memory, i->texture) +
           ",\"alpha\":" + traceNumber(i->color.w) + "}";
    }
  }
  return s + "}";
}

bool hasBehaviour(const fl::Object& o) {
  for (const auto& c : o.components())
    if (dynamic_cast<const fl::Behaviour*>(c.get())) return true;
  return false;
}

}  // namespace

bool TraceSelection::has(const char* part) const {
  if (all) return true;
  for (const std::string& p : parts)
    if (p == part) return true;
  return false;
}

bool parseTraceFields(const std::string& text, TraceSelection& out, std::string& error) {
  // The selection is reset first, so an earlier one does not linger, and empty text leaves the
  // default of all parts.
  out = TraceSelection{};
  if (text.empty()) return true;
  out.all = false;
  std::size_t at = 0;
  // The bound includes text.size() so that a trailing comma yields one last empty name and is
  // refused: "frame," has size 6 and at becomes 6. Plain "frame" moves at from 0 to 6, past its
  // size of 5, and the loop ends.
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    const std::string name = text.substr(at, end - at);
    bool known = false;
    for (const char* p : kTraceParts) known = known || name == p;
    if (!known) {
      error = "\"" + name + "\" is not a part of the trace (";
      for (const char* p : kTraceParts) error += std::string(p) + (p == kTraceParts[std::size(kTraceParts) - 1] ? ")" : ", ");
      return false;
    }
    out.parts.push_back(name);
    at = end + 1;
  }
  return true;
}

std::string hideDataDir(std::string text, const std::string& dir) {
  // Searching for an empty string succeeds at each position, so it must stop here.
  if (dir.empty()) return text;
  const auto pathChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-' || c == '~' || c == '/';
  };
  const std::string to = kTraceDataDir;
  for (std::size_t at = text.find(dir); at != std::string::npos;) {
    const std::size_t end = at + dir.size();
    const bool starts = at == 0 || !pathChar(text[at - 1]);
    // The slash needs its own test here because pathChar accepts it. With dir /a/b, the front of
    // /a/b/x is replaced, while /a/bc stays as it is.
    const bool ends = end == text.size() || text[end] == '/' || !pathChar(text[end]);
    if (starts && ends) {
      text.replace(at, dir.size(), to);
      at = text.find(dir, at + to.size());
    } else {
      at = text.find(dir, at + 1);
    }
  }
  return text;
}

// Parts appear in the fixed order of the calls to add, whatever order the selection named them in.
std::string traceLine(fl::Engine& engine, uint64_t frame, const TraceParts& parts) {
  // Mutes the service log until the function is left, by whatever path, because visiting fields
  // can ask the services things. It ends unmuted even if the log was muted before. A null log is
  // allowed.
  struct Mute {
    ServiceLog* log;
    explicit Mute(ServiceLog* l) : log(l) {
      if (log) log->setMuted(true);
    }
    ~Mute() {
      if (log) log->setMuted(false);
    }
  } mute(parts.serviceLog);
  const TraceSelection& want = parts.fields;
  std::string objects, copies;
  if (engine.hasSceneLoaded() && (want.has("objects") || want.has("copies"))) {
    std::map<std::string, int> names;
    engine.scene().forEach([&](fl::Object& o) {
      if (o.isDestroyed() || !hasBehaviour(o)) return;
      // Copies form a list with the name inside each entry, so repeated names need no numbers
      // there.
      if (o.isCopy()) {
        copies += (copies.empty() ? "{" : ",{") + std::string("\"name\":") + str(o.name()) + "," + objectBody(o) + "}";
        return;
      }
      // Names are not unique in a scene; later namesakes get a number.
      std::string key = o.name();
      if (int n = ++names[key]; n > 1) key += "#" + std::to_string(n);
      objects += (objects.empty() ? "" : ",") + str(key) + ":{" + objectBody(o) + "}";
    });
  }
  std::string log;
  // The lines are taken even when the log part is not selected.
  for (const fl::LogLine& l : engine.log().takeNew()) {
    const std::string text = hideDataDir(l.text, engine.files().dataDir().string());
    log += (log.empty() ? "" : ",") + str((l.level == fl::LogLine::Level::Warning ? "warning: " : "") + text);
  }
  std::string line;
  // The first part written opens the brace, so a selection that skips frame still yields valid
  // JSON.
  auto add = [&](const char* part, const std::string& value) {
    if (!want.has(part)) return;
    line += (line.empty() ? "{" : ",") + str(part) + ":" + value;
  };
  add("frame", std::to_string(frame));
  add("time", traceNumber(engine.time().now));
  add("scene", str(engine.hasSceneLoaded() ? engine.scene().name() : ""));
  add("objects", "{" + objects + "}");
  add("copies", "[" + copies + "]");
  add("log", "[" + log + "]");
  // The house adverts' own state (initialised, ready placements, what is on screen), when installed.
  if (parts.ads && want.has("ads")) {
    JsonFields f;
    parts.ads->visitFields(f);
    add("ads", "{" + f.body + "}");
  }
  if (want.has("world")) {
    std::string world;
    if (engine.hasSceneLoaded())
      engine.scene().forEach([&](fl::Object& o) {
        // Copies and objects without behaviours are included here; only destroyed ones are left
        // out.
        if (!o.isDestroyed()) world += (world.empty() ? "" : ",") + worldObject(o, parts.memory);
      });
    add("world", "[" + world + "]");
  }
  if (parts.audio && want.has("audio")) {
    std::string shots;
    for (const AudioTap::Shot& p : parts.audio->played())
      shots += (shots.empty() ? "" : ",") + std::string("{\"clip\":") + str(p.clip) + ",\"volume\":" + traceNumber(p.volume) + "}";
    add("audio", "{\"oneShots\":[" + shots + "],\"masterVolume\":" + traceNumber(parts.audio->masterVolume()) + "}");
  }
  if (parts.serviceCalls && want.has("services")) {
    std::string calls;
    for (const std::string& c : *parts.serviceCalls) calls += (calls.empty() ? "" : ",") + c;
    add("services", "[" + calls + "]");
  }
  if (parts.memory && want.has("loads")) {
    // A scene load replaces every object: the top objects of the last scene all gone is the sign
    // of one (the game destroys some of its own, never all).
    std::string loads;
    TraceMemory& m = *parts.memory;
    if (engine.hasSceneLoaded()) {
      fl::Scene& scene = engine.scene();
      // Starts true, so with no marks at all it stays true; the emptiness test below keeps a scene
      // without top objects from counting as loaded on each frame.
      bool gone = true;
      for (const auto& w : m.sceneMarks) gone = gone && w.expired();
      // Three signs of a load: no scene seen yet, all marks expired, or another name. The marks
      // catch a reload of the same scene, where the name does not change.
      if (!m.sceneSeen || (gone && !m.sceneMarks.empty()) || m.sceneName != scene.name()) {
        m.sceneSeen = true;
        loads = str(scene.name());
        m.sceneName = scene.name();
        m.sceneMarks.clear();
        scene.forEach([&](fl::Object& o) {
          // Weak pointers let the marked objects go away; strong ones would hold them and hide the
          // next load. Copies and children are left out as marks.
          if (!o.parent() && !o.isCopy() && !o.isDestroyed()) m.sceneMarks.push_back(o.weak_from_this());
        });
      }
    }
    add("loads", "[" + loads + "]");
  }
  // The closing brace is only added to a line some part opened; a selection whose parts all lack a
  // source gives an empty object.
  return line.empty() ? "{}" : line + "}";
}

}  // namespace fistlane
