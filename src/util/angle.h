// Angles and fractional parts, float width conversions, and small routines on
// pairs and orderings: the three-way `Ordering`, descending comparisons, clamp.
#pragma once

#include <cmath>
#include <utility>

namespace util::angle {

// Brings an angle in radians into [0, 2pi]. A tiny negative angle rounds up
// to exactly 2pi rather than to 0.
double wrapAngle(double x);

// x - floor x, in [0, 1).
double fracDouble(double x);

// x - floor x for any floating type.
template <typename T>
T fracPart(T x) {
    return x - std::floor(x);
}

// 2 pi in the given floating type.
template <typename T>
constexpr T twoPi() {
    return T(2) * T(3.14159265358979323846264338327950288L);
}

float doubleToFloat(double x);
double floatToDouble(float x);

template <typename F, typename A, typename B>
auto onFirst(F&& f, const std::pair<A, B>& p) {
    return std::make_pair(f(p.first), p.second);
}

template <typename F, typename A, typename B>
auto onSecond(F&& f, const std::pair<A, B>& p) {
    return std::make_pair(p.first, f(p.second));
}

template <typename F, typename G, typename A, typename B>
auto onBoth(F&& f, G&& g, const std::pair<A, B>& p) {
    return std::make_pair(f(p.first), g(p.second));
}

template <typename A, typename B>
std::pair<B, A> swapPair(const std::pair<A, B>& p) {
    return {p.second, p.first};
}

// The result of a three-way comparison.
enum class Ordering { Less, Equal, Greater };

// Three-way comparison from < alone; values neither less nor greater are equal.
template <typename T>
Ordering compare(const T& x, const T& y) {
    if (x < y) return Ordering::Less;
    if (y < x) return Ordering::Greater;
    return Ordering::Equal;
}

// Compares y with x: sorting by it gives descending order.
template <typename T>
Ordering compareDesc(const T& x, const T& y) {
    return compare(y, x);
}

template <typename F, typename T>
Ordering compareOnDesc(F&& f, const T& x, const T& y) {
    return compareDesc(f(x), f(y));
}

Ordering invertOrdering(Ordering o);

template <typename F, typename T>
bool equalOn(F&& f, const T& x, const T& y) {
    return f(x) == f(y);
}

// max(lo, min(x, hi)) with min and max keeping their first argument on ties;
// when lo > hi every x gives lo.
template <typename T>
T clamp(const std::pair<T, T>& range, const T& x) {
    const T& lo = range.first;
    const T& hi = range.second;
    const T& m = x <= hi ? x : hi;
    return lo <= m ? m : lo;
}

}  // namespace util::angle
