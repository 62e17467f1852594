// The in-game intro: the life icons and the score fade in while the fog clears.
#include "platform/engine.h"
#include "platform/ui.h"
#include "player/moving_char.h"
#include "track/occlusion_fog.h"

fl::Routine MovingChar::IntroAnimInGame() {
  fl::Image* icons[4];
  for (std::size_t k = 0; k < 4; ++k) icons[k] = LifesImg->child(k)->get<fl::Image>();
  fl::Text* score = scoreTxt->get<fl::Text>();
  // Changes by exactly +1 and -1 in total; the scene starts the icons and caption transparent and
  // the fog fully over the view.
  for (int i = 0; i < 50; ++i) {
    for (fl::Image* icon : icons) icon->color.w += 0.02f;
    score->color.w += 0.02f;
    if (OcclusionFog* fog = occlusionFog.get()) fog->FogColor.w -= 0.02f;
    co_await fl::wait(0.01f);
  }
}
