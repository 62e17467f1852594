// Building the frame's draw list: the scene through the main camera, culled and sorted, then the
// image passes and the widgets in their order.
#include "platform/draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/behaviour.h"
#include "platform/engine.h"

namespace fl {

namespace {

// A picture of the list: the passes name pictures by number and the backend maps them to targets.
class ListPicture : public Picture {
 public:
  ListPicture(DrawList& l, int id, Vec2 size) : list(&l), id(id), w(int(size.x)), h(int(size.y)) {}
  int width() const override { return w; }
  int height() const override { return h; }
  DrawList* list;
  // 0 is the picture the first pass reads, 1 and 2 are the intermediates that take turns, -1 is
  // the final destination.
  int id;
  int w, h;
  // Set by recordPass; if it is still false after a behaviour's hook, runImagePasses adds a plain
  // copy so that the chain is not broken.
  bool written = false;
};

// GLM indexes by column first, so a row has to be gathered from the four columns.
Vec4 row(const Mat4& m, int k) { return Vec4(m[0][k], m[1][k], m[2][k], m[3][k]); }

// Non-negative floats order like their bit patterns.
uint32_t orderOf(float depth) {
  // A depth that is negative or not finite counts as 0, because the bit trick holds only for
  // ordinary non-negative values: 1.0 gives 0x3F800000, below 0x40000000 for 2.0.
  float d = std::isfinite(depth) ? std::max(depth, 0.f) : 0.f;
  uint32_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

Mat4 drawnWorld(const Object& o, float alpha) {
  const Mat4 local = o.drawLocalMatrix(alpha);
  return o.parent() ? drawnWorld(*o.parent(), alpha) * local : local;
}

// An object moves between steps if it or any ancestor interpolates, so the whole parent chain is
// checked.
bool drawnDiffers(const Object& o) {
  for (const Object* p = &o; p; p = p->parent())
    if (p->interpolates()) return true;
  return false;
}

// A widget's own placement on screen: scale and rotation about its pivot.
glm::mat3 widgetTransform(const UiRect& r) {
  // The pivot is a fraction of the rectangle, so (0.5, 0.5) turns the widget about its centre.
  Vec2 p = r.screenRect.min + r.pivot * r.screenRect.size();
  Vec3 ax = r.rotation * Vec3(1, 0, 0), ay = r.rotation * Vec3(0, 1, 0);
  glm::mat3 rs(Vec3(Vec2(ax) * r.scale.x, 0.f), Vec3(Vec2(ay) * r.scale.y, 0.f), Vec3(0, 0, 1));
  glm::mat3 to(1.f), from(1.f);
  to[2] = Vec3(p, 1.f);
  from[2] = Vec3(-p, 1.f);
  // Applied right to left: the pivot goes to the origin, the widget is scaled and rotated there,
  // then moved back.
  return to * rs * from;
}
Vec2 apply(const glm::mat3& m, Vec2 p) { return Vec2(m * Vec3(p, 1.f)); }

constexpr uint32_t kNoClip = 0xFFFFFFFFu;

// The fades move the fog by 0.04 a step at most; a bigger change in one step is a cut (a new scene's
// setting, a reset), drawn where it lands.
constexpr float kPassJump = 0.25f;

}  // namespace

// history_ stays, because drawPassBetweenSteps compares this frame's pass values with those of
// earlier frames.
void DrawList::clear() {
  view = DrawView{};
  items.clear();
  meshes.clear();
  sprites.clear();
  passes.clear();
  quads.clear();
  texts.clear();
  clips.clear();
  culled = 0;
  sequence_ = 0;
}

void DrawList::push(Kind kind, Layer layer, uint32_t index, uint64_t order) {
  // Layer sits in the top four bits, the 32-bit order in bits 24 to 55 and the push counter in the
  // low 24. Items of one layer and equal order therefore keep the order they were pushed in, for
  // up to 16777216 pushes a frame.
  const uint64_t key = (uint64_t(layer) << 60) | ((order & 0xFFFFFFFFull) << 24) | (sequence_++ & 0xFFFFFFu);
  items.push_back({kind, layer, index, key});
}

void DrawList::build(Scene& scene, Vec2 size, float alpha, bool shown) {
  clear();
  screenSize = size;
  time = float(scene.engine().time().now);
  frameSeconds_ = scene.engine().time().delta;
  Camera* cam = scene.mainCamera();
  // Without a camera, or when not shown, no object is collected and no animator advances; the
  // image pass hooks below still run if there is a camera.
  if (cam && shown) {
    const Object& co = cam->object();
    Vec3 pos = co.position();
    Quat rot = co.rotation();
    if (drawnDiffers(co)) {
      // The camera glides between steps too (its shake is a routine of small jumps).
      const Mat4 m = drawnWorld(co, alpha);
      pos = Vec3(m[3]);
      glm::mat3 a(m);
      // quat_cast needs a pure rotation, so scale is divided out of the axes, and a mirrored
      // matrix has one axis flipped to make its determinant positive.
      for (int i = 0; i < 3; ++i) a[i] = glm::normalize(a[i]);
      if (glm::determinant(a) < 0.f) a[0] = -a[0];
      rot = glm::normalize(glm::quat_cast(a));
    }
    view.hasCamera = true;
    view.viewProjection = cam->viewProjection(size, pos, rot);
    view.position = pos;
    view.forward = glm::normalize(rot * Vec3(0, 0, 1));
    view.right = glm::normalize(rot * Vec3(1, 0, 0));
    view.up = glm::normalize(rot * Vec3(0, 1, 0));
    view.background = cam->background;
    view.farPlane = cam->farPlane;
    // Pixels covered by one unit at depth 1. With a height of 1080 and a field of view of 90
    // degrees that is 540.
    view.pixelsPerUnit = 0.5f * size.y / std::tan(glm::radians(cam->fieldOfView) * 0.5f);

    const Mat4& vp = view.viewProjection;
    const Vec4 r0 = row(vp, 0), r1 = row(vp, 1), r2 = row(vp, 2), r3 = row(vp, 3);
    // Sums of clip-space rows: a point lies inside when its dot product with every plane is at
    // least zero. The normals are not unit length, which addMesh allows for.
    const Vec4 planes[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (const Object* o : scene.roots()) collect(*o, Mat4(1.f), true, alpha, planes);
    for (const ParticleEmitter* e : scene.emitters()) {
      const Object& o = e->object();
      // Emitters come from a flat list, not from the walk through collect, so the object's state
      // has to be checked here.
      if (!o.isTemplate() && !o.isDestroyed() && o.activeInHierarchy()) addParticles(*e);
    }
    // One item stands for the whole sprite array, glows and particles together.
    if (!sprites.empty()) push(Kind::Sprites, Layer::Sprites, 0, 0);
  }
  runImagePasses(scene, alpha, shown);
  if (shown) widgets(scene);
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.key < b.key; });
}

void DrawList::collect(const Object& o, const Mat4& parentDrawn, bool parentExact, float alpha, const Vec4 planes[6]) {
  if (!o.activeSelf() || o.isDestroyed()) return;
  // While nothing on the path from the root interpolates or is posed, the object's own world
  // matrix is used; after that, matrices are composed from the parent's drawn one.
  bool exact = parentExact && !o.interpolates();
  Mat4 drawn = exact ? o.worldMatrix() : parentDrawn * o.drawLocalMatrix(alpha);
  if (auto* anim = o.get<Animator>()) {
    // Animation time moves on here, so each build advances the animators it reaches by one frame.
    anim->advance(frameSeconds_);
    if (anim->posed()) {
      drawn = drawn * anim->poseMatrix();
      // The pose is part of the drawn matrix but not of worldMatrix, so children must be composed
      // from it to follow along.
      exact = false;
    }
  }
  for (const auto& c : o.components())
    if (const auto* r = dynamic_cast<const MeshRenderer*>(c.get()); r && r->visible) addMesh(*r, o, drawn, planes);
  for (const Object* ch : o.children()) collect(*ch, drawn, exact, alpha, planes);
}

const MeshRef& DrawList::standIn(const MeshRef& mesh, float radius, float depth) const {
  // Only with the whole bounding sphere in front of the camera: nearer, its size on the screen is
  // no measure.
  if (mesh->lods.empty() || depth <= radius || view.pixelsPerUnit <= 0.f) return mesh;
  // Approximate radius in pixels: radius 2 at depth 20 with 540 pixels per unit gives 54. Of the
  // levels whose limit is not below that, the one with the smallest limit wins, so limits of 60
  // and 100 pick 60.
  const float onScreen = radius * view.pixelsPerUnit / depth;
  const Mesh::Lod* best = nullptr;
  for (const Mesh::Lod& l : mesh->lods)
    if (l.mesh && onScreen <= l.maxScreenRadius && (!best || l.maxScreenRadius < best->maxScreenRadius)) best = &l;
  return best ? best->mesh : mesh;
}

void DrawList::addMesh(const MeshRenderer& r, const Object& o, const Mat4& model, const Vec4 planes[6]) {
  if (!r.mesh || r.mesh->positions.empty()) return;
  const Vec3 center = Vec3(model * Vec4(r.mesh->boundsCenter, 1.f));
  // The longest axis scales the radius, so the sphere still encloses a mesh stretched unevenly.
  const float s = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])), glm::length(Vec3(model[2]))});
  const float radius = r.mesh->boundsRadius * s;
  // Culled only when the whole sphere is behind one plane. The radius is multiplied by the
  // normal's length because the planes are not normalised.
  for (int k = 0; k < 6; ++k)
    if (glm::dot(Vec3(planes[k]), center) + planes[k].w < -radius * glm::length(Vec3(planes[k]))) {
      ++culled;
      return;
    }
  const float depth = glm::dot(center - view.position, view.forward);
  const auto index = uint32_t(meshes.size());
  meshes.push_back({standIn(r.mesh, radius, depth), &r.material, model, depth, radius, &o});
  const bool seeThrough = r.material.blended() || r.material.color.w < 0.999f;
  if (seeThrough) {
    // Inverting the bits reverses the order: depth 2 gives 0xBFFFFFFF, which sorts before
    // 0xC07FFFFF for depth 1.
    push(Kind::Mesh, Layer::Transparent, index, ~orderOf(depth));  // back to front
    return;
  }
  push(Kind::Mesh, Layer::Opaque, index, orderOf(depth));  // front to back: hidden pixels are skipped early
  if (r.material.glow > 0.f) {
    // A soft disc behind the object in its own colour, drawn out along a long thin shape (a light
    // pillar) so that it shines round the whole of it, not as a ball at its middle.
    const Color& col = r.material.color;
    const Vec3 he = r.mesh->boundsHalfSize;
    float across = 0.f, up = 0.f;
    // Projects the bounding box's three half axes onto the camera's right and up, giving its half
    // extents as seen on screen.
    for (int i = 0; i < 3; ++i) {
      const Vec3 axis = Vec3(model[i]) * he[i];
      across += std::abs(glm::dot(axis, view.right));
      up += std::abs(glm::dot(axis, view.up));
    }
    const float longest = std::max({across, up, 1e-6f});
    // The longer side becomes 1 and the other at least 0.35: extents of 0.5 and 5 give (0.35, 1).
    const Vec2 shape(std::max(across / longest, 0.35f), std::max(up / longest, 0.35f));
    sprites.push_back({center + view.forward * radius * 0.7f, radius * r.material.glow * shape,
                       Color(col.x, col.y, col.z, 0.8f * col.w)});
  }
}

void DrawList::addParticles(const ParticleEmitter& e) {
  for (const auto& pt : e.particles) {
    // A lifetime of zero counts as fully aged, so the particle fades to nothing and is skipped
    // below.
    const float t = e.lifetime > 0.f ? glm::clamp(pt.age / e.lifetime, 0.f, 1.f) : 1.f;
    Color c = pt.color;
    // Fades a little faster than linearly: at half its life a particle keeps 0.5 * 0.85 = 0.425 of
    // its alpha.
    c.w *= (1.f - t) * (1.f - t * 0.3f);
    if (c.w <= 0.003f) continue;
    sprites.push_back({pt.position, Vec2(e.size * (1.f - 0.6f * t) * 0.5f), c});
  }
}

void DrawList::runImagePasses(Scene& scene, float alpha, bool shown) {
  Camera* cam = scene.mainCamera();
  if (!cam) return;
  Object& o = cam->object();
  // Gathered before any hook runs, so that the last behaviour is known and can be given the final
  // destination.
  std::vector<Behaviour*> behaviours;
  for (const auto& c : o.components())
    if (auto* b = dynamic_cast<Behaviour*>(c.get()); b && b->isCreated() && b->enabled) behaviours.push_back(b);
  int source = 0;
  for (std::size_t i = 0; i < behaviours.size(); ++i) {
    if (o.isDestroyed() || !o.activeInHierarchy()) break;
    // Three behaviours run 0 to 1, 1 to 2, 2 to -1. Alternating the intermediates means that a
    // pass never reads the picture it writes.
    const int destination = i + 1 == behaviours.size() ? -1 : 1 + int(i % 2);
    ListPicture src(*this, source, screenSize), dst(*this, destination, screenSize);
    const std::size_t recorded = passes.size();
    behaviours[i]->pictureRendered(src, dst);
    if (!dst.written) recordPass(src, dst, nullptr);  // a behaviour that drew nothing passes it on
    // Only the last pass a behaviour recorded is smoothed, and a plain copy has no material values
    // to smooth.
    if (shown && passes.size() > recorded && !passes.back().plainCopy)
      drawPassBetweenSteps(scene, *behaviours[i], i, passes.back().material, alpha);
    source = destination;
  }
  if (history_.size() > behaviours.size()) history_.resize(behaviours.size());
}

void DrawList::drawPassBetweenSteps(const Scene& scene, const Behaviour& owner, std::size_t slot, Material& material,
                                    float alpha) {
  if (history_.size() <= slot) history_.resize(slot + 1);
  PassHistory& h = history_[slot];
  std::map<std::string, Vec4> now;
  // Floats and vectors share one map; the leading letter keeps equal names apart and tells the
  // loop at the end where to write each value back.
  for (const auto& [name, v] : material.floats) now["f" + name] = Vec4(v, 0.f, 0.f, 0.f);
  for (const auto& [name, v] : material.vectors) now["v" + name] = v;
  const uint64_t step = scene.step(), serial = owner.object().serial();
  // The history is valid only for the same scene, behaviour and object with steps not running
  // backwards; otherwise it starts afresh.
  if (h.scene != &scene || h.behaviour != &owner || h.owner != serial || step < h.seenStep) {
    h = PassHistory{&scene, serial, &owner, 0, step, {}, std::move(now)};  // first seen: drawn as it is
    return;
  }
  if (now != h.last) {
    if (h.changedInStep != step) {  // the first change since this step began: keep what it was
      // Seen once a frame: after several steps in one frame, the last one's share of an even change.
      const float last = h.seenStep < step ? 1.f / float(step - h.seenStep) : 1.f;
      h.before.clear();
      for (const auto& [key, v] : now) {
        auto was = h.last.find(key);
        if (was != h.last.end()) h.before[key] = glm::mix(was->second, v, 1.f - last);
      }
      h.changedInStep = step;
    }
    h.last = now;
  }
  h.seenStep = step;
  // Values that did not change in this step are already at rest and are drawn as recorded.
  if (h.changedInStep != step) return;
  // One component jumping by more than kPassJump makes the whole pass a cut, so its values never
  // land half mixed.
  for (const auto& [key, v] : now) {
    auto was = h.before.find(key);
    if (was != h.before.end() && glm::any(glm::greaterThan(glm::abs(v - was->second), Vec4(kPassJump)))) return;
  }
  const float a = std::clamp(alpha, 0.f, 1.f);
  for (const auto& [key, v] : now) {
    auto was = h.before.find(key);
    if (was == h.before.end()) continue;
    // Halfway between steps, 0.06 and 0.09 are drawn as 0.075. This changes the pass's own copy of
    // the material, not the behaviour's.
    const Vec4 drawn = glm::mix(was->second, v, a);
    if (key[0] == 'f')
      material.floats[key.substr(1)] = drawn.x;
    else
      material.vectors[key.substr(1)] = drawn;
  }
}

bool DrawList::recordPass(Picture& source, Picture& destination, const Material* material) {
  auto* src = dynamic_cast<ListPicture*>(&source);
  auto* dst = dynamic_cast<ListPicture*>(&destination);
  // Refuses pictures that belong to another list, and a pass that would read and write the same
  // picture.
  if (!src || !dst || src->list != this || dst->list != this || src->id == dst->id) return false;
  dst->written = true;
  ImagePassDraw p;
  p.source = src->id;
  p.destination = dst->id;
  p.plainCopy = material == nullptr;
  if (material) p.material = *material;
  push(Kind::ImagePass, Layer::ImagePasses, uint32_t(passes.size()), 0);
  passes.push_back(std::move(p));
  return true;
}

// Lets a hook that holds only the two pictures record a pass: the destination leads back to its
// list.
bool recordImagePass(Picture& source, Picture& destination, const Material* material) {
  auto* dst = dynamic_cast<ListPicture*>(&destination);
  return dst && dst->list->recordPass(source, destination, material);
}

// ---- widgets ---------------------------------------------------------------------------------------

void DrawList::widgets(Scene& scene) {
  std::vector<const Object*> canvases;
  // Active canvases only; a canvas nested in another is drawn as part of its parent's tree.
  std::vector<const Object*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    const Object* o = stack.back();
    stack.pop_back();
    if (!o->activeSelf()) continue;
    if (o->get<Canvas>()) {
      canvases.push_back(o);
      continue;
    }
    // Pushed in reverse so that the stack pops children in scene order, which the stable sort
    // keeps for canvases of equal sortOrder.
    for (auto it = o->children().rbegin(); it != o->children().rend(); ++it) stack.push_back(*it);
  }
  std::stable_sort(canvases.begin(), canvases.end(), [](const Object* a, const Object* b) {
    return a->get<Canvas>()->sortOrder < b->get<Canvas>()->sortOrder;
  });
  for (const Object* c : canvases) {
    const CanvasScaler* sc = c->get<CanvasScaler>();
    widgetTree(*c, glm::mat3(1.f), sc ? sc->scaleFor(screenSize) : 1.f, -1);
  }
}

// Pushes a widget's image, then its text, then its children. They share one order value, so push
// order is drawing order and children cover their parent.
void DrawList::widgetTree(const Object& o, const glm::mat3& parent, float scale, int clip) {
  if (!o.activeSelf()) return;
  const UiRect* r = o.get<UiRect>();
  const glm::mat3 m = r ? parent * widgetTransform(*r) : parent;
  if (r) {
    const Rect& rc = r->screenRect;
    if (const Image* img = o.get<Image>(); img && img->color.w > 0.f) {
      Rect box = rc;
      if (img->texture && img->preserveAspect && img->texture->height() > 0) {
        const float aspect = float(img->texture->width()) / float(img->texture->height());
        const Vec2 s = rc.size(), c = rc.center();
        // Fits the texture inside the rectangle: a 200x100 texture takes 200x100 of a 300x100 box,
        // but 100x50 of a 100x100 one.
        const Vec2 fit = s.x / std::max(s.y, 1e-6f) > aspect ? Vec2(s.y * aspect, s.y) : Vec2(s.x, s.x / aspect);
        box.min = c - fit * 0.5f;
        box.max = c + fit * 0.5f;
      } else if (!img->texture && !img->sprite.empty() && img->preserveAspect) {
        // A sprite known only by name has no size here, so it gets the largest centred square.
        const Vec2 sz = rc.size(), c = rc.center();
        const float side = std::min(sz.x, sz.y);
        box.min = c - side * 0.5f;
        box.max = c + side * 0.5f;
      }
      WidgetQuad q{{apply(m, box.min), apply(m, {box.max.x, box.min.y}), apply(m, box.max), apply(m, {box.min.x, box.max.y})},
                   img->color,
                   img->texture,
                   img->texture ? std::string() : img->sprite};
      push(Kind::Quad, Layer::Widgets, uint32_t(quads.size()), 0);
      quads.push_back(std::move(q));
    }
    if (const Text* t = o.get<Text>(); t && !t->text.empty() && t->color.w > 0.f) {
      const float px = float(t->fontSize) * scale;
      if (px > 0.5f) {
        push(Kind::Text, Layer::Widgets, uint32_t(texts.size()), 0);
        // The rectangle goes in untransformed with its matrix beside it, whereas a quad's corners
        // are already transformed.
        texts.push_back({t->text, rc, m, px, t->color, t->align, t->bold});
      }
    }
  }
  int inner = clip;
  if (r && o.get<ScrollView>()) {
    Rect c = r->screenRect;
    if (clip >= 0) {
      c.min = glm::max(c.min, clips[std::size_t(clip)].min);
      // Where the two rectangles do not overlap, max is held at min, giving an empty clip rather
      // than a negative size.
      c.max = glm::max(glm::min(c.max, clips[std::size_t(clip)].max), c.min);
    }
    inner = int(clips.size());
    clips.push_back(c);
    push(Kind::Clip, Layer::Widgets, uint32_t(inner), 0);
  }
  for (const Object* ch : o.children()) widgetTree(*ch, m, scale, inner);
  // Puts the outer clip back, so that siblings drawn after this scroll view are not cut by its
  // rectangle.
  if (inner != clip) push(Kind::Clip, Layer::Widgets, clip >= 0 ? uint32_t(clip) : kNoClip, 0);
}

}  // namespace fl
