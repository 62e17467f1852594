// The per-frame trace: one JSON object per line with the public state of every behaviour.
#pragma once

#include <string>

#include "platform/engine.h"

namespace fistlane {

// Floats in the trace: at most six decimals, no exponent, no "-0" (the same bytes on every run and
// build); non-finite values are null.
std::string traceNumber(double v);

// {"frame","time","scene","objects":{Name:{"active","tag","position",Behaviour:{field:value}}},
//  "copies":[{"name","active","tag","position",Behaviour:{...}}],"log":[...]} - objects with behaviours
// only; copies of templates are listed under "copies" in tree order. Takes this frame's log lines.
std::string traceLine(fl::Engine& engine, uint64_t frame);

}  // namespace fistlane
