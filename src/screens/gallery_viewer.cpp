#include "screens/gallery_viewer.h"

namespace vesk {

// Filled in with the gallery viewer.
void leave_recollection() {}

}  // namespace vesk
