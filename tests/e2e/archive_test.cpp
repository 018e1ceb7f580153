// A program that opens the archive of its folder, run as a child process:
// every line and status of the start-up and of reading entries.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_helpers.h"
#include "files/packed.h"

using archivetest::DemoDir;
using archivetest::putWord;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A demo folder whose archive pack made from the given (name, contents).
struct PackedDir : DemoDir {
    explicit PackedDir(const Entries& entries) {
        std::vector<std::string> names;
        for (const auto& [name, data] : entries) {
            // Entry names may hold folders, as in "Shaders/blur.fsh", so the parent folders are
            // created before writing.
            std::filesystem::create_directories(std::filesystem::path(file(name)).parent_path());
            write(name, data);
            names.push_back(name);
        }
        // pack runs in the demo folder with names relative to it. The archive it writes is kept so
        // that tests can patch its bytes.
        const testsupport::RunResult r = run("pack", names);
        EXPECT_EQ(r.status, 0) << r.err;
        archive = read("stuff.dat");
    }
    // Overwrites stuff.dat so the next probe run opens the patched bytes, while archive still
    // holds the packed original.
    void rewrite(const std::string& bytes) const { write("stuff.dat", bytes); }
    std::string archive;
};

// Standard error defaults to empty, so any stray diagnostic fails. Fatal errors are expected on
// standard output.
void expectRun(const testsupport::RunResult& r, const std::string& out, int status, const std::string& err = "") {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
}

}  // namespace

TEST(Archive, OpensVerifiesAndReadsEntries) {
    PackedDir d(Entries{{"moire01.jpg", "jpeg bytes"}, {"empty", ""}, {"psy02.png", std::string(9000, 'p')}});
    // Reading the same name twice and reading an empty entry both succeed; "oke" is printed once,
    // after opening.
    expectRun(d.run("archive_probe", {"read", "moire01.jpg", "empty", "moire01.jpg"}),
              "oke\nmoire01.jpg: jpeg bytes\nempty: \nmoire01.jpg: jpeg bytes\n", 0);
    EXPECT_EQ(d.run("archive_probe", {"read", "psy02.png"}).out, "oke\npsy02.png: " + std::string(9000, 'p') + "\n");
}

TEST(Archive, MissingArchiveNamesItsFullPath) {
    DemoDir d;
    expectRun(d.run("archive_probe", {"read"}), "fatal error: file not found: " + d.path() + "/stuff.dat\n", 1);
    // A folder named stuff.dat is reported just like a missing file.
    std::filesystem::create_directory(d.file("stuff.dat"));
    expectRun(d.run("archive_probe", {"read"}), "fatal error: file not found: " + d.path() + "/stuff.dat\n", 1);
}

TEST(Archive, MissingExecutableIsFatal) {
    DemoDir d;
    expectRun(d.run("archive_probe", {"vanish"}), "fatal error: demo executable not found\n", 1);
}

TEST(Archive, NamesAreMatchedExactly) {
    PackedDir d(Entries{{"moire01.jpg", "x"}});
    // A change of case or a missing extension each gives not found, after a successful open.
    for (const std::string name : {"Moire01.jpg", "moire01.JPG", "moire01"})
        expectRun(d.run("archive_probe", {"read", name}), "oke\nfatal error: file not found: " + name + "\n", 1);
}

TEST(Archive, ACorruptedStoredByteIsDetected) {
    PackedDir d(Entries{{"first.png", "fine"}, {"second.png", "will be damaged"}, {"third.png", "fine too"}});
    std::string bad = d.archive;
    // 88 header bytes, 4 data bytes ("fine"), the second entry's 88 header bytes, then 3 more:
    // this flips the lowest bit of the fourth stored byte of second.png. No "oke" is printed, so
    // the damage is found at open, before first.png is read.
    bad[88 + 4 + 88 + 3] ^= 0x01;
    d.rewrite(bad);
    expectRun(d.run("archive_probe", {"read", "first.png"}), "data corrupted: second.png\n", 1);
}

TEST(Archive, RejectsMalformedArchives) {
    PackedDir d(Entries{{"a.txt", "0123456789"}});
    const std::string ok = d.archive;
    std::string longName = ok, negative = ok, pastEnd = ok;
    // Words are little-endian. As the expected messages show, offset 0 holds the name length and
    // offset 84 holds the data length.
    putWord(longName, 0, 200);
    // The top bit set makes this length read as negative.
    putWord(negative, 84, 0x80000000u);
    // 11 is one more than the 10 data bytes of a.txt.
    putWord(pastEnd, 84, 11);
    const std::string damaged = "fatal error: archive damaged: ";
    // ok.substr(0, 87) is one byte short of a header and follows the full first entry of 88 + 10
    // bytes, hence offset 98.
    const struct {
        std::string bytes, line;
    } cases[] = {
        {"", damaged + "empty archive"},
        {ok.substr(0, 40), damaged + "truncated entry header at offset 0"},
        {ok + ok.substr(0, 87), damaged + "truncated entry header at offset 98"},
        {longName, damaged + "name length 200 above 60 at offset 0"},
        {negative, damaged + "negative data length in entry a.txt at offset 0"},
        {pastEnd, damaged + "data of entry a.txt runs past the end at offset 0"},
    };
    for (const auto& c : cases) {
        d.rewrite(c.bytes);
        expectRun(d.run("archive_probe", {"read", "a.txt"}), c.line + "\n", 1);
    }
}

TEST(Archive, CompressedAndSeekRefusals) {
    PackedDir d(Entries{{"plain.txt", "plain data"}, {"zip.txt", "zipped"}});
    std::string a = d.archive;
    // Store both entries unscrambled, the second flagged as compressed.
    files::md5::xorBuffer(&a[88], files::packed::archiveKeyA(), 10, 4096);
    files::md5::xorBuffer(&a[88 + 10 + 88], files::packed::archiveKeyA(), 6, 4096);
    // The word at offset 80 is a per-entry flag: 0 for the first entry, and 2 for the second,
    // which then reads as compressed.
    putWord(a, 80, 0);
    putWord(a, 88 + 10 + 80, 2);
    d.rewrite(a);
    expectRun(d.run("archive_probe", {"read", "plain.txt", "zip.txt"}),
              "oke\nplain.txt: plain data\ncompression not supported yet\n", 1);
    expectRun(d.run("archive_probe", {"handle", "plain.txt"}), "oke\nplain data\n", 0);
    expectRun(d.run("archive_probe", {"handle", "zip.txt"}), "oke\nseeking at compressed data\n", 1);

    // Left as pack scrambled it, so seeking is refused for that reason instead.
    PackedDir scrambled(Entries{{"s.txt", "scrambled"}});
    expectRun(scrambled.run("archive_probe", {"handle", "s.txt"}), "oke\nseeking at encrypted data\n", 1);
}

TEST(Archive, ANonImageEntryFailsAtItsFirstUse) {
    PackedDir d(Entries{{"Shaders/blur.fsh", "void main() {}"}});
    // The entry loads; only its use as an image fails, and that failure reaches standard error
    // through the top-level report.
    expectRun(d.run("archive_probe", {"image", "Shaders/blur.fsh"}), "oke\nloaded\n", 1,
              "archive_probe: Files\\Packed:272:0-22: Non-exhaustive patterns in function fromRight\n");
    expectRun(d.run("archive_probe", {"image", "fak.jpg"}), "oke\nfatal error: file not found: fak.jpg\n", 1);
}

// An executable path longer than the first 512-unit query is read whole.
TEST(Archive, WorksFromADeepFolder) {
    PackedDir d(Entries{{"deep.txt", "found"}});
    std::string deep = d.path();
    while (deep.size() < 1200) deep += "/a-rather-long-folder-name-to-make-the-path-long";
    std::filesystem::create_directories(deep);
    // The archive is copied next to the probe, which looks for stuff.dat in its own folder.
    for (const char* f : {"archive_probe", "stuff.dat"}) testsupport::copyFile(d.file(f), deep + "/" + f);
    std::vector<std::string> argv = {deep + "/archive_probe", "demo"};
    // With "demo" the probe prints its folder with a trailing slash, which must equal the whole
    // long path.
    expectRun(testsupport::run(argv), deep + "/\n", 0);
    argv = {deep + "/archive_probe", "read", "deep.txt"};
    expectRun(testsupport::run(argv), "oke\ndeep.txt: found\n", 0);
}
