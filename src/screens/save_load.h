// The save and load screen.
#pragma once

namespace vesk {

void close_save_load_screen();

}  // namespace vesk
