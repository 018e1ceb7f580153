// Configuring stops at once, one line per missing outside file naming the
// Debian package to install, before any target is written.
#include <child.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(Configure, NamesEachMissingFileAndItsPackage) {
    testsupport::TempDir dir;
    const auto r = testsupport::run(
        {CMAKE_PROGRAM, "-S", TARVELON_SOURCE_DIR, "-B", dir.file("build"),
         "-DTARVELON_FONT_LIGHT=/nonexistent/DejaVuSans-ExtraLight.ttf",
         "-DTARVELON_STB_TRUETYPE=/nonexistent/stb_truetype.h",
         "-DTARVELON_XVFB=/nonexistent/Xvfb",
         // Not checked: the benchmarks are not built.
         "-DTARVELON_BENCH=OFF", "-DTARVELON_BENCHMARK_H=/nonexistent/benchmark.h"},
        {}, 120);
    EXPECT_EQ(r.status, 1);
    const std::string lines =
        "missing /nonexistent/DejaVuSans-ExtraLight.ttf: install the Debian package fonts-dejavu-extra\n"
        "missing /nonexistent/stb_truetype.h: install the Debian package libstb-dev\n"
        "missing /nonexistent/Xvfb: install the Debian package xvfb\n"
        "CMake Error at ";
    EXPECT_EQ(r.err.substr(0, lines.size()), lines) << r.err;
    EXPECT_NE(r.err.find("3 files from outside the tree are missing; scripts/install-deps installs"), std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("build/Makefile")));
}

}  // namespace
