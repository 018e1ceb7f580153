// The OpenGL checks through the real driver: Mesa is told to report an old
// version or to leave extensions out, and the show reports it and ends.
// The texts are those of Mesa 22.3 (Debian 12), which the test scripts install.
#include <gtest/gtest.h>

#include "entry_demo.h"

namespace {

const std::string header = "The following OpenGL extensions are required but not supported: \n";
const std::string npotWarning = "non-power-of-two textures not allowed.\nbut we will use them, so you are fucked :)\n";

struct DriverCase {
    const char* version;     // MESA_GL_VERSION_OVERRIDE, empty for the driver's own
    const char* extensions;  // MESA_EXTENSION_OVERRIDE
    std::string after;       // standard output after "oke"
};

}  // namespace

TEST(EntryDriver, MissingCapabilitiesAreReportedOnStandardOutputWithStatusZero) {
    entrytest::ShowDir dir;
    ENTRY_REQUIRE(dir);
    const std::string listA =
        "GL_ARB_texture_cube_map, GL_ARB_multitexture, GL_ARB_texture_env_combine, GL_ARB_texture_env_dot3, "
        "GL_EXT_multi_draw_arrays.\n";
    const std::vector<DriverCase> cases = {
        {"1.1", "", "OpenGL 1.2 required.\n"},
        // The version comes first: the extension string is never read.
        {"1.1", "-GL_ARB_texture_non_power_of_two", "OpenGL 1.2 required.\n"},
        {"", "-GL_ARB_vertex_shader", header + "GL_ARB_vertex_shader.\n"},
        // Named in the list's order, not the driver's.
        {"", "-GL_ARB_fragment_program -GL_ARB_vertex_program",
         header + "GL_ARB_vertex_program, GL_ARB_fragment_program.\n"},
        // Without non-power-of-two textures the set-up goes on after the warning.
        {"", "-GL_ARB_texture_non_power_of_two -GL_ARB_vertex_program",
         npotWarning + header + "GL_ARB_vertex_program.\n"},
        // Mesa cannot disable the extensions it always offers; told to, it
        // warns and leaves every one of them out of the string, which lacks
        // names of both lists then. Only list A is named.
        {"", "-GL_ARB_multitexture",
         "Warning: extension 'GL_ARB_multitexture' cannot be disabled\n" + header + listA},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> env = {{"MESA_EXTENSION_OVERRIDE", c.extensions}};
        if (*c.version) env["MESA_GL_VERSION_OVERRIDE"] = c.version;
        const testsupport::RunResult r = dir.show({"(320,240)"}, env);
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_EQ(r.out, "Just (320,240)\noke\n" + c.after) << c.version << " " << c.extensions;
        EXPECT_EQ(r.status, 0) << c.extensions;
        EXPECT_EQ(r.err, "") << c.extensions;
    }
}
