// The gallery viewer and its scene recollection.
#pragma once

namespace vesk {

// Ends a scene recollection and puts the viewer back over the story that opened it.
void leave_recollection();

}  // namespace vesk
