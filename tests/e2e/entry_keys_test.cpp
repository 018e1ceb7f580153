// Escape ends the running show. Xvfb runs no window manager: keys go to the
// window under the pointer, and the framework warps the pointer into its
// window. The whole start-up runs, so the build's run-time files are needed.
#include <gtest/gtest.h>

#include "entry_demo.h"

namespace {

int countLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) ++n;
    return n;
}

}  // namespace

TEST(EntryKeys, EscapeEndsTheShowWithStatusZero) {
    entrytest::ShowDir dir(true, true);
    ENTRY_REQUIRE(dir);
    // SDL's silent driver gives the audio library a device where there is none.
    testsupport::Child show = testsupport::start({dir.file("tarvelon"), "(320,240)"}, {{"SDL_AUDIODRIVER", "dummy"}});

    const bool ready = entrytest::pressEscapeInShowWindow(show);
    const testsupport::RunResult r = testsupport::finish(show, entrytest::patienceSeconds);

    if (r.out.find("no audio device found\n") != std::string::npos) {
        GTEST_SKIP() << "the show found no audio device here: " << r.out;
    }
    SCOPED_TRACE(testsupport::describe(r));
    ASSERT_TRUE(ready) << "the window never came under the pointer";
    EXPECT_EQ(r.out.rfind("Just (320,240)\noke\n", 0), 0u);
    // Press and release each print the line when they arrive before the next frame.
    const int escapes = countLines(r.out, "ESC pressed");
    EXPECT_TRUE(escapes == 1 || escapes == 2);
    const std::string last = "ESC pressed\n";
    EXPECT_TRUE(r.out.size() >= last.size() && r.out.compare(r.out.size() - last.size(), last.size(), last) == 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
}
