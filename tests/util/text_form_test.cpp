/*
 * Tests util::TokenReader and util::readEnclosed. number accepts an optional minus, digits, an
 * optional fraction and an exponent, but rejects empty text, a leading dot or a leading plus.
 * readEnclosed runs a body inside any number of balanced parentheses and fails on unbalanced ones
 * or on leftover input.
 */
#include "util/text_form.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TextForm, ReadsDecimalFormsAndRejectsOthers) {
    struct Case {
        const char* text;
        float value;
    } good[] = {{"1", 1.0f}, {" -2.5", -2.5f}, {"1e3", 1000.0f}, {"1.5E-2", 0.015f}, {"2e+1", 20.0f},
                {"1e60", INFINITY}, {"1e-60", 0.0f}};
    // 1e60 overflows float to infinity and 1e-60 underflows to zero, and both are still accepted.
    for (const Case& c : good) {
        util::TokenReader in(c.text);
        auto v = in.number();
        ASSERT_TRUE(v && in.atEnd()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    for (const char* text : {"", ".5", "-", "x1", "+1"}) {
        util::TokenReader in(text);
        EXPECT_FALSE(in.number()) << text;
    }
}

TEST(TextForm, EnclosingParenthesesMustBalance) {
    auto body = [](util::TokenReader& in) -> std::optional<float> {
        if (!in.token("X")) return {};
        return in.number();
    };
    EXPECT_EQ(util::readEnclosed("X 2", body), 2.0f);
    EXPECT_EQ(util::readEnclosed(" ( (X 2) ) ", body), 2.0f);
    EXPECT_FALSE(util::readEnclosed("((X 2)", body));
    EXPECT_FALSE(util::readEnclosed("(X 2))", body));
    EXPECT_FALSE(util::readEnclosed("X 2 3", body));
    EXPECT_EQ(util::showParen(true, "a"), "(a)");
    EXPECT_EQ(util::showParen(false, "a"), "a");
}

}  // namespace
