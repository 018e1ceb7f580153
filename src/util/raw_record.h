// The raw-memory form of values (`RawLayout`): size, alignment, and reads and
// writes at any byte address, for the fixed-width numbers and for records of
// two to four fields packed back to back with no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace util::raw_record {

// RawLayout<T> is the raw-memory form of T. A specialisation supplies
// rawSize, rawAlignment, rawRead and rawWrite and inherits the element-indexed
// and byte-offset forms from RawAddressing. The primary template is left
// undefined: a type without a raw-memory form does not compile.
template <typename T, typename = void>
struct RawLayout;

// The forms that only compute a start address, for any layout L of T.
template <typename T, typename L>
struct RawAddressing {
    static T rawReadAt(const void* base, std::ptrdiff_t index) {
        return L::rawRead(static_cast<const unsigned char*>(base) +
                          index * static_cast<std::ptrdiff_t>(L::rawSize()));
    }
    static void rawWriteAt(void* base, std::ptrdiff_t index, const T& value) {
        L::rawWrite(static_cast<unsigned char*>(base) + index * static_cast<std::ptrdiff_t>(L::rawSize()),
                    value);
    }
    static T rawReadOff(const void* base, std::ptrdiff_t bytes) {
        return L::rawRead(static_cast<const unsigned char*>(base) + bytes);
    }
    static void rawWriteOff(void* base, std::ptrdiff_t bytes, const T& value) {
        L::rawWrite(static_cast<unsigned char*>(base) + bytes, value);
    }
};

// Numbers are copied byte for byte, so any address will do, aligned or not.
template <typename T>
struct RawNumber : RawAddressing<T, RawNumber<T>> {
    static constexpr std::size_t rawSize() { return sizeof(T); }
    static constexpr std::size_t rawAlignment() { return alignof(T); }
    static T rawRead(const void* at) {
        T v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    static void rawWrite(void* at, const T& v) { std::memcpy(at, &v, sizeof v); }
};

template <> struct RawLayout<std::int8_t> : RawNumber<std::int8_t> {};
template <> struct RawLayout<std::uint8_t> : RawNumber<std::uint8_t> {};
template <> struct RawLayout<std::int16_t> : RawNumber<std::int16_t> {};
template <> struct RawLayout<std::uint16_t> : RawNumber<std::uint16_t> {};
template <> struct RawLayout<std::int32_t> : RawNumber<std::int32_t> {};
template <> struct RawLayout<std::uint32_t> : RawNumber<std::uint32_t> {};
template <> struct RawLayout<float> : RawNumber<float> {};

namespace detail {

template <typename... Fs>
constexpr std::size_t sumOfSizes() {
    return (std::size_t{0} + ... + RawLayout<Fs>::rawSize());
}

template <typename F, typename... Fs>
constexpr std::size_t minOfAlignments() {
    std::size_t a = RawLayout<F>::rawAlignment();
    ((a = RawLayout<Fs>::rawAlignment() < a ? RawLayout<Fs>::rawAlignment() : a), ...);
    return a;
}

// Byte offset of field k: the sizes of the fields before it.
template <std::size_t K, typename Tuple>
constexpr std::size_t fieldOffset() {
    if constexpr (K == 0) {
        return 0;
    } else {
        return fieldOffset<K - 1, Tuple>() + RawLayout<std::tuple_element_t<K - 1, Tuple>>::rawSize();
    }
}

// A record of fields Fs, packed in declaration order; R is std::pair or std::tuple.
template <typename R, typename... Fs>
struct RawFields : RawAddressing<R, RawFields<R, Fs...>> {
    static_assert(sizeof...(Fs) >= 2 && sizeof...(Fs) <= 4, "records have two to four fields");
    using Tuple = std::tuple<Fs...>;

    static constexpr std::size_t rawSize() { return sumOfSizes<Fs...>(); }
    static constexpr std::size_t rawAlignment() { return minOfAlignments<Fs...>(); }

    static R rawRead(const void* at) { return readAll(static_cast<const unsigned char*>(at), std::index_sequence_for<Fs...>{}); }
    static void rawWrite(void* at, const R& r) {
        writeAll(static_cast<unsigned char*>(at), r, std::index_sequence_for<Fs...>{});
    }

private:
    template <std::size_t... K>
    static R readAll(const unsigned char* p, std::index_sequence<K...>) {
        // Braced initialisation reads the fields in order.
        return R{RawLayout<Fs>::rawRead(p + fieldOffset<K, Tuple>())...};
    }
    template <std::size_t... K>
    static void writeAll(unsigned char* p, const R& r, std::index_sequence<K...>) {
        (RawLayout<Fs>::rawWrite(p + fieldOffset<K, Tuple>(), std::get<K>(r)), ...);
    }
};

}  // namespace detail

template <typename A, typename B>
struct RawLayout<std::pair<A, B>> : detail::RawFields<std::pair<A, B>, A, B> {};

template <typename... Fs>
struct RawLayout<std::tuple<Fs...>> : detail::RawFields<std::tuple<Fs...>, Fs...> {};

// Shorthands over RawLayout, so call sites name only the value type.
template <typename T>
constexpr std::size_t rawSize() {
    return RawLayout<T>::rawSize();
}
template <typename T>
constexpr std::size_t rawAlignment() {
    return RawLayout<T>::rawAlignment();
}
template <typename T>
T rawRead(const void* at) {
    return RawLayout<T>::rawRead(at);
}
template <typename T>
void rawWrite(void* at, const T& v) {
    RawLayout<T>::rawWrite(at, v);
}
template <typename T>
T rawReadAt(const void* base, std::ptrdiff_t index) {
    return RawLayout<T>::rawReadAt(base, index);
}
template <typename T>
void rawWriteAt(void* base, std::ptrdiff_t index, const T& v) {
    RawLayout<T>::rawWriteAt(base, index, v);
}
template <typename T>
T rawReadOff(const void* base, std::ptrdiff_t bytes) {
    return RawLayout<T>::rawReadOff(base, bytes);
}
template <typename T>
void rawWriteOff(void* base, std::ptrdiff_t bytes, const T& v) {
    RawLayout<T>::rawWriteOff(base, bytes, v);
}

// The four-field read the typed pixels use.
template <typename A, typename B, typename C, typename D>
std::tuple<A, B, C, D> rawReadQuad(const void* at) {
    return RawLayout<std::tuple<A, B, C, D>>::rawRead(at);
}

}  // namespace util::raw_record
