// Either-values (std::variant<L, R>: alternative 0 the left, 1 the right) and
// taking one alternative out, with a fixed error for the other.
#pragma once

#include <variant>

#include "util/failure.h"

namespace util::either {

template <typename L, typename R>
using Either = std::variant<L, R>;

template <typename L, typename R>
L fromLeft(const std::variant<L, R>& e) {
    if (e.index() != 0) throw RoutineError("fromLeft: Right");
    return std::get<0>(e);
}

template <typename L, typename R>
R fromRight(const std::variant<L, R>& e) {
    if (e.index() != 1) throw RoutineError("fromRight: Left");
    return std::get<1>(e);
}

}  // namespace util::either
