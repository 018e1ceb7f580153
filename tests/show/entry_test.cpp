/*
 * Checks how the show reads its window-size argument, how it echoes the result and how its
 * keyboard handler reacts to keys. `readWindowSize` turns text of the form "(width,height)" into a
 * `WindowSize` pair and throws `util::RoutineError` with the message "Prelude.read: no parse" on
 * anything else. `windowSizeArgument` parses only when exactly one argument is given, and
 * `showWindowSize` prints the result. The keyboard test reads and changes the shared flag returned
 * by `fw::exitFlagVar()`.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "show/entry.h"
#include "util/failure.h"

namespace fw = framework::opengl::base;
using show::WindowSize;

// Accepted: any ASCII whitespace around tokens, any number of redundant parentheses around the
// pair or either number, a minus sign with spaces before the digits, 0x/0o prefixes in either
// case, leading zeros, and the full 32-bit signed range.
TEST(WindowSizeArgument, ValidForms) {
    const std::vector<std::pair<std::string, WindowSize>> cases = {
        {"(800,600)", {800, 600}},
        {"( 1024 , 768 )", {1024, 768}},
        {" \t(\n800\r,\f600\v) ", {800, 600}},
        {"((640,480))", {640, 480}},
        {"(((((1,2)))))", {1, 2}},
        {"((640),(((480))))", {640, 480}},
        {"(-5,3)", {-5, 3}},
        {"(- 5,-  3)", {-5, -3}},
        {"((-5),( - 3))", {-5, -3}},
        {"(0x10,0XfF)", {16, 255}},
        {"(0o17,0O10)", {15, 8}},
        {"(-0x10,007)", {-16, 7}},
        {"(0,0)", {0, 0}},
        {"(2147483647,-2147483648)", {2147483647, -2147483647 - 1}},
        {"(00000000000000000000000000800,600)", {800, 600}},
    };
    for (const auto& [text, size] : cases) {
        try {
            EXPECT_EQ(show::readWindowSize(text), size) << text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << text << ": " << e.what();
        }
    }
}

// Each form must throw `RoutineError`. Any other exception type escapes the try block and fails
// the test. Rejected are a leading plus, a minus applied to a parenthesised number, and values one
// past either end of the 32-bit range.
TEST(WindowSizeArgument, InvalidFormsRaiseNoParse) {
    const std::vector<std::string> cases = {
        "800x600", "", "()", "(800)", "800,600", "(800,600", "800,600)", "(800,600))", "((800,600)",
        "(800;600)", "(800,600,1)", "(800,,600)", "[800,600]", "(+800,600)", "(--800,600)", "(- -800,600)",
        "(-(800),600)", "((800,600)", "((800),600))", "(800.0,600)", "(8e2,600)", "(0x,600)", "(0xg,600)",
        "(0o8,600)", "(0o78,600)", "(12ab,600)", "(0b101,600)", "(800 600)", "(800,600)x", "(800,600) )",
        "(2147483648,1)", "(1,-2147483649)", "(99999999999999999999999,1)", "(\xc2\xa0" "800,600)",
    };
    for (const auto& text : cases) {
        try {
            auto size = show::readWindowSize(text);
            ADD_FAILURE() << text << " read as (" << size.first << "," << size.second << ")";
        } catch (const util::RoutineError& e) {
            EXPECT_STREQ(e.what(), "Prelude.read: no parse") << text;
        }
    }
}

// With 200000 levels of nesting, one extra closing parenthesis must still be caught as unbalanced.
TEST(WindowSizeArgument, DeepParenthesesDoNotExhaustTheStack) {
    const std::size_t depth = 200000;
    const std::string deep = std::string(depth, '(') + "1,2" + std::string(depth, ')');
    EXPECT_EQ(show::readWindowSize(deep), (WindowSize{1, 2}));
    EXPECT_THROW(show::readWindowSize(deep + ")"), util::RoutineError);
}

// Two arguments give nullopt without either being parsed, so a garbage pair does not throw, while
// a single bad argument does.
TEST(WindowSizeArgument, OnlyASingleArgumentIsRead) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(show::windowSizeArgument(Args{}), std::nullopt);
    EXPECT_EQ(show::windowSizeArgument(Args{"(800,600)"}), (WindowSize{800, 600}));
    EXPECT_EQ(show::windowSizeArgument(Args{"(800,600)", "(640,480)"}), std::nullopt);
    EXPECT_EQ(show::windowSizeArgument(Args{"garbage", "more"}), std::nullopt);
    EXPECT_THROW(show::windowSizeArgument(Args{"800x600"}), util::RoutineError);
}

// The echo is always plain decimal with no spaces, so hex input and a spaced minus come out
// normalised.
TEST(WindowSizeArgument, EchoLine) {
    EXPECT_EQ(show::showWindowSize(std::nullopt), "Nothing");
    EXPECT_EQ(show::showWindowSize(WindowSize{800, 600}), "Just (800,600)");
    EXPECT_EQ(show::showWindowSize(show::readWindowSize("( 0x10 , - 3 )")), "Just (16,-3)");
}

// Only `Char` 27 counts as Escape, whether pressed or released. The first half needs the exit flag
// still unset, so no earlier test in this process may have set it.
TEST(Keyboard, OnlyEscapeAsksForTheEnd) {
    using fw::KeyState;
    const fw::Modifiers m{};
    testing::internal::CaptureStdout();
    show::keyboard(fw::Char{'q'}, KeyState::Down, m);
    show::keyboard(fw::Char{13}, KeyState::Down, m);
    show::keyboard(fw::SpecialKey{27}, KeyState::Down, m);  // a special key with Escape's number is not Escape
    show::keyboard(fw::MouseButton::LeftButton, KeyState::Down, m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fw::exitFlagVar().read());

    testing::internal::CaptureStdout();
    show::keyboard(fw::Char{27}, KeyState::Down, m);
    show::keyboard(fw::Char{27}, KeyState::Up, m);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ESC pressed\nESC pressed\n");
    EXPECT_TRUE(fw::exitFlagVar().read());
}
