// A copy of the parts of the source tree a script needs, with a build step
// that does nothing, and reading what it wrote into docs/; what a user does
// around a script: another build holding the lock, starting it from the
// clone's root with CDPATH naming another clone.
#pragma once

#include <child.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace scripttree {

// Copies scripts/<name> for each name (executable), the files the scripts
// source and the header they read the show's time offset from; puts a cmake
// that does nothing but note its arguments in cmake-calls first on the PATH
// that searchPath() gives.
inline void copyScripts(const testsupport::TempDir& tree, std::initializer_list<const char*> names) {
    namespace fs = std::filesystem;
    const fs::path source = TARVELON_SOURCE_DIR;
    fs::create_directories(tree.file("scripts"));
    for (const char* sourced : {"common.bash", "started.bash"})
        fs::copy_file(source / "scripts" / sourced, tree.file("scripts/") + sourced);
    for (const char* name : names) {
        fs::copy_file(source / "scripts" / name, tree.file("scripts/") + name);
        fs::permissions(tree.file("scripts/") + name, fs::perms::owner_all, fs::perm_options::add);
    }
    fs::create_directories(tree.file("src/sound"));
    fs::copy_file(source / "src/sound/sound.h", tree.file("src/sound/sound.h"));
    // The build step: already done.
    fs::create_directories(tree.file("bin"));
    tree.write("bin/cmake", "#!/bin/sh\necho \"$*\" >>\"$(dirname \"$0\")/../cmake-calls\"\n");
    fs::permissions(tree.file("bin/cmake"), fs::perms::owner_all, fs::perm_options::add);
}

inline std::string searchPath(const testsupport::TempDir& tree) {
    return tree.file("bin") + ":" + std::getenv("PATH");
}

// The names of the files in a folder of the tree.
inline std::vector<std::string> namesIn(const testsupport::TempDir& tree, const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tree.file(folder))) names.push_back(e.path().filename());
    return names;
}

// Holds <folder>/.run.lock as another script's build would, until let go.
class HeldLock {
public:
    explicit HeldLock(const std::string& folder) {
        std::filesystem::create_directories(folder);
        fd_ = ::open((folder + "/.run.lock").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) letGo();
    }
    ~HeldLock() { letGo(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return fd_ >= 0; }
    void letGo() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Reads the child's standard output into got until it holds the text, the
// child has ended or the patience is spent; true when the text came.
inline bool awaitOutput(const testsupport::Child& c, const std::string& text, std::string& got) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::patienceSeconds);
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{c.outFd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(c.outFd, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            if (n > 0) continue;
        }
        if (!testsupport::running(c)) break;
    }
    return got.find(text) != std::string::npos;
}

// Runs scripts/<name> with the arguments and returns how it ended. Typed at
// the tree's root when asked, reached by a path with a space, with CDPATH
// naming the other clone; when build/.run.lock is held as another build
// would, it must say it waits and build nothing until the lock is let go.
inline testsupport::RunResult runScript(const testsupport::TempDir& tree, const std::string& name,
                                        const std::vector<std::string>& args,
                                        std::map<std::string, std::string> env, bool typedAtRoot, bool lockHeld,
                                        const testsupport::TempDir& other) {
    namespace fs = std::filesystem;
    testsupport::TempDir place;
    HeldLock lock(tree.file("build"));
    if (!lockHeld) lock.letGo();
    std::vector<std::string> argv = {tree.file("scripts/" + name)};
    if (typedAtRoot) {
        env["CDPATH"] = other.path();
        fs::create_directory_symlink(tree.path(), place.file("a clone"));
        argv = {"/bin/sh", "-c", "cd \"$0\" && exec scripts/" + name + " \"$@\"", place.file("a clone")};
    }
    argv.insert(argv.end(), args.begin(), args.end());
    testsupport::Child child = testsupport::start(argv, env);
    std::string said;
    if (lockHeld) {
        const std::string waiting = "waiting for another build in build/ to end\n";
        EXPECT_TRUE(awaitOutput(child, waiting, said)) << "standard output so far:\n" << said;
        EXPECT_FALSE(fs::exists(tree.file("cmake-calls"))) << "it built while another build was under way";
        lock.letGo();
    }
    testsupport::RunResult r = testsupport::finish(child, testsupport::patienceSeconds);
    r.out = said + r.out;
    return r;
}

inline std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
    return v;
}

}  // namespace scripttree
