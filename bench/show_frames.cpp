// What one frame of the show costs, against a baseline that makes the same
// OpenGL drawing calls without any of our code, at 1280x720 and 1920x1080.
//
// Needs an X display of at least 1920x1080 (the window is that large; the
// smaller size draws into its lower-left corner, as the show's viewport does):
//   XVFB_SCREEN=1920x1080x24 scripts/with-xvfb build/bench/bench_show_frames
// and the build's demo folder (stuff.dat) next to it: build/demo, or the
// folder named by TARVELON_DEMO_DIR.
//
// The music clock stands still at each of a spread of show times; one
// iteration draws one frame at every time, in ascending order, from the
// playback state of a fresh start. Once per size, before timing, every GL
// call of the show's frame that decides what is drawn (state, matrices,
// textures, blending, colour, programs and uniforms, vertices, frame copies)
// is recorded as it is made (the link wraps those calls), and the recorded
// list is replayed straight after, its picture read back and compared with
// the show's: the benchmark refuses to time a baseline whose picture differs
// from the show's by more than one level. The baseline frame is then that
// plain loop over the recorded calls: the same quads, textures, blend modes,
// matrices, copies and programs, without track lookups, the texture registry,
// or any other logic of ours. So the ratio is what our own code adds to the
// driver's work. At the times with the blur pass the list is also replayed
// without the pass's frame copies and program draws; the difference is what
// the blur costs. Times are wall-clock: the software renderer works on
// threads of its own.
//
// A second benchmark weighs the blur pass against the way the blur used to be
// drawn (up to four passes, each copying the frame again), over the "blur"
// settings of a tenth of the show's blurred frames, on one blurred frame's
// picture: the two in turn, timed in CPU time of the whole process (the
// renderer's threads included), so that other work on the machine counts
// less than it would on the wall clock.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "files/demo_path.h"
#include "files/packed.h"
#include "framework/noise.h"
#include "framework/opengl/base.h"
#include "framework/opengl/shaders.h"
#include "recording/recording.h"
#include "recording/test_clock.h"
#include "show/blur.h"
#include "show/frame.h"
#include "show/startup.h"

namespace {

namespace base = framework::opengl::base;
using Clock = std::chrono::steady_clock;

// ---- Recording the show's calls --------------------------------------------------

// Every argument of the recorded calls (enums, integers, names, floats,
// doubles) is held exactly by a double.
using Args = std::array<double, 8>;

struct Call {
    void (*replay)(const Args&);
    Args args;
};

// Makes the call Fn again with the recorded arguments, each cast back to
// Fn's own parameter type.
template <auto Fn>
struct Replayer;

template <typename... P, void (*Fn)(P...)>
struct Replayer<Fn> {
    static void replay(const Args& a) { call(a, std::index_sequence_for<P...>{}); }

    template <std::size_t... I>
    static void call(const Args& a, std::index_sequence<I...>) {
        Fn(static_cast<P>(a[I])...);
    }
};

std::vector<Call>* recordingInto = nullptr;

template <auto Fn, typename... P>
void record(P... p) {
    if (recordingInto) recordingInto->push_back({&Replayer<Fn>::replay, {static_cast<double>(p)...}});
}

}  // namespace

// Each wrapped call is recorded and then made. The replay calls the same
// names, so it passes through the same wrappers as the show does. The names
// are those the link wraps (bench/CMakeLists.txt).
#define TV_RECORDED(name, params, args) \
    void __real_##name params;          \
    void __wrap_##name params {         \
        record<&name> args;             \
        __real_##name args;             \
    }

extern "C" {
TV_RECORDED(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
TV_RECORDED(glClear, (GLbitfield mask), (mask))
TV_RECORDED(glEnable, (GLenum cap), (cap))
TV_RECORDED(glDisable, (GLenum cap), (cap))
TV_RECORDED(glBlendFunc, (GLenum s, GLenum d), (s, d))
TV_RECORDED(glDepthMask, (GLboolean flag), (flag))
TV_RECORDED(glDepthFunc, (GLenum func), (func))
TV_RECORDED(glTexEnvi, (GLenum target, GLenum name, GLint value), (target, name, value))
TV_RECORDED(glActiveTexture, (GLenum unit), (unit))
TV_RECORDED(glBindTexture, (GLenum target, GLuint texture), (target, texture))
TV_RECORDED(glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))
TV_RECORDED(glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
TV_RECORDED(glMatrixMode, (GLenum mode), (mode))
TV_RECORDED(glLoadIdentity, (), ())
TV_RECORDED(glPushMatrix, (), ())
TV_RECORDED(glPopMatrix, (), ())
TV_RECORDED(glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), (l, r, b, t, n, f))
TV_RECORDED(glFrustum, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f), (l, r, b, t, n, f))
TV_RECORDED(glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))
TV_RECORDED(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
TV_RECORDED(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
TV_RECORDED(glUseProgram, (GLuint program), (program))
TV_RECORDED(glUniform1i, (GLint location, GLint v), (location, v))
TV_RECORDED(glUniform1f, (GLint location, GLfloat v), (location, v))
TV_RECORDED(glUniform2f, (GLint location, GLfloat x, GLfloat y), (location, x, y))
TV_RECORDED(glBegin, (GLenum mode), (mode))
TV_RECORDED(glTexCoord2f, (GLfloat s, GLfloat t), (s, t))
TV_RECORDED(glVertex2f, (GLfloat x, GLfloat y), (x, y))
TV_RECORDED(glEnd, (), ())
TV_RECORDED(glCopyTexImage2D,
            (GLenum target, GLint level, GLenum format, GLint x, GLint y, GLsizei w, GLsizei h, GLint border),
            (target, level, format, x, y, w, h, border))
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
    glReadBuffer(GL_BACK);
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
    if (auto failure = files::packed::loadArchive(dir + files::packed::archiveFileName)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return false;
    }

    framework::noise::initNoise();
    show::prepareGraphics();
    recording::testing::setMusicClock(frozenClock);
    return true;
}

// ---- The show's frame and its replay -------------------------------------------

// Both kinds of frame start alike: the frame loop's own reset and clear.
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

void replayFrame(int width, int height, const std::vector<Call>& calls) {
    beginFrame(width, height);
    for (const Call& c : calls) c.replay(c.args);
    glFinish();
}

// The show's calls at one time, and the same without the blur pass: its frame
// copies and whatever is called while its program is in use (uniforms, the
// quad drawn through it, the program's own selection).
struct Recorded {
    std::vector<Call> calls, withoutBlur;
    bool blurred() const { return calls.size() != withoutBlur.size(); }
};

std::vector<Call> leaveOutBlur(const std::vector<Call>& calls, GLuint blurProgram) {
    std::vector<Call> kept;
    GLuint program = 0;
    for (const Call& c : calls) {
        if (c.replay == &Replayer<&glUseProgram>::replay) program = static_cast<GLuint>(c.args[0]);
        if (c.replay == &Replayer<&glCopyTexImage2D>::replay || program == blurProgram) continue;
        kept.push_back(c);
    }
    return kept;
}

std::vector<std::uint8_t> readFrame(int width, int height) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
    return largest;
}

// By width: the calls at every show time, and the largest difference in any
// colour channel between the show's frame and its replay, over all times.
std::map<int, std::vector<Recorded>> recorded;
std::map<int, int> replayDifference;

// From a fresh start, records the show's frame at every time, replays each
// straight after, and compares the two pictures.
void recordShow(int width, int height) {
    if (recorded.count(width)) return;
    const GLuint blurProgram = framework::opengl::shaders::requireProgramObject("blur");
    std::vector<Recorded>& frames = recorded[width];
    int& difference = replayDifference[width];
    recording::testing::restartPlayback();
    for (float t : showTimes()) {
        Recorded r;
        recordingInto = &r.calls;
        showFrame(width, height, t);
        recordingInto = nullptr;
        const auto shown = readFrame(width, height);
        replayFrame(width, height, r.calls);
        difference = std::max(difference, largestDifference(shown, readFrame(width, height)));
        r.withoutBlur = leaveOutBlur(r.calls, blurProgram);
        frames.push_back(std::move(r));
    }
}

// ---- Timing ----------------------------------------------------------------------

// Seconds spent at each show time, by size: the show, its replay, and the
// replay without the blur pass (at the blurred times only).
struct Figures {
    std::vector<double> show, baseline, withoutBlur;
    long sweeps = 0;
};
std::map<int, Figures> figures;  // by width

// Runs the two timed draws one after the other, a first when aFirst, so that
// neither always finds the caches and clocks the other left; their times in
// the order a, b.
template <typename A, typename B>
std::pair<double, double> inTurn(bool aFirst, const A& a, const B& b) {
    if (aFirst) {
        const double first = a();
        return {first, b()};
    }
    const double first = b();
    return {a(), first};
}

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// One iteration: every show time once, each frame of the show next to its
// baseline frame, so that both meet the same load of the machine.
void BM_ShowAgainstBaseline(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    recordShow(width, height);
    if (replayDifference[width] > 1) {
        state.SkipWithError("the replayed calls draw a different picture from the show's");
        return;
    }
    const std::vector<Recorded>& frames = recorded[width];
    const std::size_t n = frames.size();
    Figures& f = figures[width];
    f.show.resize(n);
    f.baseline.resize(n);
    f.withoutBlur.resize(n);
    double showTotal = 0, baselineTotal = 0;
    long frameCount = 0;
    for (auto _ : state) {
        recording::testing::restartPlayback();
        double iteration = 0;
        // Every other sweep the baseline goes first, so neither kind of frame
        // always finds the other's textures and pictures in the caches.
        const bool showFirst = f.sweeps % 2 == 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto timed = [](const auto& draw) {
                const auto from = Clock::now();
                draw();
                return seconds(from, Clock::now());
            };
            const auto drawShow = [&] { return timed([&] { showFrame(width, height, showTimes()[i]); }); };
            const auto drawBaseline = [&] { return timed([&] { replayFrame(width, height, frames[i].calls); }); };
            const auto [shown, replayed] = inTurn(showFirst, drawShow, drawBaseline);
            f.show[i] += shown;
            f.baseline[i] += replayed;
            iteration += shown;
            baselineTotal += replayed;
            if (frames[i].blurred())
                f.withoutBlur[i] += timed([&] { replayFrame(width, height, frames[i].withoutBlur); });
        }
        showTotal += iteration;
        frameCount += static_cast<long>(n);
        ++f.sweeps;
        state.SetIterationTime(iteration);
    }
    state.counters["show_ms"] = showTotal * 1000.0 / static_cast<double>(frameCount);
    state.counters["baseline_ms"] = baselineTotal * 1000.0 / static_cast<double>(frameCount);
    state.counters["ratio"] = showTotal / baselineTotal;
}

BENCHMARK(BM_ShowAgainstBaseline)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->MinTime(5.0)
    ->Unit(benchmark::kMillisecond);

// ---- The blur pass against the former passes -------------------------------------

// The blur used to draw a long streak as up to four thirteen-tap passes of
// growing length, each copying the frame again. This is that way, kept here
// only to weigh the single pass against it: the same settings, the same
// picture, timed in turn.
const char* formerBlurSource = R"(
uniform sampler2D pptex;
uniform vec2 multiplier;
varying vec2 uv;
void main()
{
    vec2 step = multiplier / 6.0;
    vec4 sum = texture2D(pptex, uv) * 0.1553;
    sum += (texture2D(pptex, uv + step)       + texture2D(pptex, uv - step))       * 0.1442;
    sum += (texture2D(pptex, uv + step * 2.0) + texture2D(pptex, uv - step * 2.0)) * 0.1155;
    sum += (texture2D(pptex, uv + step * 3.0) + texture2D(pptex, uv - step * 3.0)) * 0.0798;
    sum += (texture2D(pptex, uv + step * 4.0) + texture2D(pptex, uv - step * 4.0)) * 0.0476;
    sum += (texture2D(pptex, uv + step * 5.0) + texture2D(pptex, uv - step * 5.0)) * 0.0244;
    sum += (texture2D(pptex, uv + step * 6.0) + texture2D(pptex, uv - step * 6.0)) * 0.0108;
    gl_FragColor = vec4(sum.rgb, 1.0);
}
)";

GLuint formerBlurProgram() {
    static const GLuint program = [] {
        const std::string vertex = files::packed::readPackedBytes("Shaders/blur.vsh");
        auto compiled = [](GLenum kind, const char* source) {
            const GLuint shader = glCreateShader(kind);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            return shader;
        };
        const GLuint p = glCreateProgram();
        glAttachShader(p, compiled(GL_VERTEX_SHADER, vertex.c_str()));
        glAttachShader(p, compiled(GL_FRAGMENT_SHADER, formerBlurSource));
        glLinkProgram(p);
        GLint linked = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &linked);
        return linked ? p : 0;
    }();
    return program;
}

// Passes five times longer each than the one before, as many as keep the
// first pass's taps at most two pixels apart; their lengths add up to the
// multiplier.
void formerBlurPasses(const std::vector<float>& values) {
    const float b0 = values[0];
    if (!(b0 > 0.0f)) return;
    const float m = b0 * b0 * b0;
    const float mx = 0.2f * m * values[1], my = -(0.2f * m * values[2]);
    const auto [w, h] = base::getWindowSize();
    const double reachPx = std::hypot(static_cast<double>(mx) * w, static_cast<double>(my) * h);
    int passes = 1;
    double length = 1.0, total = 1.0;
    while (reachPx / (6.0 * total) > 2.0) {
        ++passes;
        length *= 5.0;
        total += length;
    }
    const GLuint program = formerBlurProgram();
    for (int i = 0; i < passes; ++i) {
        const auto share = static_cast<float>(std::pow(5.0, i) / total);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, show::screenTexture().read());
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, w, h, 0);
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "pptex"), 0);
        glUniform2f(glGetUniformLocation(program, "multiplier"), mx * share, my * share);
        glDepthMask(GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_QUADS);
        show::texturedQuad();
        glEnd();
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// The "blur" settings of every tenth blurred frame of the show at 60 frames
// a second: the blur's cost follows the streak's length, and most blurred
// frames blur by less than a pixel.
const std::vector<std::vector<float>>& blurredSettings() {
    static const std::vector<std::vector<float>> settings = [] {
        std::vector<std::vector<float>> all;
        recording::testing::restartPlayback();
        for (int frame = 0; frame * (1000.0 / 60.0) < 153000.0; ++frame) {
            musicMs = static_cast<float>(frame * (1000.0 / 60.0)) + show::musicOffsetMs;
            std::vector<float> v = recording::trackValues("blur", {0, 21, 29});
            if (v[0] > 0.0f) all.push_back(std::move(v));
        }
        std::vector<std::vector<float>> every10th;
        for (std::size_t i = 0; i < all.size(); i += 10) every10th.push_back(all[i]);
        return every10th;
    }();
    return settings;
}

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds (the process's, the renderer's threads included) per setting:
// the single pass and the former passes, each over the same blurred show
// frame drawn afresh (not timed), the two in turn and every other sweep the
// former first.
struct BlurFigures {
    std::vector<double> single, former;
    long sweeps = 0;
};
std::map<int, BlurFigures> blurFigures;  // by width

void BM_BlurPassAgainstFormerPasses(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    recordShow(width, height);
    if (formerBlurProgram() == 0) {
        state.SkipWithError("the former blur program does not build");
        return;
    }
    // The picture under the blur: the strongest blurred frame's own.
    const std::vector<Recorded>& frames = recorded[width];
    const auto picture = std::find_if(frames.begin(), frames.end(), [](const Recorded& r) { return r.blurred(); });
    if (picture == frames.end()) {
        state.SkipWithError("no blurred frame among the show times");
        return;
    }
    const std::vector<std::vector<float>>& settings = blurredSettings();
    BlurFigures& f = blurFigures[width];
    f.single.resize(settings.size());
    f.former.resize(settings.size());
    for (auto _ : state) {
        double iteration = 0;
        for (std::size_t i = 0; i < settings.size(); ++i) {
            const auto timed = [&](const auto& blur) {
                replayFrame(width, height, picture->withoutBlur);
                const double from = cpuSeconds();
                blur();
                glFinish();
                return cpuSeconds() - from;
            };
            const auto single = [&] { return timed([&] { show::blurPass(settings[i]); }); };
            const auto former = [&] { return timed([&] { formerBlurPasses(settings[i]); }); };
            const auto [s, p] = inTurn(f.sweeps % 2 == 0, single, former);
            f.single[i] += s;
            f.former[i] += p;
            iteration += s + p;
        }
        ++f.sweeps;
        state.SetIterationTime(iteration);
    }
}

BENCHMARK(BM_BlurPassAgainstFormerPasses)
    ->Args({1920, 1080})
    ->UseManualTime()
    ->MinTime(5.0)
    ->Unit(benchmark::kMillisecond);

// Milliseconds per frame over the frames with and without the blur pass, and
// over all; what the blur pass costs a blurred frame of the baseline.
void printSummary() {
    for (const auto& [width, f] : figures) {
        if (f.sweeps == 0) continue;
        const std::vector<Recorded>& frames = recorded.at(width);
        const std::string size = std::to_string(width) + "x" + std::to_string(width * 9 / 16);
        std::printf("\n%s: %zu show times, %d of them with the blur pass; replayed frames differ from the show's "
                    "by at most %d level(s)\n",
                    size.c_str(), frames.size(),
                    static_cast<int>(std::count_if(frames.begin(), frames.end(),
                                                   [](const Recorded& r) { return r.blurred(); })),
                    replayDifference.at(width));
        std::printf("%-14s %14s %14s %7s\n", "frames", "show ms", "baseline ms", "ratio");
        const char* groups[] = {"all", "with blur", "without blur"};
        for (int g = 0; g < 3; ++g) {
            double s = 0, b = 0, unblurred = 0;
            int count = 0;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const bool blur = frames[i].blurred();
                if ((g == 1 && !blur) || (g == 2 && blur)) continue;
                s += f.show[i];
                b += f.baseline[i];
                unblurred += blur ? f.withoutBlur[i] : f.baseline[i];
                ++count;
            }
            if (count == 0) continue;
            const double per = 1000.0 / (static_cast<double>(count) * static_cast<double>(f.sweeps));
            std::printf("%-14s %14.2f %14.2f %7.3f\n", groups[g], s * per, b * per, s / b);
            if (g == 1)
                std::printf("%-14s %14s %14.2f   (baseline %.2f ms without the pass)\n", "  blur pass", "",
                            (b - unblurred) * per, unblurred * per);
        }
    }
    // The single pass against the former passes, CPU ms per blurred frame:
    // over all the settings, and over the tenth with the longest streaks.
    for (const auto& [width, f] : blurFigures) {
        if (f.sweeps == 0) continue;
        const std::vector<std::vector<float>>& settings = blurredSettings();
        std::vector<std::size_t> order(settings.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto reach = [&](std::size_t i) {
            const float m = settings[i][0] * settings[i][0] * settings[i][0];
            return std::hypot(m * settings[i][1] * width, m * settings[i][2] * (width * 9 / 16));
        };
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return reach(a) < reach(b); });
        std::printf("\n%dx%d: the blur pass against the former passes, CPU ms per blurred frame (%zu settings, "
                    "%ld sweeps)\n%-22s %10s %10s %7s\n",
                    width, width * 9 / 16, settings.size(), f.sweeps, "settings", "single", "former", "ratio");
        const std::size_t n = order.size();
        const std::pair<const char*, std::size_t> groups[] = {{"all", 0}, {"longest tenth", n - n / 10}};
        for (const auto& [name, from] : groups) {
            double single = 0, former = 0;
            for (std::size_t k = from; k < n; ++k) {
                single += f.single[order[k]];
                former += f.former[order[k]];
            }
            const double per = 1000.0 / (static_cast<double>(n - from) * static_cast<double>(f.sweeps));
            std::printf("%-22s %10.2f %10.2f %7.3f\n", name, single * per, former * per, single / former);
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
