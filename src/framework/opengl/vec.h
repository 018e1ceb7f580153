// The framework's small float vectors (x, y, z, w order) and their raw-memory
// form, the floats back to back: what uniforms, attributes and computed
// pixel colours are handed around as.
#pragma once

#include <cstddef>
#include <cstring>

#include "util/raw_record.h"

namespace framework::opengl {

struct Vec2 {
    float x, y;
};
struct Vec3 {
    float x, y, z;
};
struct Vec4 {
    float x, y, z, w;
};

inline bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator==(const Vec4& a, const Vec4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

namespace detail {
// N floats copied byte for byte, so any address will do.
template <typename V, std::size_t N>
struct RawFloats : util::raw_record::RawAddressing<V, RawFloats<V, N>> {
    static_assert(sizeof(V) == N * sizeof(float), "a vector is its floats, nothing else");
    static constexpr std::size_t rawSize() { return N * sizeof(float); }
    static constexpr std::size_t rawAlignment() { return alignof(float); }
    static V rawRead(const void* at) {
        V v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    static void rawWrite(void* at, const V& v) { std::memcpy(at, &v, sizeof v); }
};
}  // namespace detail

}  // namespace framework::opengl

namespace util::raw_record {
template <> struct RawLayout<framework::opengl::Vec2> : framework::opengl::detail::RawFloats<framework::opengl::Vec2, 2> {};
template <> struct RawLayout<framework::opengl::Vec3> : framework::opengl::detail::RawFloats<framework::opengl::Vec3, 3> {};
template <> struct RawLayout<framework::opengl::Vec4> : framework::opengl::detail::RawFloats<framework::opengl::Vec4, 4> {};
}  // namespace util::raw_record
