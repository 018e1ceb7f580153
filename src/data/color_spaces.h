// Colours as triples of 32-bit floats in three spaces (RGB, HSL, HSV), the
// conversions between RGB and the two others, gamma adjustment, and the text
// forms. No state; a conversion's failure surfaces only in the component it spoils.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace data::color_spaces {

// One component of a colour: a number, or a failed pattern match that is
// raised (util::PatternFail) when the number is read. This lets a caller use
// the lightness of a colour whose hue cannot be formed.
class Component {
public:
    Component(float value = 0.0f) : value_(value) {}
    // location is "where|what failed", as the failure message splits it.
    static Component failing(const char* location);

    float value() const;
    operator float() const { return value(); }
    bool failed() const { return failure_ != nullptr; }
    const char* failure() const { return failure_; }

private:
    float value_;
    const char* failure_ = nullptr;
};

using Triple = std::tuple<Component, Component, Component>;

struct RGB {
    Triple unRGB;
};
struct HSL {
    Triple unHSL;
};
struct HSV {
    Triple unHSV;
};

inline const Triple& unRGB(const RGB& c) { return c.unRGB; }
inline const Triple& unHSL(const HSL& c) { return c.unHSL; }
inline const Triple& unHSV(const HSV& c) { return c.unHSV; }

Triple hslToRgb(float h, float s, float l);
Triple rgbToHsl(float r, float g, float b);
Triple hsvToRgb(float h, float s, float v);
Triple rgbToHsv(float r, float g, float b);
Triple gammaCorrect(float g, const Triple& abc);

// Helpers of the conversions, open for their own tests.
Component hue(float mn, float mx, float r, float g, float b);
Component hsl_sat(float mx, float mn, float l);
float clampUnit(float x);

// The ColorSpace interface: toRGB, then fromRGB.
template <typename T>
struct ColorSpace;

template <>
struct ColorSpace<RGB> {
    static RGB toRGB(const RGB& c) { return c; }
    static RGB fromRGB(const RGB& c) { return c; }
};
template <>
struct ColorSpace<HSV> {
    static RGB toRGB(const HSV& c);
    static HSV fromRGB(const RGB& c);
};
template <>
struct ColorSpace<HSL> {
    static RGB toRGB(const HSL& c);
    static HSL fromRGB(const RGB& c);
};

// Text forms: "RGB {unRGB = (0.5,1.0,0.0)}", parenthesised at precedence 11
// or more; lists as "[a,b]". Writing a failing component raises its failure.
std::string showsPrec(int precedence, const RGB& c);
std::string showsPrec(int precedence, const HSL& c);
std::string showsPrec(int precedence, const HSV& c);
template <typename T>
std::string show(const T& c) {
    return showsPrec(0, c);
}
std::string showList(const std::vector<RGB>& cs);
std::string showList(const std::vector<HSL>& cs);
std::string showList(const std::vector<HSV>& cs);

// Reading the written form back; nullopt when the text is not one.
std::optional<RGB> readRGB(std::string_view text);
std::optional<HSL> readHSL(std::string_view text);
std::optional<HSV> readHSV(std::string_view text);

}  // namespace data::color_spaces
