// The typed pixels of computed textures: eight pixel types, each knowing how
// OpenGL receives it, how it lies in raw memory and how a float colour becomes
// one of its pixels; and the channel converters they share.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "framework/opengl/vec.h"
#include "util/raw_record.h"

namespace framework::opengl::texturing {

// Channel converters. Each computes its affine value in double precision,
// rounds it once to a 32-bit float, then to the nearest integer (ties to
// even), and wraps it into the storage range: no clamping. A non-finite
// input gives 0.
std::uint8_t unitToByte(float c);       // c * 255.45
std::uint8_t signedToByte(float c);     // c * 127.4 + 127.5
std::uint16_t signedToWord16(float c);  // c * 32767.45 + 32767.5
std::array<std::uint8_t, 3> unitToBytes3(float a, float b, float c);
std::array<std::uint8_t, 4> unitToBytes4(float a, float b, float c, float d);
std::array<std::uint8_t, 3> signedToBytes3(float a, float b, float c);
std::array<std::uint8_t, 4> signedToBytes4(float a, float b, float c, float d);
// The nearest float, ties to even; values from 2^31 up stay positive.
float wordToFloat(std::uint32_t n);

// How a pixel type's channels encode a colour component.
enum class Encoding { Float, Unit, Signed };

// A pixel of N channels of type Ch, channel k at byte k * sizeof(Ch).
template <typename Ch, std::size_t N, Encoding E>
struct Pixel {
    std::array<Ch, N> channels;
    bool operator==(const Pixel& o) const { return channels == o.channels; }
    bool operator!=(const Pixel& o) const { return !(*this == o); }
};

using PixelRGBAF = Pixel<float, 4, Encoding::Float>;
using PixelA8U = Pixel<std::uint8_t, 1, Encoding::Unit>;
using PixelRGB8U = Pixel<std::uint8_t, 3, Encoding::Unit>;
using PixelA8S = Pixel<std::uint8_t, 1, Encoding::Signed>;
using PixelA16S = Pixel<std::uint16_t, 1, Encoding::Signed>;
using PixelRGB8S = Pixel<std::uint8_t, 3, Encoding::Signed>;
using PixelRGBA8S = Pixel<std::uint8_t, 4, Encoding::Signed>;
using PixelRGBA8U = Pixel<std::uint8_t, 4, Encoding::Unit>;

// The colour a pixel of N channels is made from: a float, a Vec3 or a Vec4.
template <std::size_t N>
struct ColourOf;
template <> struct ColourOf<1> { using type = float; };
template <> struct ColourOf<3> { using type = Vec3; };
template <> struct ColourOf<4> { using type = Vec4; };

// Marks the pixel types; HasPixelFormat is only offered together with it.
template <typename P>
struct FullPixelFormat : std::false_type {};

// The interface of a pixel type: OpenGL's pixel format, internal format and
// data type for it, and toPixel. Selected by the type alone; no placeholder
// value is needed.
template <typename P>
struct HasPixelFormat;

namespace detail {

template <typename P, GLenum Format, GLint Internal, GLenum Type>
struct PixelConstants {
    static_assert(FullPixelFormat<P>::value, "a pixel type declares FullPixelFormat");
    static constexpr GLenum pixelFormat() { return Format; }
    static constexpr GLint pixelInternalFormat() { return Internal; }
    static constexpr GLenum pixelDataType() { return Type; }
};

template <typename Ch, Encoding E>
Ch encodeChannel(float c) {
    if constexpr (E == Encoding::Float) {
        return c;
    } else if constexpr (E == Encoding::Unit) {
        static_assert(std::is_same_v<Ch, std::uint8_t>, "unit channels are bytes");
        return unitToByte(c);
    } else if constexpr (std::is_same_v<Ch, std::uint16_t>) {
        return signedToWord16(c);
    } else {
        return signedToByte(c);
    }
}

template <typename Ch, Encoding E>
std::array<Ch, 1> encode(float c) {
    return {encodeChannel<Ch, E>(c)};
}
template <typename Ch, Encoding E>
std::array<Ch, 3> encode(const Vec3& c) {
    if constexpr (E == Encoding::Unit) {
        return unitToBytes3(c.x, c.y, c.z);
    } else {
        return signedToBytes3(c.x, c.y, c.z);
    }
}
template <typename Ch, Encoding E>
std::array<Ch, 4> encode(const Vec4& c) {
    if constexpr (E == Encoding::Unit) {
        return unitToBytes4(c.x, c.y, c.z, c.w);
    } else if constexpr (E == Encoding::Signed) {
        return signedToBytes4(c.x, c.y, c.z, c.w);
    } else {
        return {c.x, c.y, c.z, c.w};
    }
}

}  // namespace detail

template <typename Ch, std::size_t N, Encoding E>
struct FullPixelFormat<Pixel<Ch, N, E>> : std::true_type {};

template <typename P, GLenum Format, GLint Internal, GLenum Type>
struct PixelFormatOf;

template <typename Ch, std::size_t N, Encoding E, GLenum Format, GLint Internal, GLenum Type>
struct PixelFormatOf<Pixel<Ch, N, E>, Format, Internal, Type>
    : detail::PixelConstants<Pixel<Ch, N, E>, Format, Internal, Type> {
    using Colour = typename ColourOf<N>::type;
    static Pixel<Ch, N, E> toPixel(const Colour& c) { return {detail::encode<Ch, E>(c)}; }
};

template <> struct HasPixelFormat<PixelRGBAF> : PixelFormatOf<PixelRGBAF, GL_RGBA, GL_RGBA, GL_FLOAT> {};
template <> struct HasPixelFormat<PixelA8U> : PixelFormatOf<PixelA8U, GL_ALPHA, GL_ALPHA8, GL_UNSIGNED_BYTE> {};
template <> struct HasPixelFormat<PixelRGB8U> : PixelFormatOf<PixelRGB8U, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE> {};
template <> struct HasPixelFormat<PixelA8S> : PixelFormatOf<PixelA8S, GL_ALPHA, GL_ALPHA8, GL_UNSIGNED_BYTE> {};
template <> struct HasPixelFormat<PixelA16S> : PixelFormatOf<PixelA16S, GL_ALPHA, GL_ALPHA16, GL_UNSIGNED_SHORT> {};
template <> struct HasPixelFormat<PixelRGB8S> : PixelFormatOf<PixelRGB8S, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE> {};
template <> struct HasPixelFormat<PixelRGBA8S> : PixelFormatOf<PixelRGBA8S, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE> {};
template <> struct HasPixelFormat<PixelRGBA8U> : PixelFormatOf<PixelRGBA8U, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE> {};

// Shorthands: the operations of HasPixelFormat by pixel type.
template <typename P>
constexpr GLenum pixelFormat() {
    return HasPixelFormat<P>::pixelFormat();
}
template <typename P>
constexpr GLint pixelInternalFormat() {
    return HasPixelFormat<P>::pixelInternalFormat();
}
template <typename P>
constexpr GLenum pixelDataType() {
    return HasPixelFormat<P>::pixelDataType();
}
template <typename P>
P toPixel(const typename HasPixelFormat<P>::Colour& c) {
    return HasPixelFormat<P>::toPixel(c);
}

}  // namespace framework::opengl::texturing

namespace util::raw_record {

// Channels back to back; alignment that of one channel. Four-channel pixels
// are read as a four-field record; the others, and every write, copy the
// channel bytes directly.
template <typename Ch, std::size_t N, framework::opengl::texturing::Encoding E>
struct RawLayout<framework::opengl::texturing::Pixel<Ch, N, E>>
    : RawAddressing<framework::opengl::texturing::Pixel<Ch, N, E>,
                    RawLayout<framework::opengl::texturing::Pixel<Ch, N, E>>> {
    using P = framework::opengl::texturing::Pixel<Ch, N, E>;
    static constexpr std::size_t rawSize() { return N * sizeof(Ch); }
    static constexpr std::size_t rawAlignment() { return alignof(Ch); }
    static P rawRead(const void* at) {
        P p;
        if constexpr (N == 4) {
            const auto [a, b, c, d] = rawReadQuad<Ch, Ch, Ch, Ch>(at);
            p.channels = {a, b, c, d};
        } else {
            std::memcpy(p.channels.data(), at, N * sizeof(Ch));
        }
        return p;
    }
    static void rawWrite(void* at, const P& p) { std::memcpy(at, p.channels.data(), N * sizeof(Ch)); }
};

}  // namespace util::raw_record
