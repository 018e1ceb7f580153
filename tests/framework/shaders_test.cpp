/*
 * Pins how activeVariableKey builds the key for a reported uniform name. Any size other than 1
 * cuts the name at its first bracket and appends "[]", while size 1 keeps the name whole.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/opengl/shaders.h"

using framework::opengl::shaders::activeVariableKey;

TEST(ActiveVariableKey, ArraysGetTheBracketKeyPlainNamesStay) {
    struct Case {
        int size;
        std::string reported, key;
    };
    const Case cases[] = {
        {8, "weights[0]", "weights[]"},
        {1, "a[1]", "a[1]"},  // one element: the name as reported
        {1, "pptex", "pptex"},
        {1, "light.color", "light.color"},
        {4, "lights[0].color", "lights[]"},
        {2, "arr_2x[0]", "arr_2x[]"},
        {3, "[0]", "[]"},
        {0, "odd", "odd[]"},  // only size 1 keeps the name
    };
    for (const Case& c : cases) EXPECT_EQ(activeVariableKey(c.size, c.reported), c.key) << c.reported;
}
