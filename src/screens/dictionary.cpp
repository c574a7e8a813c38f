#include "screens/dictionary.h"

namespace vesk {

// Filled in with the dictionary screen.
void open_dictionary() {}
void update_dictionary() {}
void close_dictionary() {}

// Filled in with the dictionary screen.
void click_dictionary(int32_t) {}
void hover_dictionary() {}
void wheel_dictionary() {}
void release_dictionary() {}

}  // namespace vesk
