/*
 * Implements TokenReader as a position moving over a string_view it does not own, so the text must
 * outlive the reader. Each read skips white space first. number() cuts out the longest run of
 * characters a number could hold and lets readFloat accept or reject the whole run.
 */
#include "util/text_form.h"

#include <cctype>

#include "util/shortest.h"

namespace util {

std::string showParen(bool wrap, const std::string& text) { return wrap ? "(" + text + ")" : text; }

void TokenReader::skipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
}

bool TokenReader::token(std::string_view literal) {
    skipSpace();
    if (text_.substr(pos_, literal.size()) != literal) return false;
    pos_ += literal.size();
    return true;
}

bool TokenReader::atEnd() {
    skipSpace();
    return pos_ == text_.size();
}

std::optional<float> TokenReader::number() {
    skipSpace();
    // The number ends where the characters a number can hold end; readFloat
    // then checks the shape of the whole lexeme.
    std::size_t end = pos_;
    if (end < text_.size() && text_[end] == '-') ++end;
    while (end < text_.size()) {
        char c = text_[end];
        // A sign joins the lexeme only right after e or E. In "1e-3" the minus is taken, but in
        // "1-2" the lexeme stops at "1".
        bool sign = (c == '-' || c == '+') && end > pos_ && (text_[end - 1] == 'e' || text_[end - 1] == 'E');
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && !sign) break;
        ++end;
    }
    auto value = readFloat(text_.substr(pos_, end - pos_));
    // On a rejected lexeme the position stays where it was, so the caller can try another token at
    // the same place.
    if (value) pos_ = end;
    return value;
}

}  // namespace util
