// Widget layout in canvas units mapped to pixels, the cast front to back, and pointer routing.
#include <algorithm>
#include <cmath>

#include "platform/engine.h"
#include "platform/ui_system.h"

namespace fl {

float CanvasScaler::scaleFor(Vec2 screenSize) const {
  // The logarithms below need positive ratios, so an unset size on either side falls back to one
  // pixel per unit.
  if (referenceResolution.x <= 0.f || referenceResolution.y <= 0.f || screenSize.x <= 0.f || screenSize.y <= 0.f)
    return 1.f;
  // Blending in log space makes opposite ratios cancel: twice the reference width and half its
  // height at match 0.5 give logs 1 and -1, so the scale is 1, where a plain average would give
  // 1.25.
  const float lw = std::log2(screenSize.x / referenceResolution.x);
  const float lh = std::log2(screenSize.y / referenceResolution.y);
  const float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  return std::exp2(lw + (lh - lw) * m);
}

void Slider::setValueWithoutNotify(float v) {
  // The ends may be given in reverse, and std::clamp needs the lower one first.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  value_ = std::clamp(v, lo, hi);
}

void Slider::setValue(float v) {
  const float before = value_;
  setValueWithoutNotify(v);
  // Compares after clamping, so pushing a slider further past its end does not notify again.
  if (value_ != before && onValueChanged) {
    auto cb = onValueChanged;  // the handler may replace itself
    cb(value_);
  }
}

namespace {
// A canvas nested under another is not a root: it is laid out as part of the outer one, with that
// canvas's scale.
bool isRootCanvas(const Object& o) {
  if (!o.get<Canvas>()) return false;
  for (const Object* p = o.parent(); p; p = p->parent())
    if (p->get<Canvas>()) return false;
  return true;
}

bool isTarget(const Object& o) {
  if (const Image* im = o.get<Image>(); im && im->raycastTarget) return true;
  return o.get<Button>() || o.get<Slider>() || o.get<ScrollView>();
}

// The nearest object at or above `o` (below the canvas) that handles the pointer.
Object* handlerOf(Object* o) {
  // Climbing lets a press on a picture inside a button reach the button. The climb ends at the
  // nearest canvas, nested ones included.
  for (; o && !o->get<Canvas>(); o = o->parent())
    if (o->get<Button>() || o->get<Slider>() || o->get<ScrollView>()) return o;
  return nullptr;
}
}  // namespace

void UiSystem::layout(Scene& scene, Vec2 screenSize) {
  screen_ = screenSize;
  order_.clear();
  std::vector<Canvas*> roots;
  for (Canvas* c : scene.canvases()) {
    const Object& o = c->object();
    if (!o.isTemplate() && !o.isDestroyed() && o.activeInHierarchy() && isRootCanvas(o)) roots.push_back(c);
  }
  // The stable sort keeps canvases of equal sortOrder in the order the scene lists them.
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  for (Canvas* c : roots) {
    Object& o = c->object();
    const CanvasScaler* sc = o.get<CanvasScaler>();
    const float k = sc ? sc->scaleFor(screenSize) : 1.f;
    if (UiRect* r = o.get<UiRect>()) {
      r->screenRect = Rect{Vec2(0.f), screenSize};
      order_.push_back(&o);
    }
    // Children work in canvas units, so the screen is divided by the scale: 2160 pixels at k = 2
    // are 1080 units.
    layoutChildren(o, Frame{Vec2(0.f), Vec2(k)}, screenSize / k);
  }
}

void UiSystem::layoutChildren(Object& parent, const Frame& frame, Vec2 parentSize) {
  // A grid drives the rectangles of its active children: top-left anchors, cell size, rows from the top.
  if (const GridLayout* g = parent.get<GridLayout>()) {
    int cols = g->columns;
    if (cols <= 0) {
      // n cells have only n - 1 gaps, so one extra spacing makes the division exact: width 320,
      // cell 100 and spacing 10 give 330 / 110 = 3 columns. The small addition below keeps
      // rounding from losing a column that just fits.
      const float avail = parentSize.x - g->paddingLeft - g->paddingRight + g->spacing.x;
      const float step = g->cellSize.x + g->spacing.x;
      cols = step > 0.f ? std::max(1, static_cast<int>(std::floor(avail / step + 1e-4f))) : 1;
    }
    int i = 0;
    for (Object* c : parent.children()) {
      UiRect* r = c->get<UiRect>();
      // Skipped children use up no cell, so the remaining ones close the gap.
      if (!r || !c->activeSelf()) continue;
      const int col = i % cols, row = i / cols;
      ++i;
      r->anchorMin = r->anchorMax = Vec2(0.f, 1.f);
      r->sizeDelta = g->cellSize;
      const float x = g->paddingLeft + col * (g->cellSize.x + g->spacing.x);
      const float y = g->paddingTop + row * (g->cellSize.y + g->spacing.y);
      // Places the pivot, not the corner, and negates y because rows run down while y points up.
      // The first 100-unit cell with a centred pivot and no padding gets (50, -50).
      r->anchoredPosition = {x + r->pivot.x * g->cellSize.x, -(y + (1.f - r->pivot.y) * g->cellSize.y)};
    }
  }
  const ScrollView* sv = parent.get<ScrollView>();
  bool first = true;
  for (Object* c : parent.children()) {
    if (!c->activeSelf() || c->isDestroyed()) {
      // The scrolled content is strictly the first child; when that one is inactive, its next
      // sibling does not take over the role.
      first = false;
      continue;
    }
    UiRect* r = c->get<UiRect>();
    if (!r) {  // no rectangle of its own: its children see the parent's rectangle
      layoutChildren(*c, frame, parentSize);
      first = false;
      continue;
    }
    const Vec2 aMin = r->anchorMin * parentSize, aMax = r->anchorMax * parentSize;
    // With equal anchors sizeDelta is the size itself. With anchors 0 and 1 on a 400-unit parent,
    // a sizeDelta of -20 gives 380.
    const Vec2 size = aMax - aMin + r->sizeDelta;
    Vec2 pivotPos = aMin + (aMax - aMin) * r->pivot + r->anchoredPosition;
    if (sv && first && sv->vertical) pivotPos.y += sv->position;  // the content moves up as it scrolls
    first = false;
    const Vec2 mn = pivotPos - r->pivot * size;
    Frame f;
    // Scales the corner about the pivot, which stays put: a width of 100 with pivot 0.5 and scale
    // 2 starts 100 units left of the pivot instead of 50.
    f.origin = frame.origin + (pivotPos + (mn - pivotPos) * r->scale) * frame.scale;
    f.scale = frame.scale * r->scale;
    const Vec2 far = f.origin + size * f.scale;
    // A negative scale puts the far corner before the origin; sorting the two keeps Rect::contains
    // working.
    r->screenRect = Rect{glm::min(f.origin, far), glm::max(f.origin, far)};
    order_.push_back(c);
    // The size is passed unscaled because f.scale already carries this widget's scale down to its
    // children.
    layoutChildren(*c, f, size);
  }
}

std::vector<Object*> UiSystem::hitsAt(Vec2 p) const {
  std::vector<Object*> out;
  // Layout appends parents before children and back before front, so the reverse walk yields the
  // frontmost widget first.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Object* o = *it;
    const UiRect* r = o->get<UiRect>();
    if (r && isTarget(*o) && r->screenRect.contains(p)) out.push_back(o);
  }
  return out;
}

std::vector<Object*> UiSystem::cast(Vec2 screenPoint) {
  // Lay out afresh: widgets may have moved or appeared since the last frame's layout.
  if (engine_.hasSceneLoaded()) layout(engine_.scene(), engine_.screenSize());
  return hitsAt(screenPoint);
}

// Works from anchors up to the root canvas instead of reading screenRect, so the answer is right
// even before a layout has run.
Vec2 UiSystem::sizeOf(const Object& o) const {
  const Vec2 screen = engine_.screenSize();
  if (isRootCanvas(o)) {
    const CanvasScaler* sc = o.get<CanvasScaler>();
    return screen / (sc ? sc->scaleFor(screen) : 1.f);
  }
  const Vec2 ps = o.parent() ? sizeOf(*o.parent()) : screen;
  const UiRect* r = o.get<UiRect>();
  return r ? r->size(ps) : ps;
}

Vec2 UiSystem::parentSize(const Object& widget) const {
  return widget.parent() ? sizeOf(*widget.parent()) : engine_.screenSize();
}

float UiSystem::canvasScaleOf(const Object& o) const {
  for (const Object* p = &o; p; p = p->parent())
    if (isRootCanvas(*p)) {
      const CanvasScaler* sc = p->get<CanvasScaler>();
      return sc ? sc->scaleFor(engine_.screenSize()) : 1.f;
    }
  return 1.f;
}

void UiSystem::setSliderFrom(Slider& s, Vec2 p) {
  const UiRect* ur = s.object().get<UiRect>();
  const Rect r = ur ? ur->screenRect : Rect{};
  const float w = r.size().x;
  // A bar from x = 100 to 300 with the pointer at 150 gives 0.25. Positions beyond the ends stick
  // to them, and a bar without width reads as its minimum.
  const float f = w > 0.f ? std::clamp((p.x - r.min.x) / w, 0.f, 1.f) : 0.f;
  s.setValue(s.minValue + f * (s.maxValue - s.minValue));
}

// Press, movement and release are handled in that order within one call, so a press and release
// arriving in the same frame still make a click.
void UiSystem::handlePointer(Scene& scene, const PointerState& ptr, Vec2 screenSize) {
  overWidget_ = false;
  const bool pressing = pressedButton_ || slider_ || scroll_;
  // An idle pointer, or one held without having caught a widget, costs no extra layout.
  if (!ptr.wentDown && !ptr.wentUp && !(pressing && ptr.held)) return;
  layout(scene, screenSize);
  const Vec2 p = ptr.position;

  if (ptr.wentDown) {
    pressedButton_ = slider_ = scroll_ = nullptr;
    dragging_ = false;
    pressPos_ = lastPos_ = p;
    const std::vector<Object*> hits = hitsAt(p);
    overWidget_ = !hits.empty();
    // Only the frontmost target counts: a raycast image with no handler above it blocks the
    // widgets behind.
    if (Object* h = hits.empty() ? nullptr : handlerOf(hits.front())) {
      if (Slider* s = h->get<Slider>()) {
        slider_ = h;
        setSliderFrom(*s, p);
      } else if (const Button* b = h->get<Button>()) {
        if (b->interactable) pressedButton_ = h;
        // A button inside a scroll view arms both, since only later movement tells a click from a
        // drag.
        for (Object* a = h->parent(); a && !scroll_; a = a->parent())
          if (a->get<ScrollView>()) scroll_ = a;
      } else if (h->get<ScrollView>()) {
        scroll_ = h;
      }
    }
  }

  if (ptr.held || ptr.wentUp) {
    // On the press frame the slider has already been set above, so it follows the pointer from the
    // next held frame on.
    if (Object* so = slider_.get(); so && ptr.held && !ptr.wentDown) {
      setSliderFrom(*so->get<Slider>(), p);
    } else if (Object* sc = scroll_.get()) {
      if (!dragging_ && glm::length(p - pressPos_) > kDragThreshold) {
        dragging_ = true;
        pressedButton_ = nullptr;  // a drag is no click
      }
      if (dragging_) {
        ScrollView* sv = sc->get<ScrollView>();
        const float k = canvasScaleOf(*sc);
        float maxScroll = 0.f;
        const UiRect* view = sc->get<UiRect>();
        const Object* content = sc->childCount() ? sc->child(0) : nullptr;
        const UiRect* cr = content ? content->get<UiRect>() : nullptr;
        // Rectangles are in pixels but position is in canvas units: content of 1500 pixels in a
        // view of 900 at k = 2 can scroll by 300. Content shorter than the view gives 0.
        if (view && cr) maxScroll = std::max(0.f, (cr->screenRect.size().y - view->screenRect.size().y) / k);
        // Moving the pointer up raises position, which layoutChildren adds to the content's y, so
        // the content follows the pointer.
        if (sv->vertical) sv->position = std::clamp(sv->position + (p.y - lastPos_.y) / k, 0.f, maxScroll);
      }
    }
    // Kept current below the threshold too, so a drag begins with this frame's movement only and
    // the content does not jump.
    lastPos_ = p;
  }

  if (ptr.wentUp) {
    Object* pressed = pressedButton_.get();
    // The press is cleared before the click handler runs, so nothing is left pending whatever the
    // handler does.
    pressedButton_ = slider_ = scroll_ = nullptr;
    dragging_ = false;
    if (pressed) {
      // The release must resolve to the same button as the press; sliding off it before letting go
      // cancels the click.
      const std::vector<Object*> hits = hitsAt(p);
      Object* h = hits.empty() ? nullptr : handlerOf(hits.front());
      Button* b = pressed->get<Button>();
      if (h == pressed && b && b->interactable && b->onClick) {
        auto cb = b->onClick;  // the handler may destroy the button or replace its handler
        cb();
      }
    }
  }
}

void UiSystem::reset() {
  order_.clear();
  pressedButton_ = slider_ = scroll_ = nullptr;
  dragging_ = false;
  overWidget_ = false;
}

}  // namespace fl
