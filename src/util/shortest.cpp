#include "util/shortest.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace util {
namespace {

// Lays out the shortest digits of x (to_chars already picks them) in the form
// the text forms use.
template <typename F>
std::string showShortest(F x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
    std::string out = std::signbit(x) ? "-" : "";
    if (x == 0) return out + "0.0";

    // Scientific form gives the digit string and the exponent: d[.ddd]e[+-]nn.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    auto e = sci.find('e');
    std::string digits;
    for (std::size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    int exp10 = std::atoi(sci.c_str() + e + 1);  // x = d.ddd * 10^exp10

    if (exp10 >= -1 && exp10 < 7) {
        if (exp10 == -1) return out + "0." + digits;
        std::size_t intLen = static_cast<std::size_t>(exp10) + 1;
        while (digits.size() < intLen + 1) digits += '0';
        return out + digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
    std::string frac = digits.size() > 1 ? digits.substr(1) : "0";
    return out + digits.substr(0, 1) + "." + frac + "e" + std::to_string(exp10);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape strictly (from_chars alone would take "1." or ".5" or
// "inf" and stop early on "1e"), then lets from_chars round once.
template <typename F>
std::optional<F> readNumber(std::string_view s) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    std::string_view rest = s.substr(i);
    if (rest == "Infinity") {
        F inf = std::numeric_limits<F>::infinity();
        return negative ? -inf : inf;
    }
    if (rest == "NaN" && !negative) return std::numeric_limits<F>::quiet_NaN();

    auto digitsFrom = [&](std::size_t& k) {
        std::size_t start = k;
        while (k < s.size() && isDigit(s[k])) ++k;
        return k > start;
    };
    if (!digitsFrom(i)) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digitsFrom(i)) return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digitsFrom(i)) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;

    F value{};
    const char* first = s.data() + (negative ? 1 : 0);
    auto res = std::from_chars(first, s.data() + s.size(), value);
    // Out of range: from_chars leaves value alone; the exact value then rounds
    // to infinity or to zero like any other decimal.
    if (res.ec == std::errc::result_out_of_range) {
        bool tiny = std::fabs(std::strtod(std::string(s).c_str(), nullptr)) < 1.0;
        value = tiny ? F(0) : std::numeric_limits<F>::infinity();
    } else if (res.ec != std::errc() || res.ptr != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::string showFloat(float x) { return showShortest(x); }
std::string showDouble(double x) { return showShortest(x); }
std::optional<float> readFloat(std::string_view text) { return readNumber<float>(text); }
std::optional<double> readDouble(std::string_view text) { return readNumber<double>(text); }

}  // namespace util
