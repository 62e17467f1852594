// A visitor over a behaviour's public fields, by name: the trace writes them, a template copy
// re-points the references among them. No reflection library: each behaviour lists its own.
#pragma once

#include <string>
#include <vector>

#include "platform/math.h"

namespace fl {

class ObjectRef;
class RoutineHandle;
template <class T>
class Ref;

class FieldVisitor {
 public:
  virtual ~FieldVisitor() = default;
  virtual void field(const char* name, bool& v) {}
  virtual void field(const char* name, int& v) {}
  virtual void field(const char* name, float& v) {}
  virtual void field(const char* name, std::string& v) {}
  virtual void field(const char* name, Vec2& v) {}
  virtual void field(const char* name, Vec3& v) {}
  virtual void field(const char* name, Vec4& v) {}  // colours too
  virtual void field(const char* name, ObjectRef& v) {}
  virtual void field(const char* name, std::vector<ObjectRef>& v) {}
  virtual void field(const char* name, RoutineHandle& v) {}
  // A component handle is listed (and re-pointed in copies) through its object.
  template <class T>
  void field(const char* name, Ref<T>& v) {
    field(name, v.objectRef());
  }
};

}  // namespace fl
