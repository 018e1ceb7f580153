// What one frame of the show costs, against a baseline that draws the same
// number of full-screen textured, blended quads and makes the same frame
// copies, each copy drawn back through the show's own blur program with the
// multiplier the show gave it, at 1280x720 and 1920x1080. So the ratio is
// what our own code adds to the driver's work; the blur's own cost shows in
// the frames with the blur pass.
//
// Needs an X display of at least 1920x1080 (the window is that large; the
// smaller size draws into its lower-left corner, as the show's viewport does):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_show_frames
// and the build's demo folder (stuff.dat) next to it: build/demo, or the
// folder named by TARVELON_DEMO_DIR.
//
// The music clock stands still at each of a spread of show times; one
// iteration draws one frame at every time, in ascending order, from the
// playback state of a fresh start, each followed by its baseline frame. While
// the show draws, every glBegin, glCopyTexImage2D and glUniform2f it makes is
// recorded (the link wraps them), so the baseline draws exactly as many quads
// and copies at each time, with the same blur multipliers. Times are wall-clock: the software renderer works on threads of
// its own.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "files/demo_path.h"
#include "files/packed.h"
#include "framework/noise.h"
#include "framework/opengl/base.h"
#include "framework/opengl/shaders.h"
#include "framework/opengl/texturing.h"
#include "recording/recording.h"
#include "recording/test_clock.h"
#include "show/blur.h"
#include "show/frame.h"
#include "show/startup.h"

namespace {

namespace base = framework::opengl::base;
using Clock = std::chrono::steady_clock;

// ---- Counting the show's draws -------------------------------------------------

bool counting = false;
int quadsDrawn = 0;
int framesCopied = 0;
std::vector<std::pair<float, float>> multipliersSet;

}  // namespace

extern "C" {
void __real_glBegin(GLenum mode);
void __real_glCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                             GLsizei height, GLint border);
void __real_glUniform2f(GLint location, GLfloat x, GLfloat y);

void __wrap_glUniform2f(GLint location, GLfloat x, GLfloat y) {
    if (counting) multipliersSet.emplace_back(x, y);
    __real_glUniform2f(location, x, y);
}

void __wrap_glBegin(GLenum mode) {
    if (counting && mode == GL_QUADS) ++quadsDrawn;
    __real_glBegin(mode);
}

void __wrap_glCopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
                             GLsizei height, GLint border) {
    if (counting) ++framesCopied;
    __real_glCopyTexImage2D(target, level, internalFormat, x, y, width, height, border);
}
}

namespace {

// ---- The frozen clock ------------------------------------------------------------

float musicMs = 0.0f;
float frozenClock() { return musicMs; }

// Every 6.6 s from 0.25 s to the end: 7 of the 24 fall while the blur pass
// runs, close to its share of the whole show (31 %).
const std::vector<float>& showTimes() {
    static const std::vector<float> times = [] {
        std::vector<float> t;
        for (int i = 0; i < 24; ++i) t.push_back(250.0f + 6600.0f * static_cast<float>(i));
        return t;
    }();
    return times;
}

// The playback cursors and phases as the show starts with them.
void restartPlayback() { recording::testing::restartPlayback(); }

// ---- Set-up ----------------------------------------------------------------------

constexpr int windowWidth = 1920, windowHeight = 1080;

std::string demoDir() {
    const char* dir = std::getenv("TARVELON_DEMO_DIR");
    std::string d = dir ? dir : TARVELON_BENCH_DEMO_DIR;
    if (d.empty() || d.back() != '/') d += '/';
    return d;
}

bool setUp(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_ALPHA | GLUT_DEPTH | GLUT_DOUBLE);
    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow("show frames");
    glDrawBuffer(GL_BACK);
    const int screenWidth = glutGet(GLUT_SCREEN_WIDTH), screenHeight = glutGet(GLUT_SCREEN_HEIGHT);
    if (screenWidth < windowWidth || screenHeight < windowHeight) {
        std::fprintf(stderr, "the screen is %dx%d: run on a display of at least %dx%d\n", screenWidth, screenHeight,
                     windowWidth, windowHeight);
        return false;
    }
    base::windowSizeVar().write({windowWidth, windowHeight});
    base::checkExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));

    const std::string dir = demoDir();
    files::demo_path::demoPathVar().write(dir);
    std::ifstream in(dir + files::packed::archiveFileName, std::ios::binary);
    std::vector<std::uint8_t> archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (archive.empty()) {
        std::fprintf(stderr, "no %s in %s\n", files::packed::archiveFileName, dir.c_str());
        return false;
    }
    auto scanned = files::packed::scanArchive(archive.data(), archive.size());
    if (auto* failure = std::get_if<files::packed::ScanFailure>(&scanned)) {
        std::fprintf(stderr, "%s\n", failure->line.c_str());
        return false;
    }
    files::packed::archiveIndexVar().put(std::get<std::vector<files::packed::File>>(scanned));

    framework::noise::initNoise();
    show::prepareGraphics();
    recording::testing::setMusicClock(frozenClock);
    return true;
}

// ---- The two kinds of frame --------------------------------------------------------

// Quads and copies of the show's frame at each time, and the blur multiplier
// of each copy (the same at every size).
std::vector<int> quadsAt, copiesAt;
std::vector<std::vector<std::pair<float, float>>> multipliersAt;

void beginFrame(int width, int height) {
    base::windowSizeVar().write({width, height});
    base::resetFrameState();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void showFrame(int width, int height, float showTime) {
    musicMs = showTime + show::musicOffsetMs;
    beginFrame(width, height);
    show::display();
    glFinish();
}

void countShowDraws(int width, int height) {
    if (!quadsAt.empty()) return;
    restartPlayback();
    counting = true;
    for (float t : showTimes()) {
        quadsDrawn = framesCopied = 0;
        multipliersSet.clear();
        showFrame(width, height, t);
        quadsAt.push_back(quadsDrawn);
        copiesAt.push_back(framesCopied);
        multipliersAt.push_back(multipliersSet);
    }
    counting = false;
}

GLuint baselineImage = 0, baselineCopy = 0, blurProgram = 0;
GLint blurTexture = -1, blurMultiplier = -1;

void baselineFrame(int width, int height, int quads, const std::vector<std::pair<float, float>>& multipliers) {
    beginFrame(width, height);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
    glBindTexture(GL_TEXTURE_2D, baselineImage);
    glEnable(GL_TEXTURE_2D);
    for (int q = 0; q < quads; ++q) {
        glBegin(GL_QUADS);
        show::texturedQuad();
        glEnd();
    }
    glBindTexture(GL_TEXTURE_2D, baselineCopy);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    for (const auto& [mx, my] : multipliers) {
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, width, height, 0);
        glUseProgram(blurProgram);
        glUniform1i(blurTexture, 0);
        glUniform2f(blurMultiplier, mx, my);
        glBegin(GL_QUADS);
        show::texturedQuad();
        glEnd();
        glUseProgram(0);
    }
    glFinish();
}

// Seconds spent at each show time, by size.
struct Figures {
    std::vector<double> show, baseline;
    long sweeps = 0;
};
std::map<int, Figures> figures;  // by width

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// One iteration: every show time once, each frame of the show followed by its
// baseline frame, so that both meet the same load of the machine.
void BM_ShowAgainstBaseline(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    countShowDraws(width, height);
    if (!baselineImage) {
        baselineImage = framework::opengl::texturing::getTexture("psy06.png").texObject;
        // Filtered as the show's screen texture is: without mipmaps the
        // default filter would leave it incomplete, and sampling it free.
        glGenTextures(1, &baselineCopy);
        glBindTexture(GL_TEXTURE_2D, baselineCopy);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        blurProgram = framework::opengl::shaders::requireProgramObject("blur");
        blurTexture = framework::opengl::shaders::uniformLocation("blur", "pptex");
        blurMultiplier = framework::opengl::shaders::uniformLocation("blur", "multiplier");
    }
    const std::size_t n = showTimes().size();
    Figures& f = figures[width];
    f.show.resize(n);
    f.baseline.resize(n);
    double showTotal = 0, baselineTotal = 0;
    long frames = 0;
    for (auto _ : state) {
        restartPlayback();
        double iteration = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = Clock::now();
            showFrame(width, height, showTimes()[i]);
            const auto b = Clock::now();
            baselineFrame(width, height, quadsAt[i] - copiesAt[i], multipliersAt[i]);
            const auto c = Clock::now();
            f.show[i] += seconds(a, b);
            f.baseline[i] += seconds(b, c);
            iteration += seconds(a, b);
            baselineTotal += seconds(b, c);
        }
        showTotal += iteration;
        frames += static_cast<long>(n);
        ++f.sweeps;
        state.SetIterationTime(iteration);
    }
    state.counters["show_ms"] = showTotal * 1000.0 / frames;
    state.counters["baseline_ms"] = baselineTotal * 1000.0 / frames;
    state.counters["ratio"] = showTotal / baselineTotal;
}

BENCHMARK(BM_ShowAgainstBaseline)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->MinTime(5.0)
    ->Unit(benchmark::kMillisecond);

// Milliseconds per frame over the frames with and without a frame copy (the
// blur pass), and over all.
void printSummary() {
    std::printf("\n%zu show times, %d of them with the blur pass\n", quadsAt.size(),
                static_cast<int>(std::count_if(copiesAt.begin(), copiesAt.end(), [](int c) { return c > 0; })));
    std::printf("%-10s %-12s %14s %14s %7s\n", "size", "frames", "show ms", "baseline ms", "ratio");
    for (const auto& [width, f] : figures) {
        if (f.sweeps == 0) continue;
        const char* groups[] = {"all", "with blur", "without blur"};
        for (int g = 0; g < 3; ++g) {
            double s = 0, b = 0;
            int count = 0;
            for (std::size_t i = 0; i < f.show.size(); ++i) {
                const bool blur = copiesAt[i] > 0;
                if (g == 1 && !blur) continue;
                if (g == 2 && blur) continue;
                s += f.show[i];
                b += f.baseline[i];
                ++count;
            }
            if (count == 0) continue;
            const double per = 1000.0 / (static_cast<double>(count) * static_cast<double>(f.sweeps));
            const std::string size = std::to_string(width) + "x" + std::to_string(width * 9 / 16);
            std::printf("%-10s %-12s %14.2f %14.2f %7.3f\n", g == 0 ? size.c_str() : "", groups[g], s * per, b * per,
                        s / b);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!setUp(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
