// What the programs do when what they are given is hostile or broken: closed
// standard streams, window sizes the display cannot take, special files where
// regular ones belong, archives that would be lost, signals while they work,
// images no texture could hold or in formats the show does not take. One
// table: each row runs the real program in a fresh demo folder through
// /bin/sh (so a row can close streams or build a pipe) and checks the exact
// lines and the status.
//
// Adding a row: give it a name and a shell command run in the demo folder
// (`exec ./tarvelon ...` keeps the program's own status); prepare the folder,
// set the environment, send a signal once some evidence shows up, press
// Escape once the show's window is up, or check the folder afterwards as
// needed. The folder holds the audio library's double; a case that is the
// real library's own copies the real one in (withRealLibrary, realAudio).
// "{dir}" in the expected lines stands for the demo folder.
//
// Beside the table: the archive replaced while the show starts, with the show
// held at a chosen line of its start-up.
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <stb_image_write.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "archive_builder.h"
#include "bass_double.h"
#include "child.h"
#include "entry_demo.h"
#include "files/md5.h"
#include "files/packed.h"
#include "foreign_images.h"
#include "gl_context.h"
#include "show_demo.h"

namespace {

namespace fs = std::filesystem;

// The show, the archive commands and what the show's start-up reads, with
// the audio library's double in place of the real one.
struct Demo : testsupport::TempDir {
    std::string missing;
    Demo() {
        for (const char* name : {"tarvelon", "pack", "hashes", "stuff.dat", "zaj2.ogg"}) {
            if (entrytest::inDemo(name)) copyFromDemo({name});
            else missing += std::string(" no ") + name + " in the build's demo folder;";
        }
        testsupport::copyFile(bassdouble::libraryPath(), file("libbass.so"));
        write("a.txt", "some words\n");
    }
    std::string expand(std::string text) const {
        for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, path());
        return text;
    }
    // Temporary files pack left beside the archive.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("stuff.dat.", 0) == 0) found.push_back(name);
        }
        return found;
    }
};

struct Row {
    std::string name;
    std::string command;  // run by /bin/sh in the demo folder
    std::string out, err;
    int status = 0;
    std::map<std::string, std::string> env = {};
    std::function<void(Demo&)> prepare = {};
    // When set, the signal goes to the program as soon as `evidence` holds.
    int signal = 0;
    std::function<bool(const Demo&, int pid)> evidence = {};
    bool anyOut = false;  // what a signal cut short is not compared
    std::function<void(const Demo&)> check = {};
    // When set, Escape is pressed in the show's window once it is up; `out`
    // is then what comes before the "ESC pressed" line(s).
    bool escape = false;
    // Why this machine cannot run the row, if it cannot.
    std::string cannotRun = {};
};

// The show's double ends it at its first frame: the music clock is past the end.
const std::map<std::string, std::string> showEndsAtOnce = {
    {"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809570)}, {"TV_BASS_UPDATE_MS", "0"}};

std::map<std::string, std::string> with(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& more) {
    for (const auto& [k, v] : more) env[k] = v;
    return env;
}

const std::string sizeLimitsX = "the window system takes sizes from (1,1) to (65535,65535)";

std::string refused(const std::string& size, const std::string& limits) {
    return "tarvelon: window size " + size + " refused: " + limits + "\n";
}

struct DriverLimits {
    int width = 0, height = 0;
    std::string text() const {
        return "the OpenGL driver takes sizes from (1,1) to (" + std::to_string(width) + "," +
               std::to_string(height) + ")";
    }
};

DriverLimits driverLimits() {
    testsupport::ensureGLContext(16, 16);
    GLint texture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    return {std::min(texture, viewport[0]), std::min(texture, viewport[1])};
}

// A grey PNG of w x h pixels.
std::string greyPng(int w, int h) {
    std::string out, pixels(std::size_t(w) * std::size_t(h), char(128));
    stbi_write_png_to_func(
        [](void* to, void* data, int n) { static_cast<std::string*>(to)->append(static_cast<char*>(data), std::size_t(n)); },
        &out, w, h, 1, pixels.data(), w);
    return out;
}

// The show's first image replaced by these bytes: the first entry of a name
// wins, so they shadow the one in the archive.
std::function<void(Demo&)> firstImage(std::string bytes) {
    return [bytes](Demo& d) {
        d.write("stuff.dat", testsupport::archiveEntry("moire01.jpg", bytes) + d.read("stuff.dat"));
    };
}

// What the show says when its first image cannot be decoded.
const std::string imageRoadOut = "Just (64,48)\noke\nplaying @ double audio device\n";
const std::string imageRoadErr = "tarvelon: Files\\Packed:272:0-22: Non-exhaustive patterns in function fromRight\n";

// The archive is exactly what it was before the row ran, and pack left nothing behind.
std::function<void(Demo&)> rememberArchive(std::shared_ptr<std::string> copy) {
    return [copy](Demo& d) { *copy = d.read("stuff.dat"); };
}
std::function<void(const Demo&)> archiveUntouched(std::shared_ptr<std::string> copy) {
    return [copy](const Demo& d) {
        EXPECT_EQ(d.read("stuff.dat"), *copy);
        EXPECT_EQ(d.leftovers(), std::vector<std::string>{});
    };
}

// Many inputs, so pack's progress lines outgrow the pipe nobody reads: pack
// waits in a write with its temporary archive half made.
std::string manyInputs() {
    std::string args;
    for (int i = 0; i < 4000; ++i) args += " a.txt";
    return args;
}

// The show with the real audio library on SDL's silent driver, where the
// case is the library's own.
const std::map<std::string, std::string> realAudio = {{"SDL_AUDIODRIVER", "dummy"}};
const std::function<void(Demo&)> withRealLibrary = [](Demo& d) { d.copyFromDemo({"libbass.so"}); };

// The music is something no stream can be read from, or that the library
// refuses to play: the show says why in one line and plays on in silence
// until Escape.
Row musicUnreadable(const std::string& name, std::function<void(Demo&)> makeMusic,
                    const std::string& reason = "the file cannot be read") {
    // Large enough to hold the point the show moves the pointer to, where Escape lands.
    Row row{name, "exec ./tarvelon '(320,240)'",
            showtest::startupLines("(320,240)", showtest::realDeviceDescription(), showtest::vsyncLineOnThisDisplay()),
            "tarvelon: cannot open the music {dir}/zaj2.ogg: " + reason + "\n", 0, realAudio};
    row.prepare = [makeMusic](Demo& d) {
        withRealLibrary(d);
        fs::remove(d.file("zaj2.ogg"));
        makeMusic(d);
    };
    row.escape = true;
    return row;
}

// The pages of an Ogg stream, each with the granule position it ends at.
struct OggPage {
    std::size_t at = 0, size = 0;
    std::int64_t granule = 0;
};
std::vector<OggPage> oggPages(const std::string& ogg) {
    std::vector<OggPage> pages;
    for (std::size_t at = 0; at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0;) {
        const auto segments = static_cast<unsigned char>(ogg[at + 26]);
        std::size_t size = 27 + segments;
        for (std::size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i) size += static_cast<unsigned char>(ogg[at + 27 + i]);
        OggPage page{at, size, 0};
        std::memcpy(&page.granule, ogg.data() + at + 6, 8);
        pages.push_back(page);
        at += size;
    }
    return pages;
}

// The music is shorter than the show needs: the show says so in one line
// naming the file and its length, then plays on, its music looping, until
// Escape. `music` is the build's music made shorter; its length as the
// library reports it (in frames) gives the line.
Row musicTooShort(const std::string& name, const std::string& music, std::int64_t frames) {
    // The library's length in whole milliseconds, as the show reads it.
    const int ms = static_cast<int>(static_cast<double>(frames * 4) / 176400 * 1000);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%d.%03d", ms / 1000, ms % 1000);
    Row row{name, "exec ./tarvelon '(320,240)'",
            showtest::startupLines("(320,240)", showtest::realDeviceDescription(), showtest::vsyncLineOnThisDisplay()),
            "tarvelon: the music {dir}/zaj2.ogg lasts " + std::string(seconds) +
                " s, shorter than the 154.412 s the show needs\n",
            0, realAudio};
    row.prepare = [music](Demo& d) {
        withRealLibrary(d);
        d.write("zaj2.ogg", music);
    };
    row.escape = true;
    return row;
}

// The build's music cut after its first page that reaches seven seconds, as
// a tool that cuts whole pages would leave it (no end-of-stream mark).
Row musicCutToSevenSeconds() {
    const std::string ogg = testsupport::readFile(testsupport::buildDemoDir() + "/zaj2.ogg");
    for (const OggPage& page : oggPages(ogg))
        if (page.granule >= 7 * 44100)
            return musicTooShort("zaj2.ogg cut to seven seconds", ogg.substr(0, page.at + page.size), page.granule);
    return {"zaj2.ogg cut to seven seconds: the build's music is not seven seconds long", "exit 1", "", "", 0};
}

// The build's music, its identification header claiming another channel
// count and rate.
std::string musicOfFormat(int channels, std::uint32_t rate) {
    std::string ogg = testsupport::readFile(testsupport::buildDemoDir() + "/zaj2.ogg");
    const std::vector<OggPage> pages = oggPages(ogg);
    if (pages.empty()) return ogg;
    auto* bytes = reinterpret_cast<unsigned char*>(ogg.data()) + pages[0].at;
    const long header = 27 + bytes[26];
    bytes[header + 11] = static_cast<unsigned char>(channels);
    std::memcpy(bytes + header + 12, &rate, 4);
    ogg_page page{bytes, header, bytes + header, static_cast<long>(pages[0].size) - header};
    ogg_page_checksum_set(&page);
    return ogg;
}

// The build's music whole, its last page claiming to end at frame 1.
Row musicEndingAtFrameOne() {
    std::string ogg = testsupport::readFile(testsupport::buildDemoDir() + "/zaj2.ogg");
    const std::vector<OggPage> pages = oggPages(ogg);
    if (pages.empty()) return {"zaj2.ogg ending at frame 1: the build's music has no pages", "exit 1", "", "", 0};
    const OggPage last = pages.back();
    const std::int64_t one = 1;
    std::memcpy(ogg.data() + last.at + 6, &one, 8);
    // Its checksum made anew, so the page itself is sound.
    auto* bytes = reinterpret_cast<unsigned char*>(ogg.data()) + last.at;
    const long header = 27 + bytes[26];
    ogg_page page{bytes, header, bytes + header, static_cast<long>(last.size) - header};
    ogg_page_checksum_set(&page);
    return musicTooShort("zaj2.ogg whose last granule position is 1", ogg, 1);
}

// The build's music followed by 256 MiB of zeros (a hole, so no disk space),
// as a preallocated or partly written download leaves it: the show starts as
// it does without them and plays until Escape.
Row musicPaddedWithZeros() {
    Row row{"zaj2.ogg followed by 256 MiB of zeros", "exec ./tarvelon '(320,240)'",
            showtest::startupLines("(320,240)", showtest::realDeviceDescription(), showtest::vsyncLineOnThisDisplay()),
            "", 0, realAudio};
    row.prepare = [](Demo& d) {
        withRealLibrary(d);
        const std::string music = d.file("zaj2.ogg");
        ASSERT_EQ(::truncate(music.c_str(), static_cast<off_t>(fs::file_size(music) + (256u << 20))), 0);
    };
    row.escape = true;
    return row;
}

// A signal while the show plays with the real library ends it at once by that
// signal: nothing in the show or the library may catch it and carry on.
Row signalWhilePlaying(const std::string& name, int signal) {
    Row row{name, "exec ./tarvelon '(64,48)'", "", "", 128 + signal, realAudio, withRealLibrary, signal};
    // The audio device is open before the window is made, so the window is up
    // only once anything the audio start-up installs is in place.
    row.evidence = [](const Demo&, int) { return !entrytest::showWindow().empty(); };
    row.anyOut = true;
    return row;
}

// The keyed digest pack prints for a file holding data.
std::string keyedDigest(std::string data) {
    namespace fp = files::packed;
    return files::md5::md5Show(
        files::md5::keyedHash(data.data(), fp::archiveKeyB(), std::int32_t(data.size()), fp::archiveKeyLength));
}

// Root searches and reads any folder: run as root, the command goes without
// the capabilities that let it, so permissions hold for it as for anyone.
const char* const withoutRootsReach = "setpriv --bounding-set=-dac_override,-dac_read_search ";

std::string asAnyone(const std::string& command) {
    return std::string("exec ") + (::geteuid() == 0 ? withoutRootsReach : "") + command;
}

std::string whyNotAsAnyone() {
    if (::geteuid() != 0) return "";
    const testsupport::RunResult r = testsupport::run({"/bin/sh", "-c", std::string(withoutRootsReach) + "true"});
    return r.status == 0 ? "" : "root cannot give up reading every folder here: " + r.err;
}

std::string programOf(int pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).filename().string();
}

std::vector<Row> rows() {
    const DriverLimits driver = driverLimits();
    const std::string wide = "(" + std::to_string(driver.width + 1) + ",180)";
    const std::string tall = "(180," + std::to_string(driver.height + 1) + ")";
    const std::string widest = "(" + std::to_string(driver.width) + ",1)";
    const std::map<std::string, std::string> oldDriver = {{"MESA_GL_VERSION_OVERRIDE", "1.1"}};
    const std::string longName(61, 'n');
    auto archive = std::make_shared<std::string>();

    std::vector<Row> r = {
        // Closed standard streams: the X connection or the archive must not become descriptor 1 or 2.
        {"show with standard error closed carries on past the audio device failure",
         "exec ./tarvelon '(64,48)' 2>&-",
         showtest::startupLines("(64,48)", "double audio device", showtest::vsyncLineOnThisDisplay()), "", 0,
         with(showEndsAtOnce, {{"TV_BASS_INIT", "0"}})},
        {"pack with standard output closed writes only the entry into the archive", "exec ./pack a.txt >&-", "",
         "", 0, {}, {}, 0, {}, false,
         [](const Demo& d) {
             const std::string a = d.read("stuff.dat");
             EXPECT_EQ(a.size(), 88u + 11);
             EXPECT_EQ(a.substr(0, 10), std::string("\x05\0\0\0a.txt", 9) + '\0');
         }},
        {"hashes with standard input and output closed still reports on standard error",
         "exec ./hashes missing <&- >&-", "", "hashes: missing: open: No such file or directory\n", 1},

        // Window sizes the display cannot take: refused before a window or texture of them exists.
        {"a width X would wrap round", "exec ./tarvelon '(67108863,180)'", "Just (67108863,180)\noke\n",
         refused("(67108863,180)", sizeLimitsX), 1},
        {"the largest int as width", "exec ./tarvelon '(2147483647,1)'", "Just (2147483647,1)\noke\n",
         refused("(2147483647,1)", sizeLimitsX), 1},
        {"the largest int as height", "exec ./tarvelon '(320,2147483647)'", "Just (320,2147483647)\noke\n",
         refused("(320,2147483647)", sizeLimitsX), 1},
        {"a size X reads as zero", "exec ./tarvelon '(65536,65536)'", "Just (65536,65536)\noke\n",
         refused("(65536,65536)", sizeLimitsX), 1},
        {"a width X would cut to 34464", "exec ./tarvelon '(100000,1)'", "Just (100000,1)\noke\n",
         refused("(100000,1)", sizeLimitsX), 1},
        {"a zero size", "exec ./tarvelon '(0,0)'", "Just (0,0)\noke\n", refused("(0,0)", sizeLimitsX), 1},
        {"a negative width", "exec ./tarvelon '( - 5 , 10 )'", "Just (-5,10)\noke\n", refused("(-5,10)", sizeLimitsX), 1},
        {"one pixel wider than the driver draws", "exec ./tarvelon '" + wide + "'", "Just " + wide + "\noke\n",
         refused(wide, driver.text()), 1},
        {"one pixel taller than the driver draws", "exec ./tarvelon '" + tall + "'", "Just " + tall + "\noke\n",
         refused(tall, driver.text()), 1},
        // The smallest and the widest sizes pass both checks and reach the version check.
        {"one pixel", "exec ./tarvelon '(1,1)'", "Just (1,1)\noke\nOpenGL 1.2 required.\n", "", 0, oldDriver},
        {"as wide as the driver draws", "exec ./tarvelon '" + widest + "'",
         "Just " + widest + "\noke\nOpenGL 1.2 required.\n", "", 0, oldDriver},

        // Special files where regular ones belong: the not-found or cannot-open line, never a wait.
        {"stuff.dat a FIFO", "exec ./tarvelon '(64,48)'", "Just (64,48)\nfatal error: file not found: {dir}/stuff.dat\n",
         "", 1, {},
         [](Demo& d) {
             fs::remove(d.file("stuff.dat"));
             ASSERT_EQ(::mkfifo(d.file("stuff.dat").c_str(), 0600), 0);
         }},
        {"stuff.dat a device", "exec ./tarvelon '(64,48)'", "Just (64,48)\nfatal error: file not found: {dir}/stuff.dat\n",
         "", 1, {},
         [](Demo& d) {
             fs::remove(d.file("stuff.dat"));
             fs::create_symlink("/dev/zero", d.file("stuff.dat"));
         }},
        {"stuff.dat a folder", "exec ./tarvelon '(64,48)'", "Just (64,48)\nfatal error: file not found: {dir}/stuff.dat\n",
         "", 1, {},
         [](Demo& d) {
             fs::remove(d.file("stuff.dat"));
             fs::create_directory(d.file("stuff.dat"));
         }},
        {"a FIFO given to pack", "exec ./pack fifo a.txt", "output = {dir}/stuff.dat\nprocessing fifo\n",
         "pack: fifo: open: not a regular file\n", 1, {},
         [archive](Demo& d) {
             ASSERT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0);
             rememberArchive(archive)(d);
         },
         0, {}, false, archiveUntouched(archive)},
        {"a FIFO given to hashes", "exec ./hashes fifo", "", "hashes: fifo: open: not a regular file\n", 1, {},
         [](Demo& d) { ASSERT_EQ(::mkfifo(d.file("fifo").c_str(), 0600), 0); }},

        // pack never loses the archive it replaces.
        {"pack without arguments", "exec ./pack", "output = {dir}/stuff.dat\n",
         "pack: no file to pack; {dir}/stuff.dat left as it was\n", 1, {}, rememberArchive(archive), 0, {}, false,
         archiveUntouched(archive)},
        // Neither command takes options: these are names of files that do not exist.
        {"pack --help", "exec ./pack --help", "output = {dir}/stuff.dat\n",
         "pack: no file to pack; {dir}/stuff.dat left as it was\n", 1, {}, rememberArchive(archive), 0, {}, false,
         archiveUntouched(archive)},
        {"hashes without arguments", "exec ./hashes", "ok.\n", "", 0},
        {"hashes --help", "exec ./hashes --help", "", "hashes: --help: open: No such file or directory\n", 1},
        {"hashes -h naming a file", "exec ./hashes -h", "-h -> d98c1dd4:04b2008f:980980e9:7e42f8ec\nok.\n", "", 0, {},
         [](Demo& d) { d.write("-h", ""); }},
        {"pack with nothing but missing inputs", "exec ./pack missing", "output = {dir}/stuff.dat\n",
         "pack: no file to pack; {dir}/stuff.dat left as it was\n", 1, {}, rememberArchive(archive), 0, {}, false,
         archiveUntouched(archive)},
        {"pack with a 61-byte name first", "exec ./pack " + longName + " a.txt", "output = {dir}/stuff.dat\n",
         "pack: " + longName + ": entry name longer than 60 bytes\n", 1, {},
         [archive, longName](Demo& d) {
             d.write(longName, "x");
             rememberArchive(archive)(d);
         },
         0, {}, false, archiveUntouched(archive)},
        {"pack given its own archive", "exec ./pack stuff.dat a.txt", "output = {dir}/stuff.dat\nprocessing stuff.dat\n",
         "pack: stuff.dat: is the archive being written\n", 1, {}, rememberArchive(archive), 0, {}, false,
         archiveUntouched(archive)},
        // pack | head, made certain: the reader is gone before pack writes its first line.
        // The shell prints pack's status.
        {"pack writing to a pipe whose reader has gone",
         "mkfifo gone && exec 3>&1 && { cat gone >/dev/null; ./pack a.txt; echo $? >&3; } | { exec 0<&-; echo >gone; }",
         "141\n", "", 0, {}, rememberArchive(archive), 0, {}, false, archiveUntouched(archive)},

        // Signals end pack and hashes at once, with the status of the signal; pack's temporary goes with it.
        {"SIGTERM while pack writes", "exec ./pack" + manyInputs(), "", "", 128 + SIGTERM, {},
         rememberArchive(archive), SIGTERM, [](const Demo& d, int) { return !d.leftovers().empty(); }, true,
         archiveUntouched(archive)},
        {"SIGINT while pack writes", "exec ./pack" + manyInputs(), "", "", 128 + SIGINT, {}, rememberArchive(archive),
         SIGINT, [](const Demo& d, int) { return !d.leftovers().empty(); }, true, archiveUntouched(archive)},
        {"SIGINT while hashes lists", "exec ./hashes" + manyInputs(), "", "", 128 + SIGINT, {}, {}, SIGINT,
         [](const Demo&, int pid) { return programOf(pid) == "hashes"; }, true},

        // An image no texture could hold is not decoded: its texture stays empty and the show goes on.
        {"an archived image wider than the driver's largest texture", "exec ./tarvelon '(64,48)'",
         showtest::startupLines("(64,48)", "double audio device", showtest::vsyncLineOnThisDisplay()), "", 0,
         showEndsAtOnce, firstImage(greyPng(driver.width + 1, 8))},
        // Images in formats other than JPEG and PNG take the image road, the
        // broken ones included that crash or hang a decoder knowing their format.
        {"a PIC image whose packet is 7-bit", "exec ./tarvelon '(64,48)'", imageRoadOut, imageRoadErr, 1,
         showEndsAtOnce, firstImage(testsupport::foreign::picSevenBitPacket())},
        {"a PIC image cut short", "exec ./tarvelon '(64,48)'", imageRoadOut, imageRoadErr, 1, showEndsAtOnce,
         firstImage(testsupport::foreign::picCutShort())},
        {"a Radiance HDR image of zero-length runs", "exec ./tarvelon '(64,48)'", imageRoadOut, imageRoadErr, 1,
         showEndsAtOnce, firstImage(testsupport::foreign::hdrZeroRuns())},
        {"a well-formed GIF image", "exec ./tarvelon '(64,48)'", imageRoadOut, imageRoadErr, 1, showEndsAtOnce,
         firstImage(testsupport::foreign::gif())},
        musicUnreadable("zaj2.ogg a FIFO",
                        [](Demo& d) { ASSERT_EQ(::mkfifo(d.file("zaj2.ogg").c_str(), 0600), 0); }),
        musicUnreadable("zaj2.ogg a folder", [](Demo& d) { fs::create_directory(d.file("zaj2.ogg")); }),
        musicUnreadable("zaj2.ogg whose identification header says 255 channels at 2 MHz",
                        [](Demo& d) { d.write("zaj2.ogg", musicOfFormat(255, 2000000)); },
                        "its sample rate or channel count is beyond what the player plays in real time"),
        musicCutToSevenSeconds(),
        musicEndingAtFrameOne(),
        musicPaddedWithZeros(),
        // The audio library cut off (the loader would map past its end) or a
        // FIFO (the loader would wait for a writer): refused, not a SIGBUS or a hang.
        {"libbass.so cut off", "exec ./tarvelon '(64,48)'", "Just (64,48)\noke\nfatal error while loading bass.dll\n", "",
         1, realAudio,
         [](Demo& d) {
             withRealLibrary(d);
             d.write("libbass.so", d.read("libbass.so").substr(0, 3000));
         }},
        {"libbass.so a FIFO", "exec ./tarvelon '(64,48)'", "Just (64,48)\noke\nfatal error while loading bass.dll\n", "",
         1, {},
         [](Demo& d) {
             fs::remove(d.file("libbass.so"));
             ASSERT_EQ(::mkfifo(d.file("libbass.so").c_str(), 0600), 0);
         }},
        signalWhilePlaying("SIGINT while the show plays", SIGINT),
        signalWhilePlaying("SIGTERM while the show plays", SIGTERM),

        // A window nobody can see gets no frames, yet the show ends at its end
        // time: show time stands at 153000 (not yet the end) until the window
        // is unmapped, then passes it. (In braces: a bare `&` would take the
        // runner's `cd` into the background with the show.) The search for the
        // window runs beside the show, so a show that ends without one ends
        // the row; what is still searching then goes with the group.
        {"the window unmapped as the show's end time passes",
         "{ ./tarvelon '(64,48)' & show=$!; { w=$(xdotool search --sync --onlyvisible --name '^fuck me$') && "
         "xdotool windowunmap --sync \"$w\" && echo TV_BASS_POSITION_BYTES=" +
             showtest::framesAsBytes(6809570) + " >control; } & wait $show; }",
         showtest::startupLines("(64,48)", "double audio device", showtest::vsyncLineOnThisDisplay()), "", 0,
         {{"TV_BASS_POSITION_BYTES", showtest::framesAsBytes(6809569)},
          {"TV_BASS_UPDATE_MS", "0"},
          {"TV_BASS_CONTROL", "control"}}},
    };

    // pack's half-made archive goes with every signal that would end it from
    // outside (the faults' own signals, which a sanitizer build takes over,
    // aside), and a write that fails (past the file-size limit, or to standard
    // output) is one line and status 1, the old archive in place.
    const std::vector<std::pair<std::string, int>> endingSignals = {
        {"SIGHUP", SIGHUP},     {"SIGQUIT", SIGQUIT}, {"SIGILL", SIGILL},       {"SIGTRAP", SIGTRAP},
        {"SIGABRT", SIGABRT},   {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},
        {"SIGSTKFLT", SIGSTKFLT}, {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF},
        {"SIGIO", SIGIO},       {"SIGPWR", SIGPWR},   {"SIGSYS", SIGSYS},       {"SIGRTMIN", SIGRTMIN},
        {"SIGRTMAX", SIGRTMAX}};
    for (const auto& [name, sig] : endingSignals)
        r.push_back({name + " while pack writes", "ulimit -c 0 && exec ./pack" + manyInputs(), "", "", 128 + sig, {},
                     rememberArchive(archive), sig, [](const Demo& d, int) { return !d.leftovers().empty(); }, true,
                     archiveUntouched(archive)});
    const std::string big(2000, 'x');
    r.push_back({"pack past the file-size limit", "ulimit -f 1 && exec ./pack big.bin",
                 "output = {dir}/stuff.dat\nprocessing big.bin\nsize = 2000\nreaded\nbig.bin -> " + keyedDigest(big) +
                     "\n",
                 "pack: {dir}/stuff.dat: write: File too large\n", 1, {},
                 [archive, big](Demo& d) {
                     d.write("big.bin", big);
                     rememberArchive(archive)(d);
                 },
                 0, {}, false, archiveUntouched(archive)});

    // What pack cannot look up or read whole is an error, never an entry left
    // out or cut short: only names that do not exist and folders are skipped.
    Row unsearchable{"pack given a name in a folder it cannot search", asAnyone("./pack locked/b.txt a.txt"),
                     "output = {dir}/stuff.dat\n", "pack: locked/b.txt: stat: Permission denied\n", 1};
    unsearchable.prepare = [archive](Demo& d) {
        fs::create_directory(d.file("locked"));
        d.write("locked/b.txt", "hidden\n");
        fs::permissions(d.file("locked"), fs::perms::owner_read | fs::perms::owner_write);
        rememberArchive(archive)(d);
    };
    unsearchable.check = [archive](const Demo& d) {
        archiveUntouched(archive)(d);
        fs::permissions(d.file("locked"), fs::perms::owner_all);
    };
    unsearchable.cannotRun = whyNotAsAnyone();
    r.push_back(unsearchable);
    r.push_back({"pack given a loop of symbolic links", "exec ./pack loop a.txt", "output = {dir}/stuff.dat\n",
                 "pack: loop: stat: Too many levels of symbolic links\n", 1, {},
                 [archive](Demo& d) {
                     fs::create_symlink("loop", d.file("loop"));
                     rememberArchive(archive)(d);
                 },
                 0, {}, false, archiveUntouched(archive)});
    // A /proc file says its size is 0 and then gives its text.
    r.push_back({"pack given a file longer than its size", "exec ./pack /proc/cpuinfo a.txt",
                 "output = {dir}/stuff.dat\nprocessing /proc/cpuinfo\nsize = 0\n",
                 "pack: /proc/cpuinfo: read: file longer than its size\n", 1, {}, rememberArchive(archive), 0, {},
                 false, archiveUntouched(archive)});
    r.push_back({"hashes given a file longer than its size", "exec ./hashes a.txt /proc/cpuinfo",
                 "a.txt -> " + keyedDigest("some words\n") + "\n",
                 "hashes: /proc/cpuinfo: read: file longer than its size\n", 1});
    r.push_back({"hashes writing to a full device", "exec ./hashes a.txt >/dev/full", "",
                 "hashes: standard output: write: No space left on device\n", 1});
    // The reader leaves after a few lines while pack, with SIGPIPE ignored,
    // still has most to say. The shell prints pack's status.
    r.push_back({"pack writing to a pipe whose reader leaves, SIGPIPE ignored",
                 "exec 3>&1 && trap '' PIPE && { ./pack" + manyInputs() + "; echo $? >&3; } | head -c 100 >/dev/null",
                 "1\n", "pack: standard output: write: Broken pipe\n", 0, {}, rememberArchive(archive), 0, {}, false,
                 archiveUntouched(archive)});
    return r;
}

// The waits of the patience a row makes one after another.
int waitsOf(const Row& row) { return 1 + (row.signal != 0) + row.escape; }

testsupport::RunResult runRow(Demo& d, const Row& row) {
    const std::string script = "cd \"$0\" && " + row.command;
    testsupport::progress(row.name);
    testsupport::Child child = testsupport::start({"/bin/sh", "-c", script, d.path()}, row.env);
    if (row.signal != 0) {
        const bool seen = testsupport::waitFor(child, [&] { return row.evidence(d, child.pid); });
        EXPECT_TRUE(seen) << "the evidence to send the signal on never came";
        ::kill(child.pid, row.signal);
    }
    if (row.escape) {
        const bool pressed = entrytest::pressEscapeInShowWindow(child);
        EXPECT_TRUE(pressed) << "the show's window never came under the pointer";
    }
    return testsupport::finish(child, entrytest::patienceSeconds);
}

}  // namespace

TEST(HostileInput, EveryCaseGivesItsLineAndStatusWithoutWaiting) {
    // A parent that ignores or holds back signals would hand that on to the programs.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction now {};
        if (::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) ::signal(sig, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    std::string notRun;
    const std::vector<Row> table = rows();
    int waits = 0;
    for (const Row& row : table) waits += waitsOf(row);
    if (const auto limit = testsupport::testLimitSeconds()) {
        ASSERT_LE(waits * testsupport::patienceSeconds, *limit)
            << waits << " waits, more than the test's limit has room for: raise its WAITS in tests/e2e/CMakeLists.txt";
    }
    for (const Row& row : table) {
        if (!row.cannotRun.empty()) {
            notRun += "\n" + row.name + ": " + row.cannotRun;
            continue;
        }
        SCOPED_TRACE(row.name);
        Demo d;
        if (!d.missing.empty()) GTEST_SKIP() << "cannot run the programs:" << d.missing;
        if (row.prepare) row.prepare(d);
        const testsupport::RunResult r = runRow(d, row);
        SCOPED_TRACE(testsupport::describe(r));
        EXPECT_FALSE(r.timedOut);
        if (row.escape) {
            EXPECT_TRUE(showtest::endsWithEscapeLines(r.out, d.expand(row.out)));
        } else if (!row.anyOut) {
            EXPECT_EQ(r.out, d.expand(row.out));
        }
        EXPECT_EQ(r.err, d.expand(row.err));
        EXPECT_EQ(r.status, row.status);
        // Killed by the signal itself, not an exit with its number.
        if (row.signal != 0) {
            EXPECT_EQ(r.signal, row.signal);
        }
        if (row.check) row.check(d);
    }
    // Every other row has run; a failure among them still fails the test.
    if (!notRun.empty()) GTEST_SKIP() << "rows not run:" << notRun;
}

namespace {

// The show's standard output as a FIFO of one page that already holds all but
// room for `before`: the show writes those lines, then waits in writing its
// next one until the test reads, however long it takes to get there.
class HeldOutput {
public:
    HeldOutput(const Demo& d, const std::string& before) {
        if (::mkfifo(d.file("out").c_str(), 0600) != 0) return;
        // Read and write: the show's open of the FIFO finds a reader at once.
        fd_ = ::open(d.file("out").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0 || ::fcntl(fd_, F_SETPIPE_SZ, int(::sysconf(_SC_PAGESIZE))) < 0) return;
        capacity_ = std::size_t(::fcntl(fd_, F_GETPIPE_SZ));
        filler_ = std::string(capacity_ - before.size(), '.');
        if (::write(fd_, filler_.data(), filler_.size()) != ssize_t(filler_.size())) capacity_ = 0;
    }
    ~HeldOutput() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ready() const { return capacity_ > 0; }
    std::size_t capacity() const { return capacity_; }
    bool full() const {
        int n = 0;
        return ::ioctl(fd_, FIONREAD, &n) == 0 && std::size_t(n) == capacity_;
    }
    // What the show has written so far, up to `most` bytes with the filler,
    // the filler left out. The show writes on as soon as there is room.
    std::string take(std::size_t most = std::string::npos) {
        std::string got;
        char buffer[4096];
        for (ssize_t n; got.size() < most && (n = ::read(fd_, buffer, std::min(sizeof buffer, most - got.size()))) > 0;)
            got.append(buffer, std::size_t(n));
        const std::size_t skip = std::min(filler_.size(), got.size());
        filler_.erase(0, skip);
        return got.substr(skip);
    }

private:
    int fd_ = -1;
    std::size_t capacity_ = 0;
    std::string filler_;
};

// Whether the process's main thread waits in a write to its standard output.
bool writingToStandardOutput(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long call = -1;
    std::string fd;
    in >> call >> fd;
    return call == SYS_write && fd == "0x1";
}

// The archive's entries in reverse order: what pack makes of the same files
// given the other way round. Every entry moves, so read at its old offset
// it would be other bytes.
std::string reversedArchive(const std::string& archive) {
    namespace fp = files::packed;
    std::vector<std::string> entries;
    for (std::size_t at = 0; at + fp::headerSize <= archive.size();) {
        const std::size_t size = fp::headerSize + std::size_t(fp::headerReadOff(archive.data(), at).f_len);
        entries.push_back(archive.substr(at, size));
        at += size;
    }
    std::string reversed;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) reversed += *e;
    return reversed;
}

}  // namespace

namespace {

struct HeldRun {
    std::string said;  // standard output, the lines before the hold included
    testsupport::RunResult result;
};

// Starts the show with its standard output held after the lines `before`,
// does `change` to the demo folder while the show waits there, then lets it
// run to its end.
HeldRun changedWhileHeld(const std::string& before, const std::function<void(Demo&)>& change) {
    HeldRun run;
    Demo d;
    if (!d.missing.empty()) {
        ADD_FAILURE() << "cannot run the programs:" << d.missing;
        return run;
    }
    HeldOutput out(d, before);
    if (!out.ready()) {
        ADD_FAILURE() << "no FIFO of one page: " << std::strerror(errno);
        return run;
    }
    testsupport::Child child = testsupport::start(
        {"/bin/sh", "-c", "cd \"$0\" && exec ./tarvelon '(64,48)' >out", d.path()}, showEndsAtOnce);
    const bool waiting = testsupport::waitFor(child, [&] {
        return programOf(child.pid) == "tarvelon" && out.full() && writingToStandardOutput(child.pid);
    });
    EXPECT_TRUE(waiting) << "the show never waited in writing the line after these";

    change(d);
    run.said = out.take(out.capacity());
    EXPECT_EQ(run.said, before);
    run.result = testsupport::finish(child, entrytest::patienceSeconds);
    run.said += out.take();
    EXPECT_FALSE(run.result.timedOut);
    return run;
}

const std::string beforeImages = "Just (64,48)\n";
const std::string beforeShaders = "Just (64,48)\noke\nplaying @ double audio device\n";

// Where an entry's data lies in an archive: offset and length.
std::pair<std::size_t, std::size_t> entryData(const std::string& archive, const std::string& name) {
    namespace fp = files::packed;
    for (std::size_t at = 0; at + fp::headerSize <= archive.size();) {
        const fp::File f = fp::headerReadOff(archive.data(), at);
        if (f.f_name == name) return {at + fp::headerSize, std::size_t(f.f_len)};
        at += fp::headerSize + std::size_t(f.f_len);
    }
    ADD_FAILURE() << "no entry " << name;
    return {0, 0};
}

// Writes bytes into the file at an offset in place, as dd conv=notrunc does.
void writeInPlace(const std::string& path, std::size_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(at)), ssize_t(bytes.size())) << std::strerror(errno);
    ::close(fd);
}

}  // namespace

// pack run again while the show starts: the archive is replaced, whole and
// at once, after the show verified it. The show goes on with the archive it
// verified, whichever moment the replacement comes at.
TEST(HostileInput, AnArchiveReplacedAfterStartUpVerifiedItIsNotSeen) {
    const struct {
        std::string moment;
        std::string before;  // the lines written before the one the show waits in
    } moments[] = {
        {"as the show says oke, before it reads an image", beforeImages},
        {"as the show says the resolution, before it reads a shader source", beforeShaders},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.moment);
        testsupport::progress(m.moment);
        const HeldRun run = changedWhileHeld(m.before, [](Demo& d) {
            d.write("replacement", reversedArchive(d.read("stuff.dat")));
            ASSERT_EQ(std::rename(d.file("replacement").c_str(), d.file("stuff.dat").c_str()), 0);
        });
        SCOPED_TRACE(testsupport::describe(run.result));
        EXPECT_EQ(run.said,
                  showtest::startupLines("(64,48)", "double audio device", showtest::vsyncLineOnThisDisplay()));
        EXPECT_EQ(run.result.err, "");
        EXPECT_EQ(run.result.status, 0);
    }
}

// The verified archive written over in place after start-up: an entry whose
// bytes no longer match the digest checked at start-up ends the show as a
// corrupt archive does, whether it is an image or a shader source, however
// well-formed the new bytes are.
TEST(HostileInput, AnArchiveWrittenOverInPlaceAfterStartUpIsRefused) {
    const struct {
        std::string what;
        std::string before;
        std::string entry;
        bool random;  // random bytes, or the same source with one character changed and scrambled again
    } cases[] = {
        {"random bytes over an image, before images are read", beforeImages, "moire02.jpg", true},
        {"a changed shader source of the same length, before it is read", beforeShaders, "Shaders/blur.fsh", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::progress(c.what);
        const HeldRun run = changedWhileHeld(c.before, [&](Demo& d) {
            const std::string archive = d.read("stuff.dat");
            const auto [at, length] = entryData(archive, c.entry);
            ASSERT_GT(length, 16u);
            std::string bytes = archive.substr(at, length);
            if (c.random) {
                std::mt19937 gen(7);
                for (char& b : bytes) b = char(gen());
            } else {
                bytes[length / 2] = char(bytes[length / 2] ^ 0x01);
            }
            writeInPlace(d.file("stuff.dat"), at, bytes);
        });
        SCOPED_TRACE(testsupport::describe(run.result));
        const std::string last = "data corrupted: " + c.entry + "\n";
        EXPECT_EQ(run.said.substr(0, c.before.size()), c.before);
        ASSERT_GE(run.said.size(), last.size());
        EXPECT_EQ(run.said.substr(run.said.size() - last.size()), last);
        EXPECT_EQ(run.result.status, 1);
    }
}
