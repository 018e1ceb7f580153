/*
 * Tests the packed archive: the fixed header's byte layout and text forms, the pinned keys, the
 * scan that indexes and verifies entries or fails with one line, and reads of entries from an
 * archive loaded out of a temporary folder. The scan helpers pass a mutable copy of the bytes and
 * check that the scan left it unchanged. PackedRead writes a six-entry archive and loads it before
 * each read test, and failures of the read forms either come back as a line or print that line and
 * end the process with status 1.
 */
#include "files/packed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <variant>

#include "archive_builder.h"
#include "child.h"
#include "death.h"

namespace fp = files::packed;
using testsupport::archiveEntry;
using testsupport::putWord;

namespace {

// Scans a mutable copy and compares it afterwards, so a scan that alters the bytes it verifies
// fails the test.
fp::ScanResult scan(std::string bytes) {
    std::vector<std::uint8_t> buffer(bytes.begin(), bytes.end());
    fp::ScanResult r = fp::scanArchive(buffer.data(), buffer.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), bytes) << "the scan must leave the bytes as they were";
    return r;
}

std::vector<fp::File> scanOk(const std::string& bytes) {
    fp::ScanResult r = scan(bytes);
    // A rejected archive counts as a test failure here, and an empty index comes back so the
    // caller can go on.
    if (auto* f = std::get_if<fp::ScanFailure>(&r)) ADD_FAILURE() << f->line;
    return std::holds_alternative<fp::ScanFailure>(r) ? std::vector<fp::File>{} : std::get<std::vector<fp::File>>(r);
}

std::string scanFailure(const std::string& bytes) {
    fp::ScanResult r = scan(bytes);
    // "(accepted)" stands for a scan that found no fault, so an unexpected success reads plainly
    // in the failure message.
    return std::holds_alternative<fp::ScanFailure>(r) ? std::get<fp::ScanFailure>(r).line : "(accepted)";
}

}  // namespace

TEST(PackedHeader, RoundTripsAndLaysOutTheFields) {
    fp::File f;
    f.f_name = "Shaders/blur.vsh";
    f.f_hash = files::md5::MD5{0x04030201u, 5, 6, 0xfffffff7u};
    f.f_format = fp::Format{true, true};
    f.f_len = 1234;
    f.f_offset = 999;  // not part of the header
    std::string raw(2 * fp::headerSize, '\x55');
    // Writes into the second header-sized slot; the first stays 0x55 filler, which shows nothing
    // is written before the slot.
    fp::headerWriteAt(raw.data(), 1, f);
    const std::string h = raw.substr(fp::headerSize);

    // Name length 16 as a little-endian word, then the name padded with zeros to 60 bytes, at
    // offsets 4 to 63.
    EXPECT_EQ(h.substr(0, 4), std::string("\x10\0\0\0", 4));
    EXPECT_EQ(h.substr(4, 16), "Shaders/blur.vsh");
    EXPECT_EQ(h.substr(20, 44), std::string(44, '\0'));
    // The digest sits at 64 in raw RFC order: the first word 0x04030201, stored little-endian,
    // gives bytes 01 02 03 04.
    EXPECT_EQ(h.substr(64, 4), "\x01\x02\x03\x04");
    // In the format word at 80, bit 0 is encrypted and bit 1 is compressed, so {true, true} is 3;
    // the length 1234 = 0x4d2 follows at 84.
    EXPECT_EQ(h.substr(80, 4), std::string("\x03\0\0\0", 4));
    EXPECT_EQ(h.substr(84, 4), std::string("\xd2\x04\0\0", 4));

    const fp::File back = fp::headerReadOff(raw.data(), fp::headerSize);
    // f_offset is not stored in the header, so reading back gives 0 in its place.
    EXPECT_EQ(fp::showFile(back), fp::showFile(fp::File{f.f_name, f.f_hash, f.f_format, 1234, 0}));
    EXPECT_EQ(fp::nameBytesReadAt(raw.data() + fp::headerSize, 0),
              std::vector<std::uint8_t>(f.f_name.begin(), f.f_name.end()));
}

TEST(PackedHeader, NameFieldLimitsAndFlagBits) {
    std::string field(fp::nameFieldSize, '\x55');
    // A 60-byte name fills the field exactly; one more byte throws length_error.
    fp::nameWrite(field.data(), std::string(60, 'n'));
    EXPECT_EQ(fp::nameRead(field.data()), std::string(60, 'n'));
    fp::nameBytesWrite(field.data(), {});
    // An empty name zeroes the whole field.
    EXPECT_EQ(field, std::string(fp::nameFieldSize, '\0'));
    EXPECT_THROW(fp::nameWrite(field.data(), std::string(61, 'n')), std::length_error);

    std::string flags(4, '\0');
    putWord(flags, 0, 0xfffffffcu);  // bits above 1 mean nothing
    // Only bits 0 and 1 are read, and 0xfffffffc has both clear, so both flags read as False.
    EXPECT_EQ(fp::showFormat(fp::formatRead(flags.data())), "Format {isEncrypted = False, isCompressed = False}");
    fp::formatWrite(flags.data(), fp::Format{false, true});
    // {false, true} sets bit 1 alone, giving the word 2.
    EXPECT_EQ(flags, std::string("\x02\0\0\0", 4));
}

TEST(PackedHeader, RecordTextForm) {
    // In the shown name, the quote, the backslash and the newline are escaped, byte 1 becomes \1,
    // and \& follows it because a digit comes next that would otherwise be read as part of the
    // number.
    const fp::File f{"a\"b\\c\n\x01" "2", files::md5::MD5{1, 2, 3, 4}, fp::Format{true, false}, 10, 88};
    EXPECT_EQ(fp::showFile(f),
              "File {f_name = \"a\\\"b\\\\c\\n\\1\\&2\", f_hash = 00000001:00000002:00000003:00000004, "
              "f_format = Format {isEncrypted = True, isCompressed = False}, f_len = 10, f_offset = 88}");
}

// The keys and an entry's digest against values computed once outside this
// code: a 30-line python3 script with MT19937 written from its published
// definition (checked against its known 10000th output from seed 5489,
// 4123659995), each key byte the top eight bits of a draw from seeds 41903
// (A) and 20061 (B), and hashlib.md5 of the entry XOR-ed with key B, printed
// as four little-endian words. The entry is 70001 bytes, byte i being
// (7 i + i div 251) mod 256: past 64 KiB and past any whole number of keys.
TEST(PackedKeys, KeysAndALargeEntrysDigestAreThePinnedValues) {
    const std::vector<std::uint8_t> a(fp::archiveKeyA(), fp::archiveKeyA() + 8);
    const std::vector<std::uint8_t> b(fp::archiveKeyB(), fp::archiveKeyB() + 8);
    EXPECT_EQ(a, (std::vector<std::uint8_t>{0x87, 0xeb, 0xe5, 0xd0, 0x6b, 0x5c, 0xe7, 0xdd}));
    EXPECT_EQ(b, (std::vector<std::uint8_t>{0x88, 0x59, 0x88, 0xb2, 0x9f, 0x63, 0xc7, 0x6f}));

    std::vector<std::uint8_t> entry(70001);
    for (std::size_t i = 0; i < entry.size(); ++i) entry[i] = std::uint8_t(i * 7 + i / 251);
    // keyedHash with key B is the digest that archiveEntry stores in each header.
    const files::md5::MD5 d =
        files::md5::keyedHash(entry.data(), fp::archiveKeyB(), std::int32_t(entry.size()), fp::archiveKeyLength);
    EXPECT_EQ(files::md5::md5Show(d), "c930a92d:09b6ab15:5aeb2ee3:fcf9f6f9");
}

TEST(PackedScan, IndexesEntriesInFileOrder) {
    // The default flags of 1 mean scrambled; empty has flags 0 and no data; dup repeats the first
    // name with 0xfffffff1, whose bit 0 marks it scrambled while bit 1 is clear.
    const std::string first = archiveEntry("moire01.jpg", "0123456789");
    const std::string empty = archiveEntry("empty", "", 0);
    const std::string dup = archiveEntry("moire01.jpg", std::string(5000, 'x'), 0xfffffff1u);
    const std::vector<fp::File> index = scanOk(first + empty + dup);
    ASSERT_EQ(index.size(), 3u);
    EXPECT_EQ(index[0].f_name, "moire01.jpg");
    // Offsets point at the data just after each 88-byte header: 88, then 88 + 10 + 88 = 186, then
    // 186 + 0 + 88 = 274.
    EXPECT_EQ(index[0].f_offset, 88);
    EXPECT_EQ(index[0].f_len, 10);
    EXPECT_TRUE(index[0].f_format.isEncrypted);
    EXPECT_EQ(index[1].f_offset, 88 + 10 + 88);
    EXPECT_EQ(index[1].f_len, 0);
    // An empty entry stores the digest of no bytes.
    EXPECT_EQ(files::md5::md5Show(index[1].f_hash), files::md5::md5Show(files::md5::md5OfBuffer("", 0)));
    EXPECT_EQ(index[2].f_offset, 88 + 10 + 88 + 88);
    // Both entries of a repeated name are kept, in file order.
    EXPECT_EQ(index[2].f_name, "moire01.jpg");
}

TEST(PackedScan, CompressedEntriesPassVerification) {
    // Flags 3 set the compressed bit; the scan still accepts the entry, and reading it fails later
    // with its own line.
    EXPECT_EQ(scanOk(archiveEntry("packed.bin", "abc", 3)).size(), 1u);
}

TEST(PackedScan, ScrambledCopiesOfEqualDataAreStoredEqually) {
    const std::string a = archiveEntry("a", "same bytes"), b = archiveEntry("b", "same bytes");
    // Each entry is scrambled from the start of the key, so equal data gives equal stored bytes,
    // and those differ from the plain text.
    EXPECT_EQ(a.substr(88), b.substr(88));
    EXPECT_NE(a.substr(88), "same bytes");
}

TEST(PackedScan, ACorruptedByteNamesTheFirstBadEntry) {
    for (std::uint32_t flags : {0u, 1u}) {
        const std::string good = archiveEntry("good.png", "fine", flags);
        std::string bad = archiveEntry("bad.png", std::string(300, 'q'), flags);
        // Flips a bit in the last of bad's 300 data bytes and also damages later's only data byte;
        // the line names bad.png, the first faulty entry in file order.
        bad[88 + 299] ^= 0x20;
        std::string later = archiveEntry("later.png", "x", flags);
        later[88] ^= 1;
        EXPECT_EQ(scanFailure(good + bad + later), "data corrupted: bad.png") << "flags " << flags;
    }
}

TEST(PackedScan, ReadsTheArchiveOnceFrontToBackAndStopsAtAReaderFailure) {
    // Entries longer than one read, of lengths that are no multiple of the key
    // length, scrambled and plain.
    std::string big(150001, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
    const std::string bytes = archiveEntry("big", big) + archiveEntry("plain", big.substr(3), 0) + archiveEntry("c", "y");
    std::size_t at = 0;
    // Each reader copies the next n bytes and advances at, or returns its own line if the read
    // would reach past failFrom; at is shared so the test can see how far the scan read.
    auto reader = [&](std::size_t failFrom) {
        return [&, failFrom](std::uint8_t* into, std::size_t n) -> std::optional<std::string> {
            if (at + n > failFrom) return "the reader's own line";
            std::memcpy(into, bytes.data() + at, n);
            at += n;
            return std::nullopt;
        };
    };
    const fp::ScanResult whole = fp::scanArchiveStream(bytes.size(), reader(bytes.size()));
    ASSERT_TRUE(std::holds_alternative<std::vector<fp::File>>(whole));
    EXPECT_EQ(std::get<std::vector<fp::File>>(whole).size(), 3u);
    // at equal to the size shows the scan asked for every byte in order and for nothing more.
    EXPECT_EQ(at, bytes.size());

    // Failing on the first read, partway through big, and on the last byte; each time the scan
    // must hand back the reader's line as it is.
    for (std::size_t failFrom : {std::size_t(0), std::size_t(100000), bytes.size() - 1}) {
        at = 0;
        const fp::ScanResult r = fp::scanArchiveStream(bytes.size(), reader(failFrom));
        ASSERT_TRUE(std::holds_alternative<fp::ScanFailure>(r)) << failFrom;
        EXPECT_EQ(std::get<fp::ScanFailure>(r).line, "the reader's own line") << failFrom;
    }
}

TEST(PackedScan, RejectsArchivesOutsideTheFormat) {
    const std::string ok = archiveEntry("a.txt", "0123456789");
    std::string longName = ok;
    // A name length of 61, one above the 60-byte field.
    putWord(longName, 0, 61);
    std::string negative = ok;
    // A length of -1 when read as a signed word.
    putWord(negative, 84, 0xffffffffu);
    std::string pastEnd = ok;
    // A length of 11 where only 10 bytes follow, one byte past the end.
    putWord(pastEnd, 84, 11);
    std::string huge = ok + ok;
    // 98 is one whole entry (88 + 10), so this sets the second entry's length to 0x7fffffff; its
    // offset plus that length passes the signed 32-bit range and must still be reported as running
    // past the end.
    putWord(huge, 98 + 84, 0x7fffffffu);

    const struct {
        const char* what;
        std::string bytes;
        std::string line;
    } cases[] = {
        {"empty", "", "fatal error: archive damaged: empty archive"},
        {"shorter than a header", ok.substr(0, 87), "fatal error: archive damaged: truncated entry header at offset 0"},
        {"trailing partial entry", ok + ok.substr(0, 50),
         "fatal error: archive damaged: truncated entry header at offset 98"},
        {"name length above 60", longName, "fatal error: archive damaged: name length 61 above 60 at offset 0"},
        {"negative length", negative, "fatal error: archive damaged: negative data length in entry a.txt at offset 0"},
        {"data past the end", pastEnd,
         "fatal error: archive damaged: data of entry a.txt runs past the end at offset 0"},
        {"length near the 32-bit limit", huge,
         "fatal error: archive damaged: data of entry a.txt runs past the end at offset 98"},
    };
    // The offset in each line is where the faulty entry's header starts: 0 for the first entry, 98
    // for the second.
    for (const auto& c : cases) EXPECT_EQ(scanFailure(c.bytes), c.line) << c.what;
}

// Reading entries back from a file in a temporary demo directory.
class PackedRead : public testing::Test {
protected:
    void SetUp() override {
        // Six entries: two named moire01.jpg, a plain one with flags 0, an empty one, a shader
        // path, and one with flags 2, the compressed bit.
        archive_ = archiveEntry("moire01.jpg", "scrambled first") + archiveEntry("plain", "plain bytes", 0) +
                   archiveEntry("nothing", "") + archiveEntry("moire01.jpg", "second copy") +
                   archiveEntry("Shaders/blur.vsh", "void main() {}") + archiveEntry("squeezed", "zz", 2);
        dir_.write("stuff.dat", archive_);
        // loadArchive gives nullopt when it succeeds; every read in these tests goes through the
        // index it loaded.
        ASSERT_EQ(fp::loadArchive(dir_.file("stuff.dat")), std::nullopt);
    }
    testsupport::TempDir dir_;
    std::string archive_;
};

TEST_F(PackedRead, GivesThePlainBytesOfTheFirstEntryOfAName) {
    // The first of the repeated names wins, and its scrambled data comes back plain.
    EXPECT_EQ(fp::readPackedBytes("moire01.jpg"), "scrambled first");
    EXPECT_EQ(fp::readPackedBytes("plain"), "plain bytes");
    EXPECT_TRUE(fp::readPackedFile("nothing").empty());
    EXPECT_EQ(fp::readPackedBytes("Shaders/blur.vsh"), "void main() {}");
    EXPECT_EQ(fp::getArchiveIndex().size(), 6u);
    // The first entry's data starts right after its 88-byte header.
    EXPECT_EQ(fp::lookupPacked("moire01.jpg").f_offset, 88);
}

TEST_F(PackedRead, NamesMatchExactly) {
    // Lookup is exact, so a different case, a backslash, a trailing space, the empty name and a
    // missing extension each print the not-found line and exit with 1.
    for (const char* name : {"Moire01.jpg", "Shaders\\blur.vsh", "moire01.jpg ", "", "moire01"})
        EXPECT_STDOUT_EXIT(fp::lookupPacked(name), 1, std::string("fatal error: file not found: ") + name + "\n") << name;
}

TEST_F(PackedRead, TheTryingFormGivesTheFailureLineAndGoesOn) {
    const auto line = [](const fp::PackedRead& r) {
        return std::holds_alternative<fp::ReadFailure>(r) ? std::get<fp::ReadFailure>(r).line : "(read)";
    };
    // An entry flagged compressed fails with its own line instead of returning bytes.
    EXPECT_EQ(line(fp::tryReadPackedFile("squeezed")), "compression not supported yet");
    EXPECT_EQ(line(fp::tryReadPackedFile("absent")), "fatal error: file not found: absent");
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(fp::tryReadPackedFile("plain")).size(), 11u);
    // The verified file itself cut short: no byte that was not read comes back.
    dir_.write("stuff.dat", archive_.substr(0, 100));
    EXPECT_EQ(line(fp::tryReadPackedFile("moire01.jpg")), "fatal error: archive damaged: short read of moire01.jpg");
}

TEST_F(PackedRead, ReadsTheVerifiedFileWhateverItsNameLeadsToLater) {
    // Another archive renamed into its place, as pack does, then nothing there.
    dir_.write("other", archiveEntry("Shaders/blur.vsh", "garbage") + archive_);
    ASSERT_EQ(std::rename(dir_.file("other").c_str(), dir_.file("stuff.dat").c_str()), 0);
    EXPECT_EQ(fp::readPackedBytes("Shaders/blur.vsh"), "void main() {}");
    std::remove(dir_.file("stuff.dat").c_str());
    EXPECT_EQ(fp::readPackedBytes("moire01.jpg"), "scrambled first");
}

// The verified file written over in place after start-up (dd conv=notrunc,
// cp over it): only bytes that match the digest checked at start-up are
// handed out; the rest end the show as a corrupt archive does.
TEST_F(PackedRead, BytesWrittenOverTheVerifiedFileAreRefused) {
    const auto line = [](const fp::PackedRead& r) {
        return std::holds_alternative<fp::ReadFailure>(r) ? std::get<fp::ReadFailure>(r).line : "(read)";
    };
    // The first entry's data starts at 88; plain's data follows 15 data bytes and a second header,
    // at 88 + 15 + 88 = 191.
    const std::size_t firstData = fp::headerSize;
    const std::size_t plainData = firstData + 15 + fp::headerSize;
    std::string sameLayout = archiveEntry("moire01.jpg", "scrambled FIRST") + archiveEntry("plain", "plain BYTES", 0) +
                             archiveEntry("nothing", "") + archiveEntry("moire01.jpg", "second copy") +
                             archiveEntry("Shaders/blur.vsh", "void main() {}") + archiveEntry("squeezed", "zz", 2);
    // A header rewritten to agree with its new data fools nothing: the
    // digest checked is the one read at start-up.
    std::string withHeader = archive_;
    const std::string forged = archiveEntry("plain", "PLAIN bytes", 0);
    // Replaces plain's whole entry with one whose header digest matches its new data; the length
    // is the same, so later offsets still hold.
    withHeader.replace(plainData - fp::headerSize, forged.size(), forged);

    const struct {
        const char* what;
        std::size_t at;
        std::string bytes;
        const char* name;
        const char* line;
    } cases[] = {
        {"a byte of a scrambled entry", firstData + 3, "\x01", "moire01.jpg", "data corrupted: moire01.jpg"},
        {"a byte of a plain entry", plainData, "P", "plain", "data corrupted: plain"},
        {"a compressed entry", archive_.size() - 1, "Z", "squeezed", "data corrupted: squeezed"},
        {"another archive of the same layout over it", 0, sameLayout, "plain", "data corrupted: plain"},
        {"an entry with its header's digest", 0, withHeader, "plain", "data corrupted: plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string changed = archive_;
        // Each change keeps the archive's size, so the loaded index still points at the same
        // entries.
        changed.replace(c.at, c.bytes.size(), c.bytes);
        dir_.write("stuff.dat", changed);
        EXPECT_EQ(line(fp::tryReadPackedFile(c.name)), c.line);
        // What was not touched still reads.
        EXPECT_EQ(fp::readPackedBytes("Shaders/blur.vsh"), "void main() {}");
        // Writing the original bytes back makes the read succeed again, which shows a refusal is
        // not remembered.
        dir_.write("stuff.dat", archive_);
        // squeezed goes back to its compression line once its bytes match again.
        EXPECT_EQ(line(fp::tryReadPackedFile(c.name)), c.name == std::string("squeezed") ? "compression not supported yet" : "(read)");
    }
    dir_.write("stuff.dat", sameLayout);
    // Through readPackedFile, the same refusal prints its line and ends the process with status 1.
    EXPECT_STDOUT_EXIT(fp::readPackedFile("moire01.jpg"), 1, "data corrupted: moire01.jpg\n");
}

TEST_F(PackedRead, FailuresEndTheProcess) {
    // Where tryReadPackedFile returns the failure line, readPackedFile prints it to standard
    // output and exits with 1.
    EXPECT_STDOUT_EXIT(fp::readPackedFile("squeezed"), 1, "compression not supported yet\n");
    // The archive shrank after the scan: no byte that was not read comes back.
    dir_.write("stuff.dat", archive_.substr(0, 100));
    EXPECT_STDOUT_EXIT(fp::readPackedFile("moire01.jpg"), 1, "fatal error: archive damaged: short read of moire01.jpg\n");
}
