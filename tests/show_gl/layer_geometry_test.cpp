// Where each layer puts its image: scale, turn, centre and window size, read
// back pixel by pixel. The texture registry holds, under each layer image's
// name, a pattern made by the show's own image upload whose red and green
// channels hold its own texture coordinates (blue marks "image here"), so
// each pixel of the picture says which point of the image landed on it. A small model of the layers' geometry, fed with the track data file's
// values at the held show time, says which point that must be; the model is
// written here from the formulas alone and also picks the moments, so that
// every branch is seen: both window shapes of the moiré, psy15 on both sides
// of its late decay, the turning layers at several angles, tajak's window at
// several angles round the centre.
//
// A flat colour looks the same however it is scaled, turned or shifted; the
// alphas are pinned by the picture test. Here each image replaces the colour
// at full strength (texture environment GL_REPLACE), so any moment shows its
// geometry whatever the layer's alpha then; the layers are drawn onto black
// with every image but one transparent, so one layer's image is seen at a time.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/drawing.h"
#include "framework/opengl/texturing.h"
#include "recording/recording.h"
#include "recording/test_clock.h"
#include "show/layers.h"
#include "show_frames.h"
#include "track_model.h"

namespace {

namespace texturing = framework::opengl::texturing;

constexpr int width = 480, height = 270;  // 16:9: the fit-width projection shows y from -0.5625 to 0.5625
constexpr double aspect = double(width) / height;
constexpr double pi = 3.141592653589793;
constexpr double degreesPerRadian = 180.0 / pi;

// ---- The recorded tracks, sample and hold ---------------------------------

using trackmodel::Tracks;
using trackmodel::tracks;

// ---- The formulas ---------------------------------------------------------

double frac(double x) { return x - std::floor(x); }
// A phase held from the start is its first one: the rate applied from show
// time 0 to t, falling as time rises.
double phase(double rate, double t) { return double(float(rate)) * 0.001 * (0.0 - t); }
double knobToRate(double v) { return float(std::exp(double(float((v - 0.5) * 5.0)))); }
double saw(double x) { return 1.0 - frac(x); }
double sine(double x) { return 0.5 + 0.5 * std::sin(x * 2 * pi); }
// An oscillator's phase, and how far it is from a saw's jump (0..0.5).
double lfoPhase(const std::string& track, int controller, double t) {
    return phase(knobToRate(tracks().at(track, controller, t)), t);
}
double fromJump(double p) { return std::min(frac(p), 1.0 - frac(p)); }

// Where one layer's image lands: texture coordinates as an affine function
// of the fit-width projection's coordinates (x -1..1 across, y up), either a
// quad whose coordinates run 0..1 over the image (black outside it) or a
// window filling the screen (the image repeats beyond 0..1).
struct Placement {
    double u0, ux, uy, v0, vx, vy;
    bool window;
    std::string what;  // the model's parameters, for messages
};

// drawTextureQuad of an image k times as wide as high, scaled by s and turned
// by `degrees`: the quad spans -k..k by -1..1 before both, top row at y = 1.
Placement imageQuad(double k, double s, double degrees, const std::string& what) {
    const double c = std::cos(degrees / degreesPerRadian), n = std::sin(degrees / degreesPerRadian);
    // Quad coordinates (c x + n y, -n x + c y) / s; u = 0.5 + qx / 2k, v = 0.5 - qy / 2.
    return {0.5, c / (2 * k * s), n / (2 * k * s), 0.5, n / (2 * s), -c / (2 * s), false, what};
}

// drawTexWindow (cx, cy, w, h): the window's corners at x, y = +-1.
Placement texWindow(double cx, double cy, double w, double h, const std::string& what) {
    return {cx + 0.5, w / 2, 0.0, cy + 0.5, 0.0, -h / 2, true, what};
}

std::string describe(std::initializer_list<std::pair<const char*, double>> values) {
    std::ostringstream o;
    o.precision(4);
    for (const auto& [name, v] : values) o << (o.tellp() > 0 ? ", " : "") << name << " " << v;
    return o.str();
}

// The pattern images' shapes (width / height): the turning and scaled quads
// take their aspect ratio from the image, so none of theirs is square.
constexpr int psy15W = 256, psy15H = 512, psy02W = 512, psy02H = 256, nebulaW = 256, nebulaH = 512;

double psy15Scale(double t, double decayStart = 90000) {
    const double late = std::max(0.0, t - decayStart);
    return 1.45 + tracks().at("psy15", 27, t) * std::exp(-(late * 0.001 * 0.25));
}
double psy15Degrees(double t) { return phase(float(tracks().at("psy15", 29, t)) - 0.5f, t) * 8 * degreesPerRadian; }
Placement psy15(double t) {
    const double s = psy15Scale(t), a = psy15Degrees(t);
    return imageQuad(double(psy15W) / psy15H, s, a, describe({{"scale", s}, {"degrees", a}}));
}

double psy02Oscillator(double t) { return saw(lfoPhase("psy02", 28, t)); }
double psy02Scale(double t) { return 1.45 + (1 - psy02Oscillator(t)) * tracks().at("psy02", 22, t); }
double psy02Degrees(double t) { return phase(float(tracks().at("psy02", 29, t)) - 0.5f, t) * 8 * degreesPerRadian; }
Placement psy02(double t) {
    const double s = psy02Scale(t), a = psy02Degrees(t);
    return imageQuad(double(psy02W) / psy02H, s, a, describe({{"scale", s}, {"degrees", a}}));
}

double nebulaScale(double t) { return sine(lfoPhase("nebula", 28, t)) * tracks().at("nebula", 22, t) + 1.0; }
Placement nebula(double t) {
    const double s = nebulaScale(t);
    return imageQuad(double(nebulaW) / nebulaH, s, 0.0, describe({{"scale", s}}));
}

Placement spektrum(double t) {
    const Tracks& T = tracks();
    const double cx = T.at("spektrum", 21, t) - 0.5, cy = T.at("spektrum", 22, t) - 0.5;
    const double w = T.at("spektrum", 29, t) + 0.5, h = T.at("spektrum", 30, t) + 0.5;
    return texWindow(cx, cy, w, h, describe({{"cx", cx}, {"cy", cy}, {"w", w}, {"h", h}}));
}

struct MoireWindow {
    double cx, cy, q;
};
MoireWindow moireWindow(const std::string& track, double t) {
    const Tracks& T = tracks();
    const double m0 = T.at(track, 0, t), m1 = T.at(track, 1, t), m36 = T.at(track, 36, t);
    const bool wide = 0.3 <= m36;
    const double p = wide ? 0.2 : 1 - (m36 + 0.5), q = wide ? 0.8 : m36 + 0.5;
    return {0.5 * m0 * p, (m1 - 0.5) * p, q};
}
Placement moire(const std::string& track, double t) {
    const MoireWindow m = moireWindow(track, t);
    return texWindow(m.cx, m.cy, m.q, m.q,
                     describe({{"m36", tracks().at(track, 36, t)}, {"cx", m.cx}, {"cy", m.cy}, {"size", m.q}}));
}

double tajakOscillator(double t) { return saw(lfoPhase("tajak", 36, t)); }
double tajakRadians(double t) { return tracks().at("tajak", 1, t) * 2 * pi; }
Placement tajak(double t) {
    const double o = tajakOscillator(t), a = tajakRadians(t);
    const double cx = std::cos(a) * (o * 2 - 1) * 0.5, cy = std::sin(a) * (o * 2 - 1) * 0.5;
    return texWindow(cx, cy, 0.5, 0.5, describe({{"degrees", a * degreesPerRadian}, {"o", o}, {"cx", cx}, {"cy", cy}}));
}

// ---- Choosing the moments -------------------------------------------------

// Show times a tenth of a second apart over the whole show.
std::vector<double> showTimes(double from = 0, double to = 153000) {
    std::vector<double> times;
    for (double t = from; t <= to; t += 100) times.push_back(t);
    return times;
}

// The time among `times` that passes `keep` with the highest score, or -1.
double best(const std::vector<double>& times, const std::function<bool(double)>& keep,
            const std::function<double(double)>& score) {
    double found = -1, top = -1e300;
    for (double t : times)
        if (keep(t) && score(t) > top) top = score(t), found = t;
    return found;
}
bool any(double) { return true; }

double degreesFrom(double a, double target) {
    const double d = frac((a - target) / 360.0) * 360.0;
    return std::min(d, 360.0 - d);
}

// One moment per target angle, each from its own stretch of the show, where
// the turn is nearest the target.
std::vector<double> turnedMoments(const std::function<double(double)>& degrees, const std::function<bool(double)>& keep) {
    const double targets[] = {40, 130, 220, 310};
    const double stretches[][2] = {{8000, 40000}, {40000, 75000}, {75000, 110000}, {110000, 150000}};
    std::vector<double> moments;
    for (int i = 0; i < 4; ++i)
        moments.push_back(best(showTimes(stretches[i][0], stretches[i][1]), keep,
                               [&](double t) { return -degreesFrom(degrees(t), targets[i]); }));
    return moments;
}

// ---- Drawing with pattern images ------------------------------------------

// A decoded image as the show's texture upload takes it: four bytes a pixel,
// first row at the top.
struct PatternImage {
    std::int32_t w, h;
    std::vector<std::uint8_t> rgba;
    std::int32_t width() const { return w; }
    std::int32_t height() const { return h; }
    std::int32_t components() const { return 4; }
    const std::uint8_t* pixels() const { return rgba.data(); }
};

// Red and green give the pixel's own texture coordinates, blue and alpha are
// full; or all clear.
GLuint patternTexture(int w, int h, bool transparent) {
    PatternImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 0)};
    if (!transparent)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &image.rgba[(std::size_t(y) * w + x) * 4];
                p[0] = std::uint8_t(std::lround((x + 0.5) / w * 255));
                p[1] = std::uint8_t(std::lround((y + 0.5) / h * 255));
                p[2] = p[3] = 255;
            }
    return texturing::smoothTextureFromImage(image);
}

const std::vector<std::string>& layerImages() {
    static const std::vector<std::string> names = {"psy15.png", "psy02.png", "nebula.jpg", "psy06.png",
                                                   "moire01.jpg", "moire02.jpg", "fak.jpg"};
    return names;
}

std::pair<int, int> patternSize(const std::string& name) {
    if (name == "psy15.png") return {psy15W, psy15H};
    if (name == "psy02.png") return {psy02W, psy02H};
    if (name == "nebula.jpg") return {nebulaW, nebulaH};
    return {256, 256};
}

// The registry holds the pattern under `shown` and a transparent image under
// every other layer image's name.
void showOnly(const std::string& shown) {
    static std::map<std::string, texturing::Tex> patterns, clear;
    if (patterns.empty())
        for (const std::string& name : layerImages()) {
            const auto [w, h] = patternSize(name);
            patterns[name] = {patternTexture(w, h, false), {w, h}};
            clear[name] = {patternTexture(w, h, true), {w, h}};
        }
    texturing::TextureMap registry = texturing::textureRegistry().take();
    for (const std::string& name : layerImages()) registry[name] = name == shown ? patterns[name] : clear[name];
    texturing::textureRegistry().put(std::move(registry));
}

// The six layers in the frame's order at show time t onto black, from the
// playback state of a fresh start, with only `image` to be seen; rows bottom
// first, four bytes a pixel. All six run, as in the frame, so that a layer
// advancing another's oscillator or rotation shows.
std::vector<std::uint8_t> layersShowingOnly(const std::string& image, double t) {
    framework::drawing::setSkipInvisible(false);
    showOnly(image);
    recording::testing::restartPlayback();
    showgl::holdShowTime(float(t));
    showgl::beginFrame(width, height);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    show::psy02Layer(recording::Waveform::Saw);
    show::moireLayer();
    show::spektrumLayer();
    show::nebulaLayer(recording::Waveform::Sin);
    show::tajakLayer();
    show::psy15Layer();
    return showgl::readPixels(width, height);
}

// ---- Comparing ------------------------------------------------------------

struct Comparison {
    long checked = 0, wrong = 0;
    std::string firstWrong;
};

// Every pixel whose centre is clear of the image's edges and seams (by two
// pixels' reach and a texel and a half) against the placement: inside the
// image red and green give its coordinates within 4 levels and blue is full;
// outside a quad all is black.
Comparison compare(const std::vector<std::uint8_t>& picture, const Placement& at, int texW, int texH) {
    constexpr int tolerance = 4;
    // Texture coordinates a pixel step moves, across and down.
    const double dx = 2.0 / width, dy = 2.0 / aspect / height;
    const double reachU = 2 * (std::fabs(at.ux * dx) + std::fabs(at.uy * dy)) + 1.5 / texW;
    const double reachV = 2 * (std::fabs(at.vx * dx) + std::fabs(at.vy * dy)) + 1.5 / texH;
    Comparison c;
    for (int py = 0; py < height; ++py)
        for (int px = 0; px < width; ++px) {
            const double x = (px + 0.5) * dx - 1.0, y = ((py + 0.5) * 2.0 / height - 1.0) / aspect;
            const double u = at.u0 + at.ux * x + at.uy * y, v = at.v0 + at.vx * x + at.vy * y;
            const double fu = frac(u), fv = frac(v);
            if (std::min(fu, 1 - fu) < reachU || std::min(fv, 1 - fv) < reachV) continue;
            const bool inside = at.window || (u > 0 && u < 1 && v > 0 && v < 1);
            const std::uint8_t* p = &picture[(std::size_t(py) * width + px) * 4];
            const double want[3] = {inside ? fu * 255 : 0, inside ? fv * 255 : 0, inside ? 255.0 : 0};
            bool ok = true;
            for (int i = 0; i < 3; ++i) ok = ok && std::fabs(p[i] - want[i]) <= tolerance;
            ++c.checked;
            if (!ok && c.wrong++ == 0) {
                std::ostringstream o;
                o << "pixel (" << px << ", " << py << " from the bottom) shows (" << int(p[0]) << ", " << int(p[1])
                  << ", " << int(p[2]) << "), the formulas put (" << std::lround(want[0]) << ", "
                  << std::lround(want[1]) << ", " << std::lround(want[2]) << ") there";
                c.firstWrong = o.str();
            }
        }
    return c;
}

struct Layer {
    const char* name;
    std::string image;
    std::function<Placement(double)> place;
};

// The layer at each moment lands where the model puts it: nearly every
// pixel it can judge (a few may sit on a rounding edge) and enough of them.
void expectPlaced(const Layer& layer, const std::vector<std::pair<double, std::string>>& moments) {
    ASSERT_FALSE(tracks().empty()) << "no track data file";
    ASSERT_NO_FATAL_FAILURE(showgl::prepareShow());
    const auto [texW, texH] = patternSize(layer.image);
    for (const auto& [t, why] : moments) {
        ASSERT_GE(t, 0.0) << layer.name << ": the track data has no moment for " << why;
        const Placement at = layer.place(t);
        const Comparison c = compare(layersShowingOnly(layer.image, t), at, texW, texH);
        const std::string where = std::string(layer.name) + " at show time " + std::to_string(long(t)) + " (" + why +
                                  "; " + at.what + ")";
        EXPECT_GT(c.checked, long(width) * height / 4) << where;
        EXPECT_LE(c.wrong, c.checked / 200) << where << ": " << c.wrong << " of " << c.checked
                                            << " pixels misplaced; first: " << c.firstWrong;
    }
}

using Moments = std::vector<std::pair<double, std::string>>;

void addTurns(Moments& moments, const std::vector<double>& times) {
    for (double t : times) moments.push_back({t, "turned"});
}

}  // namespace

// psy15 turns at its own rate and grows with controller 27, which from 90 s
// on decays with a time constant of 4 s: the moments include the largest
// size in the last four seconds before the decay and the most decayed one in
// the five after it.
TEST(LayerGeometry, Psy15TurnsAndDecaysAsItsTracksSay) {
    const double before =
        best(showTimes(86000, 89900), any, [](double t) { return tracks().at("psy15", 27, t); });
    const double after = best(showTimes(90100, 95000), any,
                              [](double t) { return psy15Scale(t, 1e9) - psy15Scale(t); });
    Moments moments = {{before, "largest before the late decay"}, {after, "most decayed in its first 5 s"}};
    addTurns(moments, turnedMoments(psy15Degrees, any));
    expectPlaced({"psy15", "psy15.png", psy15}, moments);
}

// psy02 turns at the rate of controller 29 and grows with its saw oscillator
// times controller 22; moments close to the saw's jump are left out, where a
// rounding step would flip the size.
TEST(LayerGeometry, Psy02TurnsAndGrowsAsItsTracksSay) {
    auto steady = [](double t) { return fromJump(lfoPhase("psy02", 28, t)) > 0.02; };
    Moments moments = {
        {best(showTimes(), steady, psy02Scale), "largest"},
        {best(showTimes(), steady,
              [](double t) { return tracks().at("psy02", 22, t) > 0 ? -std::fabs(psy02Scale(t) - 1.7) : -1e9; }),
         "middle size"},
    };
    addTurns(moments, turnedMoments(psy02Degrees, steady));
    expectPlaced({"psy02", "psy02.png", psy02}, moments);
}

TEST(LayerGeometry, NebulaGrowsWithItsOscillator) {
    const double largest = best(showTimes(), any, nebulaScale);
    const double top = nebulaScale(largest);
    const Moments moments = {
        {largest, "largest"},
        {best(showTimes(), any, [top](double t) { return -std::fabs(nebulaScale(t) - (1 + top) / 2); }),
         "middle size"},
        {best(showTimes(20000, 153000), any, [](double t) { return -nebulaScale(t); }), "smallest"},
    };
    expectPlaced({"nebula", "nebula.jpg", nebula}, moments);
}

// The spektrum window takes its centre from controllers 21 and 22 and its
// width and height from 29 and 30: moments where the two axes differ most.
TEST(LayerGeometry, SpektrumWindowFollowsItsFourControllers) {
    const Tracks& T = tracks();
    const Moments moments = {
        {best(showTimes(), any, [&](double t) { return std::fabs(T.at("spektrum", 29, t) - T.at("spektrum", 30, t)); }),
         "width and height most apart"},
        {best(showTimes(), any, [&](double t) { return std::fabs(T.at("spektrum", 21, t) - T.at("spektrum", 22, t)); }),
         "centre's two offsets most apart"},
        {best(showTimes(), any, [&](double t) { return T.at("spektrum", 29, t) + T.at("spektrum", 30, t); }),
         "largest window"},
        {best(showTimes(), any,
              [&](double t) {
                  return std::fabs(T.at("spektrum", 21, t) - 0.5) * std::fabs(T.at("spektrum", 29, t) -
                                                                               T.at("spektrum", 30, t));
              }),
         "off centre across, unequal sides"},
    };
    expectPlaced({"spektrum", "psy06.png", spektrum}, moments);
}

// Each moiré window has two shapes, on either side of controller 36 = 0.3:
// for each image the moments include the value furthest from 0.3 within 0.1
// below and within 0.1 above it, both shapes' extremes and the most
// lopsided centre.
TEST(LayerGeometry, MoireWindowsTakeBothShapes) {
    for (const auto& [track, image] : {std::pair{"moirezaj1", "moire01.jpg"}, std::pair{"moirezaj2", "moire02.jpg"}}) {
        SCOPED_TRACE(image);
        const std::string tr = track;
        auto m36 = [tr](double t) { return tracks().at(tr, 36, t); };
        auto between = [m36](double lo, double hi) { return [=](double t) { return lo <= m36(t) && m36(t) < hi; }; };
        const Moments moments = {
            {best(showTimes(), between(0.2, 0.3), [m36](double t) { return -m36(t); }), "narrow, 0.1 below the threshold"},
            {best(showTimes(), between(0.3, 0.4), m36), "wide, 0.1 above the threshold"},
            {best(showTimes(), between(-1, 0.2), [m36](double t) { return -m36(t); }), "narrowest"},
            {best(showTimes(), between(0.4, 2), m36), "wide, far above the threshold"},
            {best(showTimes(), any,
                  [tr](double t) {
                      const MoireWindow m = moireWindow(tr, t);
                      return std::fabs(m.cx - m.cy);
                  }),
             "centre's two offsets most apart"},
        };
        expectPlaced({track, image, [tr](double t) { return moire(tr, t); }}, moments);
    }
}

// tajak's window circles the texture's centre at the angle of controller 1,
// as far out as its saw oscillator says: four angles with the window well
// off centre, away from the saw's jump.
TEST(LayerGeometry, TajakWindowCirclesAtTheTracksAngle) {
    auto offCentre = [](double t) {
        const double o = tajakOscillator(t);
        return std::fabs(o - 0.5) > 0.3 && fromJump(lfoPhase("tajak", 36, t)) > 0.05;
    };
    Moments moments;
    for (double target : {35.0, 125.0, 200.0, 290.0})
        moments.push_back({best(showTimes(), offCentre,
                                [target](double t) { return -degreesFrom(tajakRadians(t) * degreesPerRadian, target); }),
                           "angle near " + std::to_string(int(target))});
    expectPlaced({"tajak", "fak.jpg", tajak}, moments);
}
