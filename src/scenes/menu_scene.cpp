// The "Menu" scene.
#include "scenes/scenes.h"

namespace scenes {

void buildMenu(fl::Scene& scene) {}

}  // namespace scenes
