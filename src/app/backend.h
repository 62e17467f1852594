// The backend interface, where the tests and benchmarks of the renderer look for it.
#pragma once

#include "backend/backend.h"
