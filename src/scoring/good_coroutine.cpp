// A restartable handle over a timed routine: each run is a fresh instance from the factory.
#include "scoring/good_coroutine.h"

GoodCoroutine::GoodCoroutine(fl::Behaviour& owner, std::function<fl::Routine()> factory)
    : iEKeeper(std::move(factory)), Owner(&owner) {}

void GoodCoroutine::Start() {
  if (RunHandle) return;
  CoroutineIE = iEKeeper();
  RunHandle = Owner->startRoutine(CoroutineIE);
}

void GoodCoroutine::Stop() {
  if (!RunHandle) return;
  Owner->stopRoutine(RunHandle);
  RunHandle.reset();
}

void GoodCoroutine::Pause() { Owner->stopRoutine(RunHandle); }

void GoodCoroutine::Restart() {
  Stop();
  Start();
}
