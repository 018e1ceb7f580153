/*
 * Checks the module-path functions against the path the kernel gives for /proc/self/exe: the
 * running program by default or for a null handle, a shared object loaded with dlopen, a buffer
 * grown from small start sizes, and the count a fixed buffer reports.
 */
#include "util/module_path.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "util/failure.h"

using namespace util::module_path;

namespace {
std::string kernelExePath() {
    char buf[PATH_MAX + 1];
    // readlink writes no terminating zero, so the string is built from the returned length; a
    // failure gives an empty string.
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    return std::string(buf, n > 0 ? std::size_t(n) : 0);
}
}  // namespace

TEST(ModulePath, IsTheRunningExecutable) {
    EXPECT_EQ(getModulePath(), kernelExePath());
    EXPECT_EQ(getModulePathOf(nullptr), kernelExePath());
}

// Too small a buffer is doubled until the whole path fits; it is never cut.
TEST(ModulePath, GrowsTheBufferUntilThePathFits) {
    for (std::int32_t n : {1, 2, 7, 16}) EXPECT_EQ(getModulePathWith(n, nullptr), kernelExePath()) << n;
}

TEST(ModulePath, ReportsTruncationLikeTheModuleQuery) {
    const std::string full = kernelExePath();
    std::string buf(full.size() + 8, '#');
    // A buffer shorter than the path reports its own size, 4 for 4; only one byte more than the
    // path's length gives back that length, and the c_str comparison then shows the whole path was
    // stored with its end.
    EXPECT_EQ(moduleFileName(nullptr, buf.data(), 4), 4);
    EXPECT_EQ(moduleFileName(nullptr, buf.data(), std::int32_t(full.size())), std::int32_t(full.size()));
    EXPECT_EQ(moduleFileName(nullptr, buf.data(), std::int32_t(full.size() + 1)), std::int32_t(full.size()));
    EXPECT_EQ(buf.c_str(), full);
    EXPECT_EQ(moduleFileName(nullptr, buf.data(), 0), 0);
}

TEST(ModulePath, NamesALoadedSharedObject) {
    void* lib = dlopen("libm.so.6", RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    const std::string path = getModulePathOf(lib);
    EXPECT_NE(path.find("libm.so.6"), std::string::npos) << path;
    // Starting from 3 bytes must still reach the same full path.
    EXPECT_EQ(getModulePathWith(3, lib), path);
    dlclose(lib);
}

TEST(ModulePath, NoAnswerIsRaisedAsAMessage) {
    try {
        // A start size of 0 is expected to get no answer, raised as util::MessageError.
        getModulePathWith(0, nullptr);
        ADD_FAILURE();
    } catch (const util::MessageError& e) {
        EXPECT_STREQ(e.what(), "getModulePath: unknown error");
    }
}
