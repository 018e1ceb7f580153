// Setting GLSL uniforms of the program in use from typed values: the Unifrm
// interface (one value, an array in raw memory, a list) for floats, 32-bit
// integers, the float vectors and the one-component wrapper Idx1.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <type_traits>
#include <vector>

#include "framework/opengl/vec.h"
#include "util/raw_record.h"

namespace framework::opengl::uniform_value {

// Unifrm<T> sets uniforms from values of T, whose raw-memory form it uses:
//   uniformValue(location, value)
//   uniformFromArray(location, count, address of count raw values of T)
//   uniformFromList(location, values): count = number of values, not of floats
// The primary template is left undefined: other types do not compile.
template <typename T>
struct Unifrm;

// Writes the list into one temporary block in T's raw-memory form and hands
// it to U::uniformFromArray; the block goes when the upload returns.
template <typename T, typename U = Unifrm<T>>
void uniformFromListGeneric(GLint location, const std::vector<T>& values) {
    using Layout = util::raw_record::RawLayout<T>;
    std::vector<unsigned char> block(values.size() * Layout::rawSize());
    for (std::size_t k = 0; k < values.size(); ++k) {
        Layout::rawWriteAt(block.data(), static_cast<std::ptrdiff_t>(k), values[k]);
    }
    U::uniformFromArray(location, static_cast<GLsizei>(values.size()), block.data());
}

// The list form shared by every implementation.
template <typename T>
struct UnifrmList {
    static void uniformFromList(GLint location, const std::vector<T>& values) {
        uniformFromListGeneric<T, Unifrm<T>>(location, values);
    }
};

template <>
struct Unifrm<GLfloat> : UnifrmList<GLfloat> {
    static void uniformValue(GLint location, GLfloat v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};
template <>
struct Unifrm<std::int32_t> : UnifrmList<std::int32_t> {
    static void uniformValue(GLint location, std::int32_t v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};
// Sent bit for bit as a signed integer: 4294967295 arrives as -1.
template <>
struct Unifrm<std::uint32_t> : UnifrmList<std::uint32_t> {
    static void uniformValue(GLint location, std::uint32_t v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};
template <>
struct Unifrm<Vec2> : UnifrmList<Vec2> {
    static void uniformValue(GLint location, const Vec2& v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};
template <>
struct Unifrm<Vec3> : UnifrmList<Vec3> {
    static void uniformValue(GLint location, const Vec3& v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};
template <>
struct Unifrm<Vec4> : UnifrmList<Vec4> {
    static void uniformValue(GLint location, const Vec4& v);
    static void uniformFromArray(GLint location, GLsizei count, const void* values);
};

// One uniform component (a 32-bit float or signed integer) as a value of its
// own, set like the component it wraps.
template <typename C>
struct Idx1 {
    static_assert(std::is_same_v<C, GLfloat> || std::is_same_v<C, std::int32_t>,
                  "Idx1 wraps a uniform component type: a 32-bit float or signed integer");
    C value;
};

template <typename C>
struct Unifrm<Idx1<C>> : UnifrmList<Idx1<C>> {
    static void uniformValue(GLint location, const Idx1<C>& v) { Unifrm<C>::uniformValue(location, v.value); }
    static void uniformFromArray(GLint location, GLsizei count, const void* values) {
        Unifrm<C>::uniformFromArray(location, count, values);
    }
};

// The operations picked by the value type, for code written against Unifrm.
template <typename T>
void uniformValue(GLint location, const T& v) {
    Unifrm<T>::uniformValue(location, v);
}
template <typename T>
void uniformFromArray(GLint location, GLsizei count, const T* values) {
    Unifrm<T>::uniformFromArray(location, count, values);
}
template <typename T>
void uniformFromList(GLint location, const std::vector<T>& values) {
    Unifrm<T>::uniformFromList(location, values);
}

}  // namespace framework::opengl::uniform_value

namespace util::raw_record {
// An Idx1 lies in memory exactly as the value it wraps.
template <typename C>
struct RawLayout<framework::opengl::uniform_value::Idx1<C>>
    : RawAddressing<framework::opengl::uniform_value::Idx1<C>, RawLayout<framework::opengl::uniform_value::Idx1<C>>> {
    using Wrapped = framework::opengl::uniform_value::Idx1<C>;
    static constexpr std::size_t rawSize() { return RawLayout<C>::rawSize(); }
    static constexpr std::size_t rawAlignment() { return RawLayout<C>::rawAlignment(); }
    static Wrapped rawRead(const void* at) { return Wrapped{RawLayout<C>::rawRead(at)}; }
    static void rawWrite(void* at, const Wrapped& v) { RawLayout<C>::rawWrite(at, v.value); }
};
}  // namespace util::raw_record
