// Routines on lists (std::vector): one-pass minimum and maximum, merging,
// unfolding, and grouping by a key.
#pragma once

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/angle.h"
#include "util/failure.h"

namespace util::list {

// (minimum, maximum) in one pass with strict comparisons only, so of equal
// extremes the first one found is kept. The empty list raises "minMax: empty list".
template <typename T>
std::pair<T, T> minMax(const std::vector<T>& xs) {
    if (xs.empty()) throw RoutineError("minMax: empty list");
    T lo = xs.front();
    T hi = xs.front();
    for (std::size_t i = 1; i < xs.size(); ++i) {
        const T& y = xs[i];
        if (y < lo) {
            lo = y;
        } else if (hi < y) {
            hi = y;
        }
    }
    return {lo, hi};
}

// Takes x from xs while p(x, y) holds, else y from ys; the rest of the longer
// list follows unchanged.
template <typename P, typename T>
std::vector<T> mergeBy(P&& p, const std::vector<T>& xs, const std::vector<T>& ys) {
    std::vector<T> out;
    out.reserve(xs.size() + ys.size());
    std::size_t i = 0, j = 0;
    while (i < xs.size() && j < ys.size()) {
        if (p(xs[i], ys[j])) {
            out.push_back(xs[i++]);
        } else {
            out.push_back(ys[j++]);
        }
    }
    out.insert(out.end(), xs.begin() + static_cast<std::ptrdiff_t>(i), xs.end());
    out.insert(out.end(), ys.begin() + static_cast<std::ptrdiff_t>(j), ys.end());
    return out;
}

// On equal elements the one from ys comes first.
template <typename T>
std::vector<T> mergeSorted(const std::vector<T>& xs, const std::vector<T>& ys) {
    return mergeBy([](const T& x, const T& y) { return x < y; }, xs, ys);
}

template <typename T>
std::vector<T> tailOrEmpty(const std::vector<T>& xs) {
    if (xs.empty()) return {};
    return std::vector<T>(xs.begin() + 1, xs.end());
}

template <typename T>
std::vector<T> initOrEmpty(const std::vector<T>& xs) {
    if (xs.empty()) return {};
    return std::vector<T>(xs.begin(), xs.end() - 1);
}

template <typename T, typename F>
auto mapOver(const std::vector<T>& xs, F&& f) {
    std::vector<std::decay_t<std::invoke_result_t<F&, const T&>>> out;
    out.reserve(xs.size());
    for (const T& x : xs) out.push_back(f(x));
    return out;
}

// f(s) gives (a, next): a is emitted, and the unfolding goes on from next
// while it is present. Always at least one element.
template <typename F, typename S>
auto unfoldWith(F&& f, S s) {
    using Step = std::decay_t<std::invoke_result_t<F&, const S&>>;
    std::vector<typename Step::first_type> out;
    for (;;) {
        Step step = f(s);
        out.push_back(std::move(step.first));
        if (!step.second) return out;
        s = std::move(*step.second);
    }
}

// x, f(x)'s value, ... up to the last value for which f gives nothing.
template <typename F, typename T>
std::vector<T> iterateWhileJust(F&& f, T x) {
    std::vector<T> out;
    for (;;) {
        out.push_back(x);
        std::optional<T> next = f(x);
        if (!next) return out;
        x = std::move(*next);
    }
}

// xs sorted stably by key, cut into maximal runs of equal keys.
template <typename F, typename T>
std::vector<std::vector<T>> groupOn(F&& f, std::vector<T> xs) {
    std::stable_sort(xs.begin(), xs.end(), [&f](const T& a, const T& b) {
        return angle::compare(f(a), f(b)) == angle::Ordering::Less;
    });
    std::vector<std::vector<T>> runs;
    for (T& x : xs) {
        if (runs.empty() || !(f(runs.back().front()) == f(x))) runs.emplace_back();
        runs.back().push_back(std::move(x));
    }
    return runs;
}

// For each run of groupOn(f, xs): (key of the run, h of each element).
template <typename F, typename H, typename T>
auto groupOnWith(F&& f, H&& h, std::vector<T> xs) {
    using K = std::decay_t<std::invoke_result_t<F&, const T&>>;
    using V = std::decay_t<std::invoke_result_t<H&, const T&>>;
    std::vector<std::pair<K, std::vector<V>>> out;
    for (const std::vector<T>& run : groupOn(f, std::move(xs))) {
        out.emplace_back(f(run.front()), mapOver(run, h));
    }
    return out;
}

}  // namespace util::list
