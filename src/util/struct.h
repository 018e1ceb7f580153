// Pairs (std::pair) and triples (std::tuple of three): grouping flat lists,
// flattening, folds, maps and zips over them.
#pragma once

#include <algorithm>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/failure.h"

namespace util::struct_ {

// A triple holds three values of one type T. The Triple functions below take only this same-type
// tuple, while fst3, snd3 and thd3 accept any three-field tuple.
template <typename T>
using Triple = std::tuple<T, T, T>;

// [a, b, c, d] gives [(a, b), (c, d)]; an odd length raises "structPair: parity error".
template <typename T>
std::vector<std::pair<T, T>> structPair(const std::vector<T>& xs) {
    // Checked before anything is built, so an odd list yields no partial result. An empty list
    // passes and gives an empty vector.
    if (xs.size() % 2 != 0) throw RoutineError("structPair: parity error");
    std::vector<std::pair<T, T>> out;
    out.reserve(xs.size() / 2);
    // Stepping by 2 over an even length keeps xs[i + 1] in range: [1, 2, 3, 4] gives (1, 2) then
    // (3, 4).
    for (std::size_t i = 0; i < xs.size(); i += 2) out.emplace_back(xs[i], xs[i + 1]);
    return out;
}

// Groups of three; a length not a multiple of 3 raises the error below.
template <typename T>
std::vector<Triple<T>> structTriple(const std::vector<T>& xs) {
    // A length of 0 passes and gives no triples; a length of 7 raises, since 7 % 3 is 1.
    if (xs.size() % 3 != 0) throw RoutineError("structTriple: \"3-parity\" error");
    std::vector<Triple<T>> out;
    out.reserve(xs.size() / 3);
    for (std::size_t i = 0; i < xs.size(); i += 3) out.emplace_back(xs[i], xs[i + 1], xs[i + 2]);
    return out;
}

// Reverses structPair: each pair is written first then second, so unstructPair(structPair(xs))
// gives back xs for any even-length xs.
template <typename T>
std::vector<T> unstructPair(const std::vector<std::pair<T, T>>& ps) {
    std::vector<T> out;
    out.reserve(ps.size() * 2);
    for (const auto& [a, b] : ps) {
        out.push_back(a);
        out.push_back(b);
    }
    return out;
}

// Reverses structTriple in the same way; the result has three times as many elements as ts.
template <typename T>
std::vector<T> unstructTriple(const std::vector<Triple<T>>& ts) {
    std::vector<T> out;
    out.reserve(ts.size() * 3);
    for (const auto& [a, b, c] : ts) {
        out.push_back(a);
        out.push_back(b);
        out.push_back(c);
    }
    return out;
}

// Returns a reference into t, so the result must not be kept past the life of the tuple passed in.
// A temporary argument dies at the end of the full expression.
template <typename A, typename B, typename C>
const A& fst3(const std::tuple<A, B, C>& t) {
    return std::get<0>(t);
}
template <typename A, typename B, typename C>
const B& snd3(const std::tuple<A, B, C>& t) {
    return std::get<1>(t);
}
template <typename A, typename B, typename C>
const C& thd3(const std::tuple<A, B, C>& t) {
    return std::get<2>(t);
}

// Stops at the first false: p is not called on the later fields.
template <typename P, typename T>
bool allPair(P&& p, const std::pair<T, T>& x) {
    return p(x.first) && p(x.second);
}
template <typename P, typename T>
bool allTriple(P&& p, const Triple<T>& x) {
    return p(std::get<0>(x)) && p(std::get<1>(x)) && p(std::get<2>(x));
}

template <typename F, typename Z, typename T>
Z foldPair(F&& f, Z z, const std::pair<T, T>& x) {
    // A left fold, first field then second: with f = minus and z = 10, the pair (3, 4) gives (10 -
    // 3) - 4 = 3. z is moved into the innermost call.
    return f(f(std::move(z), x.first), x.second);
}
template <typename F, typename Z, typename T>
Z foldTriple(F&& f, Z z, const Triple<T>& x) {
    // Same left-to-right order over three fields: with f = minus, z = 10 and (1, 2, 3) the result
    // is 4.
    return f(f(f(std::move(z), std::get<0>(x)), std::get<1>(x)), std::get<2>(x));
}

template <typename F, typename T>
auto mapPair(F&& f, const std::pair<T, T>& x) {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    // U is f's result with references and const stripped, so an f returning const T& still yields
    // a pair of values. The two calls of f are constructor arguments, so the order in which they
    // run is unspecified.
    return std::pair<U, U>(f(x.first), f(x.second));
}
template <typename F, typename T>
auto mapTriple(F&& f, const Triple<T>& x) {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    return Triple<U>(f(std::get<0>(x)), f(std::get<1>(x)), f(std::get<2>(x)));
}

template <typename F, typename T>
auto mapPairs(F&& f, const std::vector<std::pair<T, T>>& xs) {
    // The element type comes from mapPair on xs.front() inside decltype, an unevaluated operand.
    // front() is therefore never called, and an empty xs gives an empty vector.
    std::vector<decltype(mapPair(f, xs.front()))> out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(mapPair(f, x));
    return out;
}
template <typename F, typename T>
auto mapTriples(F&& f, const std::vector<Triple<T>>& xs) {
    std::vector<decltype(mapTriple(f, xs.front()))> out;
    out.reserve(xs.size());
    for (const auto& x : xs) out.push_back(mapTriple(f, x));
    return out;
}

template <typename F, typename A, typename B>
auto combinePair(F&& f, const std::pair<A, A>& x, const std::pair<B, B>& y) {
    using U = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
    // Combines field by field, never across. A and B may differ, for example pairs of names with
    // pairs of counts.
    return std::pair<U, U>(f(x.first, y.first), f(x.second, y.second));
}
template <typename F, typename A, typename B>
auto combineTriple(F&& f, const Triple<A>& x, const Triple<B>& y) {
    using U = std::decay_t<std::invoke_result_t<F&, const A&, const B&>>;
    return Triple<U>(f(std::get<0>(x), std::get<0>(y)), f(std::get<1>(x), std::get<1>(y)),
                     f(std::get<2>(x), std::get<2>(y)));
}

// As long as the shorter list.
template <typename F, typename A, typename B>
auto zipPairsWith(F&& f, const std::vector<std::pair<A, A>>& xs, const std::vector<std::pair<B, B>>& ys) {
    // As in mapPairs, front() appears only inside decltype, so an empty list on either side gives
    // an empty result.
    std::vector<decltype(combinePair(f, xs.front(), ys.front()))> out;
    // Elements past n in the longer list are dropped: three pairs zipped with one pair give one.
    const std::size_t n = std::min(xs.size(), ys.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(combinePair(f, xs[i], ys[i]));
    return out;
}
template <typename F, typename A, typename B>
auto zipTriplesWith(F&& f, const std::vector<Triple<A>>& xs, const std::vector<Triple<B>>& ys) {
    std::vector<decltype(combineTriple(f, xs.front(), ys.front()))> out;
    const std::size_t n = std::min(xs.size(), ys.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(combineTriple(f, xs[i], ys[i]));
    return out;
}

// ((a1, a2), (b1, b2)) for pairs at equal positions.
template <typename A, typename B>
std::vector<std::pair<std::pair<A, B>, std::pair<A, B>>> zipPairs(const std::vector<std::pair<A, A>>& xs,
                                                                   const std::vector<std::pair<B, B>>& ys) {
    // Each field pairs a value of xs with the one at the same place in ys: (1, 2) with (x, y)
    // gives ((1, x), (2, y)).
    return zipPairsWith([](const A& a, const B& b) { return std::pair<A, B>(a, b); }, xs, ys);
}
template <typename A, typename B>
std::vector<Triple<std::pair<A, B>>> zipTriples(const std::vector<Triple<A>>& xs,
                                                const std::vector<Triple<B>>& ys) {
    return zipTriplesWith([](const A& a, const B& b) { return std::pair<A, B>(a, b); }, xs, ys);
}

// The larger value first; equal values keep their order.
template <typename T>
std::pair<T, T> orderPair(const std::pair<T, T>& p) {
    // Using >= keeps the pair untouched on a tie: (3, 5) becomes (5, 3), while (5, 5) comes back
    // as it was. Only operator>= is needed on T.
    if (p.first >= p.second) return p;
    return {p.second, p.first};
}

}  // namespace util::struct_
