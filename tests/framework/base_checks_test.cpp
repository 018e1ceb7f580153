/*
 * Tests the OpenGL startup checks: reading the version string, the 1.2 minimum, splitting the
 * driver's extension string, finding missing required names, the error text, and checkExtensions,
 * which also stores the npot and multisample flags. The helpers build a driver string holding
 * every required name and take names out of it, so each case differs from a full driver only by
 * the names it removes. Before each checkExtensions case the two shared flag variables are emptied
 * and standard output is captured, because the check prints a warning and writes flags that would
 * otherwise carry over from the previous case.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/opengl/base.h"
#include "util/failure.h"

namespace fw = framework::opengl::base;

namespace {

// Joins list A and then list B, each name followed by one space, so every name can be found by
// `without` as "name ".
std::string allRequired() {
    std::string s;
    for (const auto* list : {&fw::requiredExtensionsA, &fw::requiredExtensionsB})
        for (const auto& n : *list) s += n + " ";
    return s;
}

std::string without(std::string s, const std::vector<std::string>& names) {
    // Erases the first "name " match; a name absent from s makes find return npos and erase throw
    // std::out_of_range.
    for (const auto& n : names) s.erase(s.find(n + " "), n.size() + 1);
    return s;
}

const std::string header = "The following OpenGL extensions are required but not supported: \n";

}  // namespace

TEST(Version, ParsesTheLeadingMajorAndMinor) {
    // Leading digits, a dot and more digits give major and minor, and any text after them is
    // ignored ("12.34beta" gives 12, 34). A major too large for int comes back as 2147483647. A
    // leading space, a prefix, a missing minor or an empty string gives {-1, -1}.
    const std::vector<std::pair<std::string, std::pair<int, int>>> cases = {
        {"2.1.2 NVIDIA 169.21", {2, 1}},
        {"1.2", {1, 2}},
        {"3.0", {3, 0}},
        {"1.1.0", {1, 1}},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", {4, 5}},
        {"12.34beta", {12, 34}},
        {"99999999999999.1", {2147483647, 1}},
        {"OpenGL 2.0", {-1, -1}},
        {"2", {-1, -1}},
        {"2.x", {-1, -1}},
        {".5", {-1, -1}},
        {" 2.1", {-1, -1}},
        {"", {-1, -1}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(fw::parseVersion(text), expected) << text;
}

TEST(Version, BelowOnePointTwoRaisesTheVersionMessage) {
    // "1.10" passes because the minor is compared as the number 10, not as text; anything
    // parseVersion rejects fails with the same message as an old version.
    for (const char* ok : {"1.2", "1.10", "2.0", "3.0 Mesa", "4.5"}) EXPECT_NO_THROW(fw::checkVersion(ok)) << ok;
    for (const char* old : {"1.1.0", "1.0", "0.9", "OpenGL 2.0", "2", "2.x", ""}) {
        try {
            fw::checkVersion(old);
            ADD_FAILURE() << old << " passed";
        } catch (const util::MessageError& e) {
            EXPECT_STREQ(e.what(), "OpenGL 1.2 required.") << old;
        }
    }
}

TEST(Extensions, SplitAtAnyRunOfWhiteSpace) {
    EXPECT_EQ(fw::splitExtensions("  GL_A\tGL_B \n\n GL_C  "), (std::vector<std::string>{"GL_A", "GL_B", "GL_C"}));
    EXPECT_TRUE(fw::splitExtensions("").empty());
    EXPECT_TRUE(fw::splitExtensions(" \t\n").empty());
}

TEST(Extensions, MissingNamesComeInListOrderAndMatchWholeWords) {
    // The driver's order is not the list's; a longer name does not count.
    const auto present = fw::splitExtensions(
        "GL_EXT_multi_draw_arrays_more GL_ARB_texture_env_dot3 GL_ARB_texture_cube_map gl_arb_multitexture "
        "GL_ARB_texture_env_combine");
    // Matching is case-sensitive: the lower-case gl_arb_multitexture does not count.
    EXPECT_EQ(fw::missingExtensions(fw::requiredExtensionsA, present),
              (std::vector<std::string>{"GL_ARB_multitexture", "GL_EXT_multi_draw_arrays"}));
}

TEST(Extensions, MessageText) {
    // The header, then the names joined by ", ", then a period.
    EXPECT_EQ(fw::missingExtensionsMessage({"GL_ARB_multitexture", "GL_EXT_multi_draw_arrays"}),
              header + "GL_ARB_multitexture, GL_EXT_multi_draw_arrays.");
    EXPECT_EQ(fw::missingExtensionsMessage({"GL_EXT_framebuffer_object"}), header + "GL_EXT_framebuffer_object.");
}

// One checkExtensions scenario: the names taken out of the full string, the exception text, the
// printed text and the two flag values expected.
struct ExtensionCase {
    const char* what;
    std::vector<std::string> removed;
    std::string error;   // empty when the checks pass
    std::string output;  // standard output
    bool npot;
    bool multisample;
};

TEST(Extensions, CheckFillsFlagsWarnsAndReportsOnlyTheFirstListWithAGap) {
    const std::string warning = "non-power-of-two textures not allowed.\nbut we will use them, so you are fucked :)\n";
    // The npot and multisample names are optional: removing them only clears a flag, and for npot
    // also prints the warning, without raising an error.
    const std::string full = allRequired() + "GL_ARB_texture_non_power_of_two GL_ARB_multisample ";
    const std::vector<ExtensionCase> cases = {
        {"everything", {}, "", "", true, true},
        {"no npot", {"GL_ARB_texture_non_power_of_two"}, "", warning, false, true},
        {"no multisample", {"GL_ARB_multisample"}, "", "", true, false},
        {"two of list A", {"GL_EXT_multi_draw_arrays", "GL_ARB_multitexture"},
         header + "GL_ARB_multitexture, GL_EXT_multi_draw_arrays.", "", true, true},
        {"one of list B", {"GL_EXT_framebuffer_object"}, header + "GL_EXT_framebuffer_object.", "", true, true},
        {"both lists, npot too", {"GL_ARB_vertex_shader", "GL_ARB_texture_cube_map", "GL_ARB_texture_non_power_of_two"},
         header + "GL_ARB_texture_cube_map.", warning, false, true},
    };
    for (const auto& c : cases) {
        // Emptying both variables first means isFull afterwards proves this case wrote them.
        fw::npotSupportedVar().tryTake();
        fw::multisampleSupportedVar().tryTake();
        std::string error;
        // The capture ends at GetCapturedStdout below, which has to run whether or not the check
        // throws.
        testing::internal::CaptureStdout();
        try {
            fw::checkExtensions(without(full, c.removed));
        } catch (const util::MessageError& e) {
            error = e.what();
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        ASSERT_TRUE(fw::npotSupportedVar().isFull()) << c.what;
        ASSERT_TRUE(fw::multisampleSupportedVar().isFull()) << c.what;
        EXPECT_EQ(fw::npotSupportedVar().read(), c.npot) << c.what;
        EXPECT_EQ(fw::multisampleSupportedVar().read(), c.multisample) << c.what;
    }
}
