/*
 * Converts colours between RGB and the HSL and HSV spaces in 32-bit floats, adjusts gamma, and
 * writes and reads their text forms. Going from RGB, both spaces take the max and min components
 * and share hue, and HSL adds hsl_sat. A case that cannot be decided yields a Component holding a
 * failure location, raised as util::PatternFail only when that component's number is read. The
 * read functions accept only the token sequence that showColor writes.
 */
#include "data/color_spaces.h"

#include <cmath>
#include <cstring>

#include "util/failure.h"
#include "util/shortest.h"
#include "util/text_form.h"

namespace data::color_spaces {

namespace {

constexpr float kSixth = 1.0f / 6.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// Each is split at its first '|' by Component::value into the two texts of util::PatternFail.
constexpr const char* kHueFailure = "Data\\ColorSpaces:(107,0)-(112,21)|function hue";
constexpr const char* kSatFailure = "Data\\ColorSpaces:(114,0)-(117,37)|function hsl_sat";
constexpr const char* kHsvFailure = "Data\\ColorSpaces:(96,8)-(103,15)|case";

// Floor is exact in float, so this is x less its whole part, rounded once;
// it can come out as exactly 1 for tiny negative x.
float frac(float x) { return x - std::floor(x); }

// Folded from red to blue; the comparisons decide which of equal (or
// not-a-number) components wins, and the failure cases depend on that.
float maxOf(float r, float g, float b) {
    float m = r;
    if (m <= g) m = g;
    if (m <= b) m = b;
    return m;
}
float minOf(float r, float g, float b) {
    float m = r;
    // Worked case: with r not a number, g 0.2 and b 0.4, minOf drops r and gives 0.2, while maxOf
    // keeps r, so mx is not a number.
    if (!(m <= g)) m = g;
    if (!(m <= b)) m = b;
    return m;
}

}  // namespace

// Keeps the pointer, not a copy, so location must outlive the component; the constants above are
// string literals.
Component Component::failing(const char* location) {
    Component c(0.0f);
    c.failure_ = location;
    return c;
}

float Component::value() const {
    if (failure_) {
        const char* bar = std::strchr(failure_, '|');
        throw util::PatternFail(std::string(failure_, bar), std::string(bar + 1));
    }
    return value_;
}

// Not-a-number fails the first comparison and comes out as 1: 1.5 gives 1, -0.2 gives 0 and NaN
// gives 1.
float clampUnit(float x) {
    float m = x <= 1.0f ? x : 1.0f;
    return m <= 0.0f ? 0.0f : m;
}

Component hue(float mn, float mx, float r, float g, float b) {
    if (mx == mn) return 0.0f;
    if (mx == r) return frac((g - b) * kSixth / (mx - mn));
    if (mx == g) return frac((b - r) * kSixth / (mx - mn) + kThird);
    if (mx == b) return frac((r - g) * kSixth / (mx - mn) + kTwoThirds);
    return Component::failing(kHueFailure);
}

// For l up to 0.5 this is (mx - mn) / (mx + mn): mx 0.8, mn 0.2 gives 0.6. Above 0.5, mx 1, mn
// 0.6, l 0.8 gives 0.5 * 0.4 / 0.2 = 1. Only a not-a-number l fails both tests.
Component hsl_sat(float mx, float mn, float l) {
    if (mx == mn) return 0.0f;
    if (l <= 0.5f) return 0.5f * (mx - mn) / l;
    if (l > 0.5f) return 0.5f * (mx - mn) / (1.0f - l);
    return Component::failing(kSatFailure);
}

Triple rgbToHsl(float r, float g, float b) {
    float mx = maxOf(r, g, b);
    float mn = minOf(r, g, b);
    float l = (mn + mx) * 0.5f;
    return {hue(mn, mx, r, g, b), hsl_sat(mx, mn, l), l};
}

Triple rgbToHsv(float r, float g, float b) {
    float mx = maxOf(r, g, b);
    float mn = minOf(r, g, b);
    // Black, with mx 0, gets saturation 0 rather than a division by zero; its hue is 0 as mx
    // equals mn.
    float s = mx > 0.0f ? (mx - mn) / mx : 0.0f;
    return {hue(mn, mx, r, g, b), s, mx};
}

Triple hslToRgb(float h, float s, float l) {
    float l1 = clampUnit(l);
    float s1 = clampUnit(s);
    // Worked case: h 0, s 1, l 0.5 gives q 1 and p 0; red looks at t 1/3 and gets q, green at t 0
    // gets p, blue at frac(-1/3) = 2/3 gets p, so pure red (1,0,0).
    float q = l1 < 0.5f ? l1 * (1.0f + s1) : (l1 + s1) - l1 * s1;
    float p = l1 * 2.0f - q;
    float fh = frac(h);
    auto channel = [&](float offset) {
        float t = frac(offset + fh);
        if (t < kSixth) return p + (q - p) * 6.0f * t;
        if (t < 0.5f) return q;
        if (t < kTwoThirds) return p + (q - p) * 6.0f * (kTwoThirds - t);
        return p;
    };
    float red = channel(kThird);
    float green = channel(0.0f);
    float blue = channel(-kThird);
    return {red, green, blue};
}

Triple hsvToRgb(float h, float s, float v) {
    float s1 = clampUnit(s);
    float v1 = clampUnit(v);
    // Example: h 1.25 wraps to 0.25 and gives h6 1.5, so sector i 1 with fraction f 0.5.
    float h6 = (h - std::floor(h)) * 6.0f;
    // Only a hue that is not finite leaves h6 outside 0 to 6.
    if (!(h6 >= 0.0f && h6 <= 6.0f)) {
        Component fail = Component::failing(kHsvFailure);
        return {fail, fail, fail};
    }
    int i = static_cast<int>(h6);
    float f = h6 - static_cast<float>(i);
    float p = v1 * (1.0f - s1);
    float q = v1 * (1.0f - f * s1);
    float t = v1 * (1.0f - (1.0f - f) * s1);
    // Worked case: h 0.5, s 1, v 1 gives h6 3 and f 0, so p 0, q 1, t 0, and sector 3 returns
    // (0,1,1).
    switch (i) {
        case 0: return {v1, t, p};
        case 1: return {q, v1, p};
        case 2: return {p, v1, t};
        case 3: return {p, q, v1};
        case 4: return {t, p, v1};
        case 5: return {v1, p, q};
        default: return {v1, t, p};  // 6: h6 rounded up from just below a whole turn
    }
}

Triple gammaCorrect(float g, const Triple& abc) {
    auto f = [g](const Component& c) -> Component {
        // A failed component is passed on unread, so it raises only where it is later read, and
        // the other two are still corrected.
        if (c.failed()) return c;
        // The 1.0e-11 keeps log away from 0 for a zero component. Example: c 0.25, g 0.5 gives
        // exp(0.5 * ln 0.25) = 0.5.
        return std::exp(g * std::log(c.value() + 1.0e-11f));
    };
    return {f(std::get<0>(abc)), f(std::get<1>(abc)), f(std::get<2>(abc))};
}

RGB ColorSpace<HSV>::toRGB(const HSV& c) {
    const auto& [h, s, v] = c.unHSV;
    return {hsvToRgb(h, s, v)};
}
HSV ColorSpace<HSV>::fromRGB(const RGB& c) {
    const auto& [r, g, b] = c.unRGB;
    return {rgbToHsv(r, g, b)};
}
RGB ColorSpace<HSL>::toRGB(const HSL& c) {
    const auto& [h, s, l] = c.unHSL;
    return {hslToRgb(h, s, l)};
}
HSL ColorSpace<HSL>::fromRGB(const RGB& c) {
    const auto& [r, g, b] = c.unRGB;
    return {rgbToHsl(r, g, b)};
}

namespace {

std::string showTriple(const Triple& t) {
    return "(" + util::showFloat(std::get<0>(t)) + "," + util::showFloat(std::get<1>(t)) + "," +
           util::showFloat(std::get<2>(t)) + ")";
}

std::string showColor(int precedence, const char* type, const char* field, const Triple& t) {
    return util::showParen(precedence >= 11, std::string(type) + " {" + field + " = " + showTriple(t) + "}");
}

template <typename T>
std::string joinList(const std::vector<T>& cs) {
    std::string out = "[";
    for (std::size_t i = 0; i < cs.size(); ++i) {
        if (i > 0) out += ",";
        out += showsPrec(0, cs[i]);
    }
    return out + "]";
}

// Returns nullopt at the first token out of place; type and field names must match, so HSL text is
// not read as RGB.
std::optional<Triple> readColor(std::string_view text, const char* type, const char* field) {
    return util::readEnclosed(text, [&](util::TokenReader& in) -> std::optional<Triple> {
        if (!in.token(type) || !in.token("{") || !in.token(field) || !in.token("=") || !in.token("(")) return {};
        auto a = in.number();
        if (!a || !in.token(",")) return {};
        auto b = in.number();
        if (!b || !in.token(",")) return {};
        auto c = in.number();
        if (!c || !in.token(")") || !in.token("}")) return {};
        return Triple{*a, *b, *c};
    });
}

}  // namespace

std::string showsPrec(int precedence, const RGB& c) { return showColor(precedence, "RGB", "unRGB", c.unRGB); }
std::string showsPrec(int precedence, const HSL& c) { return showColor(precedence, "HSL", "unHSL", c.unHSL); }
std::string showsPrec(int precedence, const HSV& c) { return showColor(precedence, "HSV", "unHSV", c.unHSV); }

std::string showList(const std::vector<RGB>& cs) { return joinList(cs); }
std::string showList(const std::vector<HSL>& cs) { return joinList(cs); }
std::string showList(const std::vector<HSV>& cs) { return joinList(cs); }

std::optional<RGB> readRGB(std::string_view text) {
    auto t = readColor(text, "RGB", "unRGB");
    if (!t) return std::nullopt;
    return RGB{*t};
}
std::optional<HSL> readHSL(std::string_view text) {
    auto t = readColor(text, "HSL", "unHSL");
    if (!t) return std::nullopt;
    return HSL{*t};
}
std::optional<HSV> readHSV(std::string_view text) {
    auto t = readColor(text, "HSV", "unHSV");
    if (!t) return std::nullopt;
    return HSV{*t};
}

}  // namespace data::color_spaces
