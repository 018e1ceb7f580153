// The show's colour arithmetic, read back from its window: an archive of flat
// images under the show's own names makes every frame one predictable colour
// (the grain aside, which is averaged), and a small model of the layers,
// flashes, grain, end screen and fade, fed with the track data file's values
// at the held show time, says what that colour must be. The model is written
// here from the formulas alone; nothing of the show's code is called.
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "show_demo.h"
#include "track_model.h"

namespace {

using showtest::Audio;
using showtest::Picture;
using showtest::Show;
using Rgb = std::array<double, 3>;

// ---- The recorded tracks, sample and hold --------------------------------

using trackmodel::Tracks;
using trackmodel::tracks;

// ---- The formulas ---------------------------------------------------------

constexpr double beatMs = 60000.0 / 170.0;
constexpr double pi = 3.141592653589793;

double frac(double x) { return x - std::floor(x); }
double saw(double x) { return 1.0 - frac(x); }
double sine(double x) { return 0.5 + 0.5 * std::sin(x * 2 * pi); }
// At a clock held from the start every phase is its first one: the rate
// applied from show time 0 to t, falling as time rises.
double phase(double v, double t) { return -std::exp((v - 0.5) * 5.0) * t / 1000.0; }
double lfo(double (*wave)(double), const std::string& track, int controller, double t) {
    return wave(phase(tracks().at(track, controller, t), t));
}

double hue2rgb(double p, double q, double h) {
    h = frac(h);
    if (h < 1.0 / 6) return p + (q - p) * 6 * h;
    if (h < 0.5) return q;
    if (h < 2.0 / 3) return p + (q - p) * (2.0 / 3 - h) * 6;
    return p;
}
Rgb hslToRgb(double h, double s, double l) {
    if (s == 0) return {l, l, l};
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    return {hue2rgb(p, q, h + 1.0 / 3), hue2rgb(p, q, h), hue2rgb(p, q, h - 1.0 / 3)};
}
std::array<double, 3> rgbToHsl(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), l = (mx + mn) / 2, d = mx - mn;
    if (d == 0) return {0, 0, l};
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h = mx == r ? (g - b) / d + (g < b ? 6 : 0) : mx == g ? (b - r) / d + 2 : (r - g) / d + 4;
    return {h / 6, s, l};
}

const std::vector<double> flashHits = {0,    532,  1061, 1238, 1414, 1944, 2473, 2605, 2738, 2827, 3356,
                                       3885, 4062, 4238, 4767, 5650, 6180, 6708, 6885, 7061, 8120, 9179};

// The white overlay's alpha of the flash phrase running at show time t, or 0.
double flashAlpha(double t) {
    const long k = long(std::floor(t / beatMs)) / 32;
    const double start = k == 1 ? 32 : k == 3 ? 96 : k == 4 ? 128 : -1;
    if (start < 0) return 0;
    const double rel = t - start * beatMs;
    double hit = -1;
    for (double h : flashHits)
        if (h <= rel) hit = h;
    if (hit < 0) return 0;
    const double i = std::exp(-0.002 * (rel - hit));
    return i * i * i;
}

// The end-screen title's alpha at beat b (and which title), or 0.
double titleAlpha(double b, int* which = nullptr) {
    for (int i = 0; i < 3; ++i) {
        const double s = 388 + 12 * i;
        if (s < b && b < s + 9) {
            if (which) *which = i;
            const double u = (b - s) / 9;
            return std::sqrt(std::sqrt(u * (1 - u)));
        }
    }
    return 0;
}

// The flat colours of the test archive, one a layer, 0..255.
struct Palette {
    Rgb psy02{150, 30, 20}, moire01{20, 140, 40}, moire02{30, 40, 150}, psy06{140, 120, 10}, nebula{10, 130, 140},
        fak{160, 20, 150}, psy15{60, 70, 80};
    std::array<Rgb, 3> titles{Rgb{0, 110, 200}, Rgb{200, 90, 0}, Rgb{90, 200, 60}};
};

double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
// The frame buffer holds 8 bits a channel: every blend step lands on a level.
double level(double x) { return std::round(std::min(255.0, std::max(0.0, x))); }
// Colour alphas pass through 8 bits on their way to the blender.
double alpha8(double a) { return std::round(clamp01(a) * 255) / 255; }

// One pixel's colour at show time t whose grain texel holds `noise` (0..1).
Rgb pixel(const Palette& c, double t, double noise) {
    const Tracks& T = tracks();
    const double b = t * 0.001 / (beatMs / 1000);
    const long n = long(std::floor(b));
    Rgb dst{0, 0, 0};
    auto add = [&](const Rgb& col, double a) {
        for (int i = 0; i < 3; ++i) dst[i] = level(dst[i] + col[i] * alpha8(a));
    };
    auto over = [&](const Rgb& col, double a) {
        const double k = alpha8(a);
        for (int i = 0; i < 3; ++i) dst[i] = level(col[i] * k + dst[i] * (1 - k));
    };
    if (n >= 0 && n < 176) {
        const double v = std::abs(2 * frac((b - 0.2) * 0.25) - 1);
        const Rgb tint = hslToRgb(0.1 * v, 1.0, 0.25 + 0.5 * v);
        add({255 * tint[0] * noise, 255 * tint[1] * noise, 255 * tint[2] * noise}, 1.0);
    }
    {  // psy02 with Saw
        const double e0 = T.at("psy02", 0, t), e23 = T.at("psy02", 23, t), o = lfo(saw, "psy02", 28, t);
        add(c.psy02, 0.4 * e0 * e0 * (1 - (1 - o) * e23));
    }
    for (const auto& [track, col] : {std::pair{"moirezaj1", c.moire01}, std::pair{"moirezaj2", c.moire02}})
        over(col, std::pow(T.at(track, 28, t) + 0.0001, 1.6) * 0.5);
    over(c.psy06, T.at("spektrum", 0, t) * 0.5);
    {  // nebula with Sin
        const double o = lfo(sine, "nebula", 28, t);
        over(c.nebula, T.at("nebula", 21, t) * 0.5 * (1 - o * T.at("nebula", 23, t)));
    }
    {
        const double o = lfo(saw, "tajak", 36, t);
        over(c.fak, o * (1 - o) * T.at("tajak", 0, t) * 1.2);
    }
    add(c.psy15, std::pow(T.at("psy15", 28, t) + 0.0001, 1.5));
    over({255, 255, 255}, flashAlpha(t));
    // The blur pass redistributes a flat picture's colour without changing it.
    if (n >= 368) {
        const auto base = rgbToHsl(53 / 255.0, 75 / 255.0, 87 / 255.0);
        const Rgb tint = hslToRgb(base[0] + (T.at("endscreen", 28, t) - 0.5) * 0.1, base[1], base[2]);
        add({255 * tint[0] * noise, 255 * tint[1] * noise, 255 * tint[2] * noise}, T.at("endscreen", 21, t));
        int which = 0;
        const double a = titleAlpha(b, &which);
        if (a > 0) add(c.titles[which], a);
    }
    const double f = T.at("finalfade", 0, t);
    over({255, 255, 255}, std::pow(f, 6));
    return dst;
}

// The mean colour of the frame: the grain's texels are bytes 0..254 spread
// evenly, so the mean runs over those.
Rgb expectedMean(const Palette& c, double t) {
    Rgb sum{0, 0, 0};
    for (int byte = 0; byte < 255; ++byte) {
        const Rgb p = pixel(c, t, byte / 255.0);
        for (int i = 0; i < 3; ++i) sum[i] += p[i];
    }
    for (double& s : sum) s /= 255;
    return sum;
}

Rgb meanOf(const Picture& p, int x0, int y0, int x1, int y1) {
    Rgb sum{0, 0, 0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int i = 0; i < 3; ++i) sum[i] += p.at(x, y)[i];
    for (double& s : sum) s /= double(x1 - x0) * (y1 - y0);
    return sum;
}

std::string text(const Rgb& c) {
    std::ostringstream o;
    o.precision(1);
    o << std::fixed << "(" << c[0] << ", " << c[1] << ", " << c[2] << ")";
    return o.str();
}

// ---- The test archive -----------------------------------------------------

using Painter = std::function<Rgb(double u, double v)>;  // colour at texture coordinates 0..1

void writeImage(const std::string& path, int w, int h, const Painter& paint) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgb c = paint((x + 0.5) / w, (y + 0.5) / h);
            for (int i = 0; i < 3; ++i) rgb[(std::size_t(y) * w + x) * 3 + i] = std::uint8_t(c[i]);
        }
    const bool jpg = path.size() > 4 && path.compare(path.size() - 4, 4, ".jpg") == 0;
    const int ok = jpg ? stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 100)
                       : stbi_write_png(path.c_str(), w, h, 3, rgb.data(), w * 3);
    ASSERT_NE(ok, 0) << path;
}

// Packs the images (name, painter) and the shipped shader sources with the
// build's own pack into `into`'s stuff.dat.
void packArchive(const std::string& into, const std::map<std::string, Painter>& images) {
    testsupport::TempDir stage;
    stage.copyFromDemo({"pack"});
    std::vector<std::string> argv = {stage.file("pack")};
    for (const auto& [name, paint] : images) {
        writeImage(stage.file(name), 64, 64, paint);
        argv.push_back(name);
    }
    std::filesystem::create_directory(stage.file("Shaders"));
    for (const char* s : {"Shaders/blur.vsh", "Shaders/blur.fsh", "Shaders/offset.vsh", "Shaders/offset.fsh"}) {
        testsupport::copyFile(std::string(TARVELON_SOURCE_DIR) + "/assets/" + s, stage.file(s));
        argv.push_back(s);
    }
    const testsupport::RunResult r = testsupport::runIn(stage.path(), argv);
    ASSERT_EQ(r.status, 0) << "pack " << testsupport::describe(r);
    testsupport::copyFile(stage.file("stuff.dat"), into);
}

Painter flat(const Rgb& c) {
    return [c](double, double) { return c; };
}

std::map<std::string, Painter> flatImages(const Palette& c) {
    const Rgb black{0, 0, 0};
    return {{"psy02.png", flat(c.psy02)},        {"moire01.jpg", flat(c.moire01)},  {"moire02.jpg", flat(c.moire02)},
            {"psy06.png", flat(c.psy06)},        {"nebula.jpg", flat(c.nebula)},    {"fak.jpg", flat(c.fak)},
            {"psy15.png", flat(c.psy15)},        {"newtitle01.png", flat(c.titles[0])},
            {"newtitle02.png", flat(c.titles[1])}, {"newtitle03.png", flat(c.titles[2])},
            {"hatter16.png", flat(black)},       {"hatter30.png", flat(black)}};
}

// The window's picture at show time t (whole milliseconds) over the archive.
Picture frameAt(Show& show, double t) {
    show.start({"(320,240)"}, {{"TV_BASS_POSITION_MS", std::to_string(long(t) + 1412)}, {"TV_BASS_UPDATE_MS", "0"}});
    Picture p = show.drawnPicture();
    if (p.empty()) ADD_FAILURE() << "show time " << t << ": no picture; the show "
                                 << testsupport::describe(show.finish(10));
    else show.stop();
    return p;
}

bool ready(std::string* why) {
    if (!Show(Audio::Double).missing().empty()) *why = "the build's demo folder is incomplete";
    else if (tracks().empty()) *why = "no track data file";
    return why->empty();
}

}  // namespace

// Each moment is named by what it pins; the expected colour comes from the
// model above, and the picture's mean must match it within a few levels. A
// moment is a test of its own: each starts the show afresh, which a busy
// machine may make slow, and one test for them all would add those waits up.
namespace {

struct Moment {
    double t;
    const char* what;
};
void PrintTo(const Moment& m, std::ostream* out) { *out << "show time " << m.t << ": " << m.what; }

const Moment moments[] = {
    {10000, "intro: grain under psy02, both moirés and the nebula"},
    {12455, "beat-32 phrase, 100 ms after its hit at 1061: white at 0.55"},
    {23170, "beat 65.6: between phrases, no flash although a hit time has just passed"},
    {32500, "psy15 at 0.53, added"},
    {35356, "beat-96 phrase, 60 ms after its hit at 1414"},
    {54655, "beat-128 phrase, 300 ms after its last hit"},
    {62082, "beat 175.9: the intro grain's last beat"},
    {62153, "beat 176.1: the grain has ended"},
    {70000, "spektrum at 0.46 over the moirés"},
    {87500, "final fade at bend 0.82: white at its sixth power"},
    {107500, "tajak at 0.19"},
    {115000, "tajak at 0.21 with the nebula"},
    {132690, "beat 375.96: end-screen grain at 0.2, under the fade"},
    {137300, "beat 389: the first title just begun"},
    {139878, "beat 396.3: the first title near its end"},
    {140200, "beat 397.2: between titles"},
    {141500, "beat 400.9: the second title"},
    {146000, "beat 413.7: the third title"},
};

class FlatLayers : public testing::TestWithParam<Moment> {};

}  // namespace

TEST_P(FlatLayers, MatchTheFormulasAt) {
    std::string why;
    if (!ready(&why)) GTEST_SKIP() << why;
    const Moment& m = GetParam();
    const Palette palette;
    Show show(Audio::Double);
    packArchive(show.dir().file("stuff.dat"), flatImages(palette));
    const Picture p = frameAt(show, m.t);
    if (p.empty()) return;
    const Rgb got = meanOf(p, p.width / 4, p.height / 4, p.width * 3 / 4, p.height * 3 / 4);
    const Rgb want = expectedMean(palette, m.t);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 3.0) << "show time " << m.t << " (" << m.what << "), channel " << i
                                          << ": got " << text(got) << ", the formulas give " << text(want);
}

INSTANTIATE_TEST_SUITE_P(ShowPicture, FlatLayers, testing::ValuesIn(moments),
                         [](const testing::TestParamInfo<Moment>& info) {
                             return "ShowTime" + std::to_string(long(info.param.t));
                         });

namespace {

// How sharp the picture's edges of one kind are over its middle half: the
// mean squared difference between neighbouring 4 by 4 blocks across (dx 1)
// or down (dy 1). Blocks, so the pass's pixel-fine sampling pattern does not
// count; squared, because plain differences over an edge add up to its
// contrast however far it is smeared.
double edgeSharpness(const Picture& p, int dx, int dy) {
    auto block = [&](int bx, int by) {
        double s = 0;
        for (int y = by * 4; y < by * 4 + 4; ++y)
            for (int x = bx * 4; x < bx * 4 + 4; ++x) s += p.at(x, y)[0] + p.at(x, y)[1] + p.at(x, y)[2];
        return s / 48;
    };
    double sum = 0;
    long n = 0;
    for (int by = p.height / 16; by < p.height * 3 / 16; ++by)
        for (int bx = p.width / 16; bx < p.width * 3 / 16; ++bx, ++n) {
            const double d = block(bx, by) - block(bx + dx, by + dy);
            sum += d * d;
        }
    return sum / n;
}

}  // namespace

// The blur smears along the direction the "blur" track gives: controller 21
// scales the smear across, 29 the smear down. A checkerboard spektrum image
// over black shows both: edges across the smear go soft, edges along it stay
// sharp. At 62500 ms the smear reaches about 25 pixels across and 10 down;
// at 87780 ms about 7.5 across and 11.7 down, on the 320 by 240 window (with
// the directions swapped the second ratio below comes out near 2, as drawn
// about 0.9, since the down smear there is the milder one).
TEST(ShowPicture, BlurSmearsAlongTheTracksDirection) {
    std::string why;
    if (!ready(&why)) GTEST_SKIP() << why;
    const Rgb black{0, 0, 0}, white{255, 255, 255};
    std::map<std::string, Painter> images = flatImages(Palette{});
    for (auto& [name, paint] : images) paint = flat(black);
    images["nebula.jpg"] = [&](double u, double v) { return (int(u * 8) + int(v * 8)) % 2 ? white : black; };
    Show show(Audio::Double);
    packArchive(show.dir().file("stuff.dat"), images);

    const Picture across = frameAt(show, 62500);
    const Picture down = frameAt(show, 87780);
    ASSERT_FALSE(across.empty());
    ASSERT_FALSE(down.empty());
    // Vertical edges (differences across) against horizontal ones (down).
    EXPECT_LT(edgeSharpness(across, 1, 0), 0.6 * edgeSharpness(across, 0, 1));
    EXPECT_LT(edgeSharpness(down, 0, 1), 1.3 * edgeSharpness(down, 1, 0));
}
