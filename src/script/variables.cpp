#include "script/variables.h"

namespace vesk {

VariableTables vars;

}  // namespace vesk
