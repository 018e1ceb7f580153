/*
 * Converts Booleans to 0 or 1 and back, raising on any other integer.
 */
#include "util/bool.h"

#include "util/failure.h"

namespace util::bool_ {

int boolToInt(bool b) { return b ? 1 : 0; }

bool intToBool(int n) {
    if (n == 0) return false;
    if (n == 1) return true;
    throw RoutineError("intToBool");
}

}  // namespace util::bool_
