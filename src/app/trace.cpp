// Writes the trace by hand so that number formatting is ours, not a library's.
#include "app/trace.h"

#include <cmath>
#include <cstdio>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/behaviour.h"
#include "services/local/app_hooks.h"

namespace fistlane {

std::string traceNumber(double v) {
  if (!std::isfinite(v)) return "null";
  if (std::fabs(v) >= 1e12) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
  }
  long long q = std::llround(v * 1e6);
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
    f.insert(0, 6 - f.size(), '0');
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}

namespace {

std::string str(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string vec(const float* v, int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + traceNumber(v[i]);
  return s + "]";
}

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
    if (int n = ++seen[key]; n > 1) key += "#" + std::to_string(n);
    JsonFields f;
    b->visitFields(f);
    s += "," + str(key) + ":{" + f.body + "}";
  }
  return s;
}

bool hasBehaviour(const fl::Object& o) {
  for (const auto& c : o.components())
    if (dynamic_cast<const fl::Behaviour*>(c.get())) return true;
  return false;
}

}  // namespace

std::string traceLine(fl::Engine& engine, uint64_t frame) {
  std::string objects, copies;
  if (engine.hasSceneLoaded()) {
    std::map<std::string, int> names;
    engine.scene().forEach([&](fl::Object& o) {
      if (o.isDestroyed() || !hasBehaviour(o)) return;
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
  for (const fl::LogLine& l : engine.log().takeNew())
    log += (log.empty() ? "" : ",") + str((l.level == fl::LogLine::Level::Warning ? "warning: " : "") + l.text);
  // The house adverts' own state (initialised, ready placements, what is on screen), when installed.
  std::string ads;
  if (const LocalServices* s = installedLocalServices(); s && s->ads && engine.services().ads == s->ads.get()) {
    JsonFields f;
    s->ads->visitFields(f);
    ads = ",\"ads\":{" + f.body + "}";
  }
  const std::string scene = engine.hasSceneLoaded() ? engine.scene().name() : "";
  return "{\"frame\":" + std::to_string(frame) + ",\"time\":" + traceNumber(engine.time().now) +
         ",\"scene\":" + str(scene) + ",\"objects\":{" + objects + "},\"copies\":[" + copies + "],\"log\":[" + log + "]" + ads + "}";
}

}  // namespace fistlane
