// Configuring stops at once, one line per missing outside file naming the
// Debian package to install, before any target is written; configuring again
// with nothing changed leaves what was built up to date.
#include <child.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(Configure, AgainLeavesTheImageCodeBuilt) {
    namespace fs = std::filesystem;
    testsupport::TempDir dir;
    const std::string build = dir.file("build");
    // Configuring gets the patience; building the image code from nothing,
    // the most a busy machine is slow at, three times that. The test's limit
    // has room for all four steps.
    const auto step = [&](const std::string& what, const std::vector<std::string>& argv, double seconds) {
        testsupport::progress(what);
        const auto r = testsupport::run(argv, {}, seconds);
        EXPECT_EQ(r.status, 0) << what << ": " << testsupport::describe(r);
        return r.status == 0;
    };
    const double configuring = testsupport::patienceSeconds, building = 3 * testsupport::patienceSeconds;
    const std::vector<std::string> configure = {CMAKE_PROGRAM, "-S", TARVELON_SOURCE_DIR, "-B", build,
                                                "-DTARVELON_TESTS=OFF", "-DTARVELON_BENCH=OFF"};
    const std::vector<std::string> make = {CMAKE_PROGRAM, "--build", build, "--target", "tv_files"};
    // The patched decoder header is written by configuring; the module that
    // includes it is the image code.
    const std::string header = build + "/src/files/stb/stb_image_fixed.h";
    const std::string library = build + "/src/files/libtv_files.a";
    if (!step("configuring", configure, configuring) || !step("building the image code", make, building)) return;
    const auto headerTime = fs::last_write_time(header), libraryTime = fs::last_write_time(library);
    if (!step("configuring again", configure, configuring) ||
        !step("building the image code again", make, building))
        return;
    EXPECT_EQ(fs::last_write_time(header), headerTime) << "the header was written again";
    EXPECT_EQ(fs::last_write_time(library), libraryTime) << "the image code was built again";
}

}  // namespace
