#include "screens/dictionary.h"

namespace vesk {

// Filled in with the dictionary screen.
void update_dictionary() {}
void close_dictionary() {}

}  // namespace vesk
