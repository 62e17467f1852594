// html5.h touch and mouse callbacks on "#canvas" feeding the primary pointer.
#include "backend/web/web_input.h"

#include <emscripten/html5.h>

// clang-format off
EM_JS(double, fl_canvas_left, (), { return Module.canvas.getBoundingClientRect().left; });
EM_JS(double, fl_canvas_top, (), { return Module.canvas.getBoundingClientRect().top; });
// clang-format on

namespace fistlane::web {

namespace {

PointerRouter* router = nullptr;

EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void*) {
  if (!router) return EM_FALSE;
  const int kind = type == EMSCRIPTEN_EVENT_TOUCHSTART ? 0
                   : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? 1
                   : type == EMSCRIPTEN_EVENT_TOUCHEND  ? 2
                                                        : 3;
  for (int i = 0; i < e->numTouches; ++i) {
    const EmscriptenTouchPoint& t = e->touches[i];
    if (!t.isChanged) continue;
    router->touch(kind, static_cast<int>(t.identifier), static_cast<double>(t.clientX),
                  static_cast<double>(t.clientY));
  }
  return EM_TRUE;  // preventDefault: no scroll, no double-tap zoom, no mouse events made from touches
}

EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void*) {
  if (!router || e->button != 0) return EM_FALSE;
  const int kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? 0 : type == EMSCRIPTEN_EVENT_MOUSEMOVE ? 1 : 2;
  router->mouse(kind, static_cast<double>(e->clientX), static_cast<double>(e->clientY));
  // Only the press is claimed: moves and releases come from the whole document (see attach).
  return kind == 0 ? EM_TRUE : EM_FALSE;
}

}  // namespace

void PointerRouter::attach(std::function<void(const fl::PointerEvent&)> sink, std::function<void()> gesture) {
  sink_ = std::move(sink);
  gesture_ = std::move(gesture);
  router = this;
  const char* canvas = "#canvas";
  emscripten_set_touchstart_callback(canvas, nullptr, EM_TRUE, onTouch);
  emscripten_set_touchmove_callback(canvas, nullptr, EM_TRUE, onTouch);
  emscripten_set_touchend_callback(canvas, nullptr, EM_TRUE, onTouch);
  emscripten_set_touchcancel_callback(canvas, nullptr, EM_TRUE, onTouch);
  emscripten_set_mousedown_callback(canvas, nullptr, EM_TRUE, onMouse);
  // Moves and the release are taken from the whole document, so that a drag that leaves the canvas
  // still ends. The trap: their targetX/Y are then relative to the document, not the canvas, so
  // every position is taken from clientX/Y and the canvas' own place on the page.
  emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onMouse);
  emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_DOCUMENT, nullptr, EM_TRUE, onMouse);
}

fl::Vec2 PointerRouter::canvasOrigin() {
  return fl::Vec2(static_cast<float>(fl_canvas_left()), static_cast<float>(fl_canvas_top()));
}

namespace {
fl::Vec2 gameScreen{0.f};
}  // namespace

void PointerRouter::setScreen(fl::Vec2 screen) { gameScreen = screen; }

fl::Vec2 PointerRouter::toPixels(double clientX, double clientY) {
  const double cssX = clientX - fl_canvas_left(), cssY = clientY - fl_canvas_top();
  double cssW = 0, cssH = 0;
  int w = 0, h = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  if (gameScreen.x > 0.f && gameScreen.y > 0.f) {
    w = static_cast<int>(gameScreen.x);
    h = static_cast<int>(gameScreen.y);
  } else {
    emscripten_get_canvas_element_size("#canvas", &w, &h);
  }
  const double sx = cssW > 0 ? w / cssW : 1.0, sy = cssH > 0 ? h / cssH : 1.0;
  return fl::Vec2(static_cast<float>(cssX * sx), static_cast<float>(h - cssY * sy));
}

void PointerRouter::emit(fl::PointerEvent::Kind k, double x, double y) {
  if (sink_) sink_({k, toPixels(x, y)});
}

void PointerRouter::touch(int type, int id, double x, double y) {
  using K = fl::PointerEvent::Kind;
  if (type == 0) {
    if (gesture_) gesture_();
    if (fingerDown_ || mouseDown_) return;
    fingerDown_ = true;
    finger_ = id;
    emit(K::Down, x, y);
    return;
  }
  if (!fingerDown_ || id != finger_) return;
  if (type == 1) {
    emit(K::Move, x, y);
    return;
  }
  if (gesture_) gesture_();
  // A cancelled touch (the system took it) still ends the press, or the pointer would stay held.
  fingerDown_ = false;
  finger_ = -1;
  emit(K::Up, x, y);
}

void PointerRouter::mouse(int type, double x, double y) {
  using K = fl::PointerEvent::Kind;
  if (fingerDown_) return;
  if (type == 0) {
    if (gesture_) gesture_();
    if (mouseDown_) return;
    mouseDown_ = true;
    emit(K::Down, x, y);
  } else if (type == 1) {
    emit(K::Move, x, y);
  } else if (mouseDown_) {
    if (gesture_) gesture_();
    mouseDown_ = false;
    emit(K::Up, x, y);
  }
}

}  // namespace fistlane::web
