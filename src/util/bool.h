// Conversions between Booleans and the integers 0 and 1.
#pragma once

namespace util::bool_ {

int boolToInt(bool b);

// 0 is false, 1 is true; any other value raises "intToBool".
bool intToBool(int n);

}  // namespace util::bool_
