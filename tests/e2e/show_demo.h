// Shared by the show's own end-to-end tests: the show in a temporary demo
// folder with the real audio library or its test double, the lines its
// start-up prints, pressing Escape, and reading back what its window shows.
#pragma once

#include <gtest/gtest.h>
#include <stb_image.h>

#include <dlfcn.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bass_double.h"
#include "child.h"
#include "entry_demo.h"
#include "framework/x11window.h"

#include <GL/glx.h>
#undef None
#undef Bool
#undef Status

namespace showtest {

using entrytest::shell;
using entrytest::trimmed;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using entrytest::patienceSeconds;

// Xvfb's software GLX offers no swap control, so there the framework warns.
const std::string vsyncWarning = "wglSwapInterval not supported :(\n";

// The warning when this display's GLX offers none of the swap controls the
// framework knows, else nothing.
inline std::string vsyncLineOnThisDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return vsyncWarning;
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    const bool any = !framework::x11window::availableSwapControls(extensions ? extensions : "").empty();
    XCloseDisplay(display);
    return any ? "" : vsyncWarning;
}

// What the show prints on a normal start-up at the size; `vsyncLine` is the
// vertical-sync warning when this display draws it, else empty.
inline std::string startupLines(const std::string& size, const std::string& device, const std::string& vsyncLine) {
    return "Just " + size + "\noke\nplaying @ " + device + "\nresolution = " + size + "\n" + vsyncLine +
           "shaders linked ok\n";
}

// Escape's press and release each print the line when they arrive before the
// frame that ends the process.
inline bool endsWithEscapeLines(const std::string& out, const std::string& before) {
    return out == before + "ESC pressed\n" || out == before + "ESC pressed\nESC pressed\n";
}

enum class Audio { Real, Double };

// Device 1 as the real library describes it on the dummy driver, asked of the
// library itself in this process.
inline std::string realDeviceDescription() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    void* lib = dlopen((testsupport::buildDemoDir() + "/libbass.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return "(no library: " + std::string(dlerror()) + ")";
    auto describe = reinterpret_cast<const char* (*)(std::uint32_t)>(dlsym(lib, "BASS_GetDeviceDescription"));
    const char* text = describe ? describe(1) : nullptr;
    return text ? text : "(no description)";
}

// The byte position for the double to report at a frame position (4 bytes a
// frame); with TV_BASS_UPDATE_MS=0 the music clock reads frames * 1000 / 44100.
inline std::string framesAsBytes(long long frames) { return std::to_string(frames * 4); }

// A picture of the window: rows top first, three bytes a pixel.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;

    bool empty() const { return rgb.empty(); }
    const std::uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    int minChannel() const {
        int m = 255;
        for (std::uint8_t c : rgb) m = c < m ? c : m;
        return m;
    }
    int maxChannel() const {
        int m = 0;
        for (std::uint8_t c : rgb) m = c > m ? c : m;
        return m;
    }
    // Pixels whose three channels all reach `level`.
    int countAtLeast(int level) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += rgb[i] >= level && rgb[i + 1] >= level && rgb[i + 2] >= level;
        return n;
    }
    // Mean absolute difference between neighbours across and down, over all
    // channels: how much fine detail the picture holds.
    double detail() const {
        double sum = 0;
        long long n = 0;
        for (int y = 0; y + 1 < height; ++y)
            for (int x = 0; x + 1 < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int p = at(x, y)[c];
                    sum += std::abs(p - at(x + 1, y)[c]) + std::abs(p - at(x, y + 1)[c]);
                    n += 2;
                }
        return n ? sum / n : 0.0;
    }
};

inline Picture decodePng(const std::string& path) {
    Picture p;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return {};
    p.rgb.assign(data, data + static_cast<std::size_t>(p.width) * p.height * 3);
    stbi_image_free(data);
    return p;
}

// The show in a temporary demo folder with everything its start-up reads; the
// double takes the real library's place when asked for. The double's calls go
// to the file "calls" of the folder; its control file is "control" (see
// steer()).
class Show {
public:
    explicit Show(Audio audio) : dir_(true, true) {
        if (audio == Audio::Double && dir_.missing.empty()) {
            testsupport::copyFile(bassdouble::libraryPath(), dir_.file("libbass.so"));
            env_["TV_BASS_LOG"] = dir_.file("calls");
            env_["TV_BASS_READS"] = dir_.file("reads");
            env_["TV_BASS_CONTROL"] = dir_.file("control");
        }
    }
    ~Show() {
        if (running_) stop();
    }

    const entrytest::ShowDir& dir() const { return dir_; }
    const std::string& missing() const { return dir_.missing; }

    void start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        std::vector<std::string> argv = {dir_.file("tarvelon")};
        argv.insert(argv.end(), args.begin(), args.end());
        // A show started again in the same folder reports afresh.
        std::remove(dir_.file("calls").c_str());
        std::remove(dir_.file("reads").c_str());
        std::map<std::string, std::string> all = env_;
        for (const auto& [k, v] : env) all[k] = v;
        std::string said = "starting the show";
        for (const std::string& a : args) said += " " + a;
        for (const auto& [k, v] : env) said += " " + k + "=" + v;
        testsupport::progress(said);
        child_ = testsupport::start(argv, all);
        running_ = true;
    }

    testsupport::RunResult finish(double timeoutSeconds = patienceSeconds) {
        testsupport::progress("waiting for the show to end");
        running_ = false;
        return testsupport::finish(child_, timeoutSeconds);
    }

    // Ends the show (and anything it started) and collects what it printed.
    testsupport::RunResult stop() {
        ::kill(-child_.pid, SIGKILL);
        return finish(10);
    }

    testsupport::RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                               double timeoutSeconds = patienceSeconds) {
        start(args, env);
        return finish(timeoutSeconds);
    }

    bool alive() const { return running_ && testsupport::running(child_); }

    std::string calls() const {
        std::ifstream in(dir_.file("calls"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Settings for the running double, KEY=VALUE lines that win over the
    // environment; the file is replaced whole, so the double never reads half
    // of it.
    void steer(const std::string& lines) const {
        dir_.write("control.new", lines);
        std::rename(dir_.file("control.new").c_str(), dir_.file("control").c_str());
    }

    // Waits until the double has been told to play: the start-up is over and
    // the frames follow at once. False when the show ended or time ran out.
    bool waitUntilPlaying(double timeoutSeconds = patienceSeconds) {
        return testsupport::waitFor(child_, [&] { return contains(calls(), "ChannelPlay"); }, timeoutSeconds, 0.05);
    }

    // The show's window, once it exists ("" when the show ended first or
    // time ran out).
    std::string window(double timeoutSeconds = patienceSeconds) const {
        std::string id;
        testsupport::waitFor(child_, [&] { return !(id = entrytest::showWindow()).empty(); }, timeoutSeconds, 0.1);
        return id;
    }

    // Moves the window wholly onto the screen and returns it ("" when there is
    // none). With no window manager a window asked for at its default place
    // sits at (-1,-1), a row and a column off the screen, and a capture there
    // would lose them. The row and column are black until the show next
    // swaps, so a picture is taken only after frames drawn since the move.
    std::string windowInView() const {
        const std::string id = window();
        if (!id.empty())
            testsupport::run({"/usr/bin/xdotool", "windowmove", "--sync", id, "0", "0"}, {}, patienceSeconds);
        return id;
    }

    // What the whole window shows now.
    Picture capture() const {
        const std::string id = windowInView();
        if (id.empty()) return {};
        const std::string file = dir_.file("window.png");
        testsupport::run({"/usr/bin/import", "-window", id, "png:" + file}, {}, patienceSeconds);
        return decodePng(file);
    }

    // How many times the show has asked the double for the music position.
    unsigned long long positionReads() const { return readsFile().first; }

    // The position in frames the double gave the show at its last read.
    unsigned long long lastPositionFrames() const { return readsFile().second / 4; }

    // The whole window's picture once frames have been drawn and swapped with
    // the window in view. Every frame reads the clock at its start and dozens
    // of times while it draws, and the next frame starts only after the swap;
    // so once the count has moved on by `framesReads` (several frames' worth)
    // at least one whole frame is on the screen, however slowly the machine
    // runs.
    Picture drawnPicture(unsigned long long framesReads = 2000, double timeoutSeconds = patienceSeconds) {
        if (!waitUntilPlaying() || windowInView().empty()) return {};
        if (!waitForPositionReads(positionReads() + framesReads, timeoutSeconds)) return {};
        return capture();
    }

    // True once the show has played and read the music position `reads`
    // times; false when it ended first or time ran out.
    bool waitForPositionReads(unsigned long long reads, double timeoutSeconds = patienceSeconds) {
        return waitForReads([&] { return positionReads() >= reads; }, timeoutSeconds);
    }

    // True once the show has played and the double has answered a read with
    // the position in frames; false when the show ended first or time ran out.
    bool waitForPosition(unsigned long long frames, double timeoutSeconds = patienceSeconds) {
        return waitForReads([&] { return lastPositionFrames() == frames; }, timeoutSeconds);
    }

    bool pressEscape(double timeoutSeconds = patienceSeconds) const {
        return entrytest::pressEscapeInShowWindow(child_, timeoutSeconds);
    }

private:
    // The double's count of position reads and the last position it gave.
    std::pair<unsigned long long, unsigned long long> readsFile() const {
        std::ifstream in(dir_.file("reads"));
        std::pair<unsigned long long, unsigned long long> v{0, 0};
        in >> v.first >> v.second;
        return v;
    }

    template <typename Seen>
    bool waitForReads(Seen seen, double timeoutSeconds) {
        testsupport::progress("waiting for the show to play and draw");
        return waitUntilPlaying(timeoutSeconds) && testsupport::waitFor(child_, seen, timeoutSeconds, 0.05);
    }

    entrytest::ShowDir dir_;
    std::map<std::string, std::string> env_;
    testsupport::Child child_;
    bool running_ = false;
};

}  // namespace showtest

// Skips the test when the build has not made everything the show needs.
#define SHOW_REQUIRE(show)                                                                     \
    do {                                                                                       \
        if (!(show).missing().empty()) GTEST_SKIP() << "cannot run the show:" << (show).missing(); \
    } while (0)
