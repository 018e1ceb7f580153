// Reading the text forms of records back: a token reader that allows white
// space between tokens, the enclosing parentheses of a constructor argument,
// and numbers as util::readFloat takes them. Writing numbers is util/shortest.h.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace util {

// Encloses text in parentheses when wrap is set (an argument of a constructor).
std::string showParen(bool wrap, const std::string& text);

// Walks a text token by token; white space is allowed between tokens.
class TokenReader {
public:
    explicit TokenReader(std::string_view text) : text_(text) {}

    // Consumes the literal after optional white space; false (nothing consumed) when absent.
    bool token(std::string_view literal);
    // A number: optional "-", digits, optional fraction and exponent, or
    // "NaN", "Infinity", "-Infinity"; rounded once to the nearest float.
    std::optional<float> number();
    // True when only white space is left.
    bool atEnd();

private:
    void skipSpace();
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads a whole text as body(reader) enclosed in any number of parentheses,
// with nothing but white space left over. Body returns an optional.
template <typename Body>
auto readEnclosed(std::string_view text, Body body) -> decltype(body(std::declval<TokenReader&>())) {
    TokenReader reader(text);
    int open = 0;
    while (reader.token("(")) ++open;
    auto value = body(reader);
    if (!value) return value;
    for (; open > 0; --open) {
        if (!reader.token(")")) return {};
    }
    if (!reader.atEnd()) return {};
    return value;
}

}  // namespace util
