// A restartable handle over a timed routine: a factory makes a fresh instance for every run.
#pragma once

#include <functional>

#include "platform/behaviour.h"
#include "platform/routine.h"

class GoodCoroutine {
 public:
  GoodCoroutine(fl::Behaviour& owner, std::function<fl::Routine()> factory);

  void Start();    // a fresh run, unless a handle is already set
  void Stop();     // stops the current run and clears the handle; nothing when none is set
  void Pause();    // stops the run but keeps the handle set (asserts when none is set)
  void Restart();  // Stop, then Start

  fl::Routine CoroutineIE;                  // the instance of the current or last run
  std::function<fl::Routine()> iEKeeper;    // the factory
  fl::RoutineHandle RunHandle;              // the current run, or none
  fl::Behaviour* Owner;                     // runs the routine; its destruction ends it
};

// Declared beside the handle for completeness; nothing uses it.
template <class T>
class MyIEnumerator {
 public:
  MyIEnumerator() = default;
};
