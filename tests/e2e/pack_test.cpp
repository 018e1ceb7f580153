// The archive writer and digest lister as commands, and what they write.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "archive_helpers.h"
#include "files/md5.h"

using archivetest::DemoDir;

namespace {

// Runs the hashes command on a single name and keeps only its first line, "name -> digest",
// dropping the trailing "ok." line, so the result can be spliced into the expected pack output. If
// the output has no newline, find gives npos and substr returns the whole text.
std::string digestLine(const DemoDir& d, const std::string& name) {
    const testsupport::RunResult r = d.run("hashes", {name});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out.substr(0, r.out.find('\n'));
}

}  // namespace

TEST(Pack, OneTenByteFileMakesOneScrambledEntry) {
    DemoDir d;
    d.write("ten.bin", "0123456789");
    const testsupport::RunResult r = d.run("pack", {"ten.bin"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string digest = digestLine(d, "ten.bin");
    // Pack echoes the same digest line that hashes prints for the file, so the expected text is
    // built from a real hashes run.
    EXPECT_EQ(r.out, "output = " + d.path() + "/stuff.dat\nprocessing ten.bin\nsize = 10\nreaded\n" + digest +
                         "\nok.\n");

    const std::string a = d.read("stuff.dat");
    // 98 bytes is an 88-byte entry header plus the 10 data bytes.
    ASSERT_EQ(a.size(), 98u);
    // The first four bytes hold 7 little-endian, which matches the length of "ten.bin".
    EXPECT_EQ(a.substr(0, 4), std::string("\x07\0\0\0", 4));
    // Bytes 4 to 63 are a 60-byte name field, zero-padded after the 7 name bytes.
    EXPECT_EQ(a.substr(4, 60), "ten.bin" + std::string(53, '\0'));
    // Bytes 64 to 79 hold the raw 16-byte digest, which must show the same text that hashes
    // printed.
    EXPECT_EQ(digest, "ten.bin -> " + files::md5::md5Show(files::md5::md5Read(a.data() + 64)));
    // Bytes 80 to 87 are two little-endian words, 1 and then the size 10.
    EXPECT_EQ(a.substr(80, 8), std::string("\x01\0\0\0\x0a\0\0\0", 8));
    // The payload from offset 88 must not be the plain input bytes.
    EXPECT_NE(a.substr(88), "0123456789");

    // Reading the entry back through archive_probe must give the original ten bytes.
    const testsupport::RunResult back = d.run("archive_probe", {"read", "ten.bin"});
    EXPECT_EQ(back.out, "oke\nten.bin: 0123456789\n");
    EXPECT_EQ(back.status, 0);
}

TEST(Pack, SkipsWhatIsNotAFileAndKeepsNamesAsTyped) {
    DemoDir d;
    std::filesystem::create_directories(d.file("work/Shaders"));
    d.write("work/Shaders/blur.vsh", "void main() {}");
    d.write("work/a.txt", "");
    // Run from another folder: inputs are relative to it, the archive lies beside pack.
    const testsupport::RunResult r = d.runIn(d.file("work"), "pack",
                                             {"missing", "a.txt/below", "Shaders", "Shaders/blur.vsh", "a.txt", "a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The missing path, the path below a regular file and the directory are passed over with no
    // output. Only the real files are processed, under the names as typed and with a.txt repeated.
    EXPECT_EQ(r.out, "output = " + d.path() + "/stuff.dat\n"
                     "processing Shaders/blur.vsh\nsize = 14\nreaded\n" + digestLine(d, "work/Shaders/blur.vsh").substr(5) +
                     "\nprocessing a.txt\nsize = 0\nreaded\na.txt -> d98c1dd4:04b2008f:980980e9:7e42f8ec"
                     "\nprocessing a.txt\nsize = 0\nreaded\na.txt -> d98c1dd4:04b2008f:980980e9:7e42f8ec\nok.\n");
    // Three 88-byte headers, with 14 data bytes for blur.vsh and 0 for each copy of a.txt. The
    // duplicate is written as a second entry.
    EXPECT_EQ(d.read("stuff.dat").size(), 88u + 14 + 88 + 88);

    const testsupport::RunResult back = d.run("archive_probe", {"read", "Shaders/blur.vsh", "a.txt"});
    EXPECT_EQ(back.out, "oke\nShaders/blur.vsh: void main() {}\na.txt: \n");
    EXPECT_EQ(back.status, 0);
}

TEST(Pack, ANameLongerThanSixtyBytesStopsAndKeepsTheOldArchive) {
    DemoDir d;
    const std::string longName(61, 'n');
    d.write("a.txt", "first");
    d.write(longName, "too long");
    d.write("b.txt", "never");
    d.write("stuff.dat", "old contents");
    const testsupport::RunResult r = d.run("pack", {"a.txt", longName, "b.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pack: " + longName + ": entry name longer than 60 bytes\n");
    // a.txt had already been processed and printed before the long name failed.
    EXPECT_EQ(r.out, "output = " + d.path() + "/stuff.dat\nprocessing a.txt\nsize = 5\nreaded\n" +
                         digestLine(d, "a.txt") + "\n");
    // The existing archive is left untouched after the failure.
    EXPECT_EQ(d.read("stuff.dat"), "old contents");

    // Exactly 60 bytes is the longest name that is accepted.
    d.write(std::string(60, 'n'), "fits");
    EXPECT_EQ(d.run("pack", {std::string(60, 'n')}).status, 0);
}

TEST(Pack, WritesTheFileALinkedArchiveLeadsToAndKeepsTheLinks) {
    namespace fs = std::filesystem;
    DemoDir d;
    d.write("a.txt", "abc");
    fs::create_directories(d.file("store"));
    d.write("store/archive", "old contents");
    // A chain of relative links, each read from its own folder.
    fs::create_symlink("store/link", d.file("stuff.dat"));
    fs::create_symlink("archive", d.file("store/link"));
    const testsupport::RunResult r = d.run("pack", {"a.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Both links must survive the write, so the data went to the final target, store/archive.
    EXPECT_EQ(fs::read_symlink(d.file("stuff.dat")), "store/link");
    EXPECT_EQ(fs::read_symlink(d.file("store/link")), "archive");
    // 91 is one 88-byte header plus the three bytes "abc".
    EXPECT_EQ(d.read("store/archive").size(), 88u + 3);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d.file("store"))) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the two original entries remain in store, with no extra file left beside the archive.
    EXPECT_EQ(names, (std::vector<std::string>{"archive", "link"}));
    const testsupport::RunResult back = d.run("archive_probe", {"read", "a.txt"});
    EXPECT_EQ(back.out, "oke\na.txt: abc\n");

    // Where the link leads to something that is not a regular file, nothing is put in its place.
    fs::remove(d.file("store/archive"));
    // The chain now ends at a FIFO, which pack must refuse to open as its output.
    ASSERT_EQ(::mkfifo(d.file("store/archive").c_str(), 0600), 0);
    const testsupport::RunResult fifo = d.run("pack", {"a.txt"});
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.out, "output = " + d.path() + "/stuff.dat\n");
    EXPECT_EQ(fifo.err, "pack: " + d.path() + "/stuff.dat: open: not a regular file\n");
    EXPECT_TRUE(fs::is_fifo(d.file("store/archive")));
    // The FIFO is kept, and nothing new is added next to it.
    EXPECT_EQ(std::distance(fs::directory_iterator(d.file("store")), fs::directory_iterator()), 2);
}

TEST(Hashes, ListsKeyedDigestsAndStopsAtTheFirstUnreadableFile) {
    DemoDir d;
    d.write("abc", "abc");
    d.write("empty", "");
    const testsupport::RunResult ok = d.run("hashes", {"empty", "abc"});
    EXPECT_EQ(ok.status, 0);
    // "empty -> " is 9 bytes, the digest 35 and the newline 1, making 45, and "abc -> " brings
    // this to 52.
    ASSERT_EQ(ok.out.substr(0, 52), "empty -> d98c1dd4:04b2008f:980980e9:7e42f8ec\nabc -> ");
    // The abc digest is also 35 characters, followed by a newline and "ok.\n".
    EXPECT_EQ(ok.out.size(), 52u + 35 + 1 + 4);
    EXPECT_EQ(ok.out.substr(ok.out.size() - 4), "ok.\n");

    const testsupport::RunResult bad = d.run("hashes", {"empty", "missing", "abc"});
    EXPECT_EQ(bad.status, 1);
    // abc is not listed, because processing stops at missing.
    EXPECT_EQ(bad.out, "empty -> d98c1dd4:04b2008f:980980e9:7e42f8ec\n");
    EXPECT_EQ(bad.err, "hashes: missing: open: No such file or directory\n");

    const testsupport::RunResult dir = d.run("hashes", {"."});
    EXPECT_EQ(dir.status, 1);
    // A directory fails at open with the system message for EISDIR.
    EXPECT_EQ(dir.err, "hashes: .: open: Is a directory\n");
}
