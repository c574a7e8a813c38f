#include "scene/renderer.h"

namespace vesk {

RendererState renderer;

}  // namespace vesk
