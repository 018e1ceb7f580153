// Numbers in the text forms of records: the shortest decimal digits that read
// back as the same float, laid out plainly from 0.1 up to 10^7 and with an
// exponent otherwise; and reading numbers back in any decimal or exponent form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// "-1039.0", "0.5", "1.0", "6.8359375e-3", "1.0e7", "0.0"; "Infinity", "NaN".
std::string showFloat(float x);
std::string showDouble(double x);

// Reads one whole number text: optional minus sign, digits, optional fraction,
// optional exponent ("-1039", "1.0", "5e-3", "6.8359375e-3"), or "Infinity" /
// "NaN". Rounds once, straight to the target width. Nothing else may follow.
std::optional<float> readFloat(std::string_view text);
std::optional<double> readDouble(std::string_view text);

}  // namespace util
