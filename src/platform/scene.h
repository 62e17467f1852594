// The scene graph: objects in a tree with transforms, components hanging off them, templates kept
// outside the live tree, deferred destruction and handles that read as none once an object is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/math.h"

namespace fl {

class Engine;
class Object;
class Scene;
class Camera;
class Behaviour;
class Body;
class Collider;
class ParticleEmitter;
class Canvas;

// Something that hangs off an object: a behaviour, collider, body, renderer, widget, audio source...
class Component {
 public:
  virtual ~Component() = default;
  Object& object() const { return *object_; }
  Object* objectOrNull() const { return object_; }  // nullptr until added to an object
  // A copy for a template copy; references into the copied tree are re-pointed afterwards.
  virtual std::unique_ptr<Component> clone() const = 0;

 protected:
  Component() = default;
  Component(const Component&) = default;
  Component& operator=(const Component&) = default;

 private:
  friend class Object;
  Object* object_ = nullptr;
};

// `c` as a T, or nullptr. The exact type is checked first: most lookups hit it, and a final kind
// can be nothing else, so the cast that searches the class tree (costly when it fails, as it does
// for every other component an object has) runs only for base kinds. Bodies and colliders are
// looked up per collider per physics step. The game is one statically linked program, so each type
// has one type_info and comparing their addresses is exact (== would compare the names' text).
template <class T>
T* componentAs(Component* c) {
  if (!c) return nullptr;
  if (&typeid(*c) == &typeid(T)) return static_cast<T*>(c);
  if constexpr (std::is_final_v<T>) {
    return nullptr;
  } else {
    return dynamic_cast<T*>(c);
  }
}

// CRTP helper that supplies clone() from the copy constructor.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  std::unique_ptr<Component> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
};

// A weak handle to an object: reads as none (nullptr) once the object has been destroyed.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  ObjectRef(Object* o);  // NOLINT: implicit from a live object
  ObjectRef(Object& o) : ObjectRef(&o) {}
  Object* get() const;
  Object* operator->() const { return get(); }
  Object& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return get() == o.get(); }
  bool operator==(const Object* o) const { return get() == o; }

 private:
  std::weak_ptr<Object> ref_;
  Object* object_ = nullptr;  // good while ref_ has not expired
};

// A weak handle to a component of an object; none once its object has been destroyed. It names the
// component by its object and its index there, so a template copy re-points it with the object.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* c);  // NOLINT: implicit from a component
  T* get() const;
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  ObjectRef& objectRef() { return obj_; }

 private:
  ObjectRef obj_;
  std::size_t index_ = 0;
};

class Object : public std::enable_shared_from_this<Object> {
 public:
  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Scene& scene() const { return *scene_; }
  Engine& engine() const;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }

  bool activeSelf() const { return active_; }
  bool activeInHierarchy() const;
  void setActive(bool a);

  bool isTemplate() const { return template_; }
  bool isDestroyed() const { return destroyed_; }  // marked; gone at the end of the step
  // Part of a copy made by Scene::copy() (the trace lists these apart from the named scene objects).
  bool isCopy() const { return copy_; }
  uint64_t serial() const { return serial_; }  // creation order in the scene, never reused

  // Hierarchy, children in order.
  Object* parent() const { return parent_; }
  std::size_t childCount() const { return children_.size(); }
  Object* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Object*>& children() const { return children_; }
  std::size_t siblingIndex() const;
  // Re-parent (nullptr: to the top level). keepWorld keeps the world placement.
  void setParent(Object* newParent, bool keepWorld = true);
  Object* findChild(std::string_view name) const;  // direct children only

  // Transform, relative to the parent.
  Vec3 localPosition() const { return localPos_; }
  Quat localRotation() const { return localRot_; }
  Vec3 localScale() const { return localScale_; }
  void setLocalPosition(Vec3 p);
  void setLocalRotation(Quat r);
  void setLocalScale(Vec3 s);
  // World placement (cached, invalidated on any change above or here).
  const Mat4& worldMatrix() const;
  // glm::inverse(worldMatrix()), cached with it: the same numbers, computed once per placement.
  const Mat4& worldInverse() const;
  // Grows whenever the cached world matrix is dropped (a change of this object's placement, an
  // ancestor's or its parent): equal counts around a read of worldMatrix() mean the same matrix.
  uint64_t placementCount() const { return placements_; }
  Vec3 position() const;
  Quat rotation() const;
  Vec3 lossyScale() const;
  void setPosition(Vec3 world);
  void setRotation(Quat world);
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;

  // Drawing between fixed steps: the local matrix a fraction `alpha` (0..1) of the way from the local
  // placement before the last fixed step's first change to the current one. Objects made,
  // re-parented or shown since that step began, and jumps too long to be motion, give the current
  // matrix. Game logic never reads this; only the draw list does.
  Mat4 drawLocalMatrix(float alpha) const;
  bool interpolates() const;  // drawLocalMatrix may differ from the current local matrix

  // Components.
  template <class T, class... Args>
  T& add(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *c;
    attach(std::move(c));
    return ref;
  }
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (T* p = componentAs<T>(c.get())) return p;
    return nullptr;
  }
  template <class T>
  T* getInParent() const {  // this object or the nearest ancestor
    for (const Object* o = this; o; o = o->parent_)
      if (auto* p = o->get<T>()) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  void destroy();  // deferred to the end of the current step, with everything under it

 private:
  friend class Scene;
  Object(Scene& s, std::string name);
  void attach(std::unique_ptr<Component> c);
  void markDirty();
  void setTemplateFlag(bool t);
  void markSubtreeDestroyed();
  void noteMove();   // before a change of the local placement
  void snapDrawn();  // draw at the current placement until the next step

  struct Placement {
    Vec3 position{0.f};
    Quat rotation{1.f, 0.f, 0.f, 0.f};
    Vec3 scale{1.f};
  };

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool active_ = true;
  bool template_ = false;
  bool destroyed_ = false;
  bool copy_ = false;
  Object* parent_ = nullptr;
  std::vector<Object*> children_;
  Vec3 localPos_{0.f};
  Quat localRot_{1.f, 0.f, 0.f, 0.f};
  Vec3 localScale_{1.f};
  mutable Mat4 world_{1.f};
  mutable bool worldDirty_ = true;
  mutable Mat4 worldInverse_{1.f};
  mutable bool inverseValid_ = false;  // never true while worldDirty_
  uint64_t placements_ = 0;
  std::vector<std::unique_ptr<Component>> components_;
  uint64_t serial_ = 0;  // creation order
  Placement before_;         // local placement before the first change in step movedInStep_
  uint64_t movedInStep_ = 0;
  uint64_t snappedInStep_ = 0;
};

// One loaded scene. Owns its objects (live and templates); the engine owns the scene.
class Scene {
 public:
  Scene(Engine& engine, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return *engine_; }
  const std::string& name() const { return name_; }
  // Unique among the scenes of a run, never reused: a scene loaded again is another scene, even
  // where it takes the memory of the one it replaces.
  uint64_t loadSerial() const { return loadSerial_; }

  // A new live object at the top level or under parent (local placement identity).
  Object& create(std::string name, Object* parent = nullptr);
  // A template: kept outside the live tree, never ticked, drawn or collided; copied with copy().
  Object& createTemplate(std::string name);
  // A deep copy of `source` (a template or a live object) at a world position and rotation, at the
  // top level (or under parent, keeping that world placement). References among the copied
  // components that point into the source tree are re-pointed into the copy. The copy's behaviours
  // are created before their first tick.
  Object& copy(const Object& source, Vec3 worldPosition, Quat worldRotation, Object* parent = nullptr);
  Object& copy(const Object& source, Object* parent = nullptr);

  // The first live object with this name, in creation order, active or not.
  Object* find(std::string_view name) const;
  // Top-level live objects in order.
  const std::vector<Object*>& roots() const { return roots_; }
  std::size_t objectCount() const;  // live objects, templates excluded, marked ones included
  // Visit every live object depth-first in child order.
  template <class F>
  void forEach(F&& f) const {
    for (Object* r : roots_) forEachUnder(r, f);
  }

  Camera* mainCamera() const;

  // Engine use: a fixed step begins (objects remember their placement before its first change).
  void beginStep() { ++step_; }
  uint64_t step() const { return step_; }
  // Grows with every component attached to an object of this scene (a collider or body among them).
  uint64_t componentsAttached() const { return attached_; }

  // Engine use: destroy what was marked during this step. Calls destroyed() on the created behaviours
  // of what goes away and stops their routines first; loops while those calls mark more.
  void flushDestroyed();
  // Engine use: the components of some kinds in attach order, templates' included (callers skip
  // those, and objects marked for destruction, themselves). Compacted by flushDestroyed() only, so an
  // index loop over a snapshot of the size stays valid while behaviours make and destroy objects.
  const std::vector<Behaviour*>& behaviours() const { return behaviours_; }
  const std::vector<Body*>& bodies() const { return bodies_; }
  const std::vector<Collider*>& colliders() const { return colliders_; }
  const std::vector<Camera*>& cameras() const { return cameras_; }
  const std::vector<ParticleEmitter*>& emitters() const { return emitters_; }
  const std::vector<Canvas*>& canvases() const { return canvases_; }
  // Behaviours not created yet, in attach order (the engine creates and removes them).
  std::vector<Behaviour*>& uncreated() { return uncreated_; }

 private:
  friend class Object;
  template <class F>
  static void forEachUnder(Object* o, F& f) {
    f(*o);
    for (std::size_t i = 0; i < o->children_.size(); ++i) forEachUnder(o->children_[i], f);
  }
  Object& makeObject(std::string name);
  void detachFromParent(Object& o);

  Engine* engine_;
  std::string name_;
  std::vector<std::shared_ptr<Object>> objects_;  // ownership, creation order
  std::vector<Object*> roots_;
  std::vector<Object*> pendingDestroy_;
  uint64_t nextSerial_ = 1;
  uint64_t step_ = 1;
  uint64_t attached_ = 0;
  uint64_t loadSerial_;
  std::vector<Behaviour*> behaviours_;
  std::vector<Body*> bodies_;
  std::vector<Collider*> colliders_;
  std::vector<Camera*> cameras_;
  std::vector<ParticleEmitter*> emitters_;
  std::vector<Canvas*> canvases_;
  std::vector<Behaviour*> uncreated_;
  void registerComponent(Component& c);
  Object& copyTree(const Object& src, Object* parent, std::vector<std::pair<const Object*, Object*>>& map);
};

template <class T>
Ref<T>::Ref(T* c) {
  if (!c) return;
  Object& o = c->object();
  obj_ = ObjectRef(&o);
  for (std::size_t i = 0; i < o.components().size(); ++i)
    if (o.components()[i].get() == c) index_ = i;
}

template <class T>
T* Ref<T>::get() const {
  Object* o = obj_.get();
  if (!o || index_ >= o->components().size()) return nullptr;
  return componentAs<T>(o->components()[index_].get());
}

}  // namespace fl
