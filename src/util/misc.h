// Which of two alternatives a value holds: the second is a present optional
// value or the right side of an either-value.
#pragma once

#include <optional>
#include <variant>

namespace util::misc {

template <typename T>
bool isSecond(const std::optional<T>& v) {
    return v.has_value();
}

template <typename L, typename R>
bool isSecond(const std::variant<L, R>& v) {
    return v.index() == 1;
}

}  // namespace util::misc
