// Diagnostic routines for the restartable handle; nothing in the game starts them.
#include <string>

#include "platform/engine.h"
#include "player/moving_char.h"

fl::Routine MovingChar::ForTestov() {
  GoodCoroutine handle(*this, [this] { return Testov(); });
  handle.Start();
  co_await fl::wait(3.f);
  handle.Stop();
  co_await fl::wait(3.f);
  handle.Restart();
}

fl::Routine MovingChar::Testov() {
  for (int counter = 1;; ++counter) {
    engine().log().info("TEST CORO " + std::to_string(counter));
    co_await fl::wait(1.f);
  }
}
