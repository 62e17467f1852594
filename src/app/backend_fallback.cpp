// Stand-in for makeSdlBackend() while no SDL backend is linked: returns none, the app draws nothing.
#include "app/backend.h"

#if !FISTLANE_HAVE_SDL_BACKEND
namespace fistlane {
__attribute__((weak)) std::unique_ptr<Backend> makeSdlBackend(const BackendOptions&) { return nullptr; }
}  // namespace fistlane
#endif
