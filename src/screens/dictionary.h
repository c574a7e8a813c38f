// The dictionary screen.
#pragma once

namespace vesk {

void update_dictionary();
void close_dictionary();

}  // namespace vesk
