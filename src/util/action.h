// Loops over actions. An action here is a callable run for its effect and
// result; the loops run each step as soon as it is reached.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

namespace util::action {

// While p(x): x := f(x). Gives the first x for which p is false.
template <typename P, typename F, typename T>
T whileAct(P&& p, F&& f, T x) {
    while (p(static_cast<const T&>(x))) x = f(std::move(x));
    return x;
}

// As whileAct, but the predicate is itself an action, run once per round
// before the step.
template <typename P, typename F, typename T>
T whileActM(P&& p, F&& f, T x) {
    for (;;) {
        const bool go = p(static_cast<const T&>(x));
        if (!go) return x;
        x = f(std::move(x));
    }
}

// Runs f(acc, x) for each x in order; each gives (acc', y). The result is the
// final accumulator and the ys in order.
template <typename F, typename Acc, typename T>
auto mapAccumAct(F&& f, Acc acc, const std::vector<T>& xs) {
    using Step = std::decay_t<std::invoke_result_t<F&, const Acc&, const T&>>;
    std::vector<typename Step::second_type> ys;
    ys.reserve(xs.size());
    for (const T& x : xs) {
        Step step = f(static_cast<const Acc&>(acc), x);
        acc = std::move(step.first);
        ys.push_back(std::move(step.second));
    }
    return std::pair<Acc, decltype(ys)>(std::move(acc), std::move(ys));
}

// The action that does nothing.
inline void skipAct() {}

}  // namespace util::action
