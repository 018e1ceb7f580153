// The window-size argument and its echo, seen from outside. The driver is
// made to report OpenGL 1.1, which stops the show right after the archive
// with a known line, so no start-up runs.
#include <gtest/gtest.h>

#include "entry_demo.h"

namespace {

const std::map<std::string, std::string> oldDriver = {{"MESA_GL_VERSION_OVERRIDE", "1.1"}};

}  // namespace

TEST(EntryArguments, AnUnreadableSizeEndsTheProcessBeforeTheArchive) {
    // No archive in the folder: reaching it would print a different line.
    entrytest::ShowDir dir(false);
    for (const char* bad : {"800x600", "(800,600", "", "(800,600)x"}) {
        const testsupport::RunResult r = dir.show({bad});
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_EQ(r.out, "") << bad;
        EXPECT_EQ(r.err, "tarvelon: Prelude.read: no parse\n") << bad;
        EXPECT_EQ(r.status, 1) << bad;
    }
}

TEST(EntryArguments, TheEchoComesBeforeTheArchiveIsOpened) {
    entrytest::ShowDir dir(false);
    const testsupport::RunResult r = dir.show({"(800,600)"});
    SCOPED_TRACE(testsupport::describe(r));
    EXPECT_EQ(r.out, "Just (800,600)\nfatal error: file not found: " + dir.file("stuff.dat") + "\n");
    EXPECT_EQ(r.status, 1);
}

TEST(EntryArguments, OnlyASingleArgumentIsASize) {
    entrytest::ShowDir dir;
    ENTRY_REQUIRE(dir);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Nothing"},
        {{"(800,600)"}, "Just (800,600)"},
        {{" ( 800 , 600 ) "}, "Just (800,600)"},
        {{"((0x280),(0o12))"}, "Just (640,10)"},
        {{"(800,600)", "(640,480)"}, "Nothing"},
        {{"800x600", "junk"}, "Nothing"},
    };
    for (const auto& [args, line] : cases) {
        const testsupport::RunResult r = dir.show(args, oldDriver);
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_EQ(r.out, line + "\noke\nOpenGL 1.2 required.\n") << line;
        EXPECT_EQ(r.status, 0) << line;
    }
}
