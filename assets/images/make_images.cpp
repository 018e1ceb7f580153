// Makes the show's twelve images from code alone: two ring patterns for the
// moiré layer, two glowing mandalas, a tileable plasma, a nebula, a tileable
// canopy of bare branches, the three end-screen titles and two plain backgrounds.
// Usage: make_images <output folder> <bold font> <light font>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <stb_image_write.h>
#include <stb_truetype.h>

#include "../common/rng.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2.0 * kPi;

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, double k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb mix(Rgb a, Rgb b, double t) { return a * (1.0 - t) + b * t; }

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }
double smoothstep(double e0, double e1, double x)
{
    double t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0 - 2.0 * t);
}

// Cosine palette: a + b cos(2π(c t + d)) per channel.
Rgb palette(double t, Rgb a, Rgb b, Rgb c, Rgb d)
{
    return {a.r + b.r * std::cos(kTau * (c.r * t + d.r)),
            a.g + b.g * std::cos(kTau * (c.g * t + d.g)),
            a.b + b.b * std::cos(kTau * (c.b * t + d.b))};
}
Rgb rainbow(double t) { return palette(t, {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {1, 1, 1}, {0.0, 0.33, 0.67}); }

// A thin bright line where the periodic phase t crosses a whole number.
double glowLine(double t, double sharpness)
{
    double c = 0.5 + 0.5 * std::cos(kTau * t);
    return std::pow(c, sharpness);
}

// Value noise on a lattice that repeats every `period` cells, and its fractal
// sum; every octave doubles the period, so the sum tiles as well.
double tileNoise(double x, double y, int period, std::uint64_t seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * tx * (tx * (tx * 6 - 15) + 10);
    ty = ty * ty * ty * (ty * (ty * 6 - 15) + 10);
    auto wrap = [period](double v) {
        std::int64_t i = static_cast<std::int64_t>(v) % period;
        return i < 0 ? i + period : i;
    };
    std::int64_t x0 = wrap(fx), y0 = wrap(fy), x1 = wrap(fx + 1), y1 = wrap(fy + 1);
    double a = assets::hashUnit(x0, y0, seed), b = assets::hashUnit(x1, y0, seed);
    double c = assets::hashUnit(x0, y1, seed), d = assets::hashUnit(x1, y1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}
// u, v in units of the whole tile; result roughly in [0, 1].
double tileFbm(double u, double v, int basePeriod, int octaves, std::uint64_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * tileNoise(u * period, v * period, period, seed + static_cast<std::uint64_t>(o) * 977);
        norm += amp;
        amp *= 0.5;
        period *= 2;
    }
    return sum / norm;
}

class Image {
public:
    Image(int w, int h, int c) : w_(w), h_(h), c_(c), px_(static_cast<size_t>(w) * h * c, 0.0) {}
    int w() const { return w_; }
    int h() const { return h_; }
    double& at(int x, int y, int k) { return px_[(static_cast<size_t>(y) * w_ + x) * c_ + k]; }
    void set(int x, int y, Rgb c)
    {
        at(x, y, 0) = c.r;
        at(x, y, 1) = c.g;
        at(x, y, 2) = c.b;
    }
    Rgb get(int x, int y) { return {at(x, y, 0), at(x, y, 1), at(x, y, 2)}; }

    // Runs f(u, v) for every pixel, averaged over an n×n grid of samples;
    // u and v run from 0 to 1 across the image.
    template <class F>
    void fill(int n, F f)
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                Rgb sum;
                for (int sy = 0; sy < n; ++sy)
                    for (int sx = 0; sx < n; ++sx)
                        sum = sum + f((x + (sx + 0.5) / n) / w_, (y + (sy + 0.5) / n) / h_);
                set(x, y, sum * (1.0 / (n * n)));
            }
    }

    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> out(px_.size());
        for (size_t i = 0; i < px_.size(); ++i)
            out[i] = static_cast<unsigned char>(std::lround(clamp01(px_[i]) * 255.0));
        return out;
    }

private:
    int w_, h_, c_;
    std::vector<double> px_;
};

std::string outDir;

void writePng(const std::string& name, const Image& img, int components)
{
    auto data = img.bytes();
    std::string path = outDir + "/" + name;
    if (!stbi_write_png(path.c_str(), img.w(), img.h(), components, data.data(), img.w() * components))
        throw std::runtime_error("cannot write " + path);
}

void writeJpg(const std::string& name, const Image& img, int components)
{
    auto data = img.bytes();
    std::string path = outDir + "/" + name;
    if (!stbi_write_jpg(path.c_str(), img.w(), img.h(), components, data.data(), 92))
        throw std::runtime_error("cannot write " + path);
}

// Concentric rings about the centre. Two of these with slightly different
// periods, moved against each other, make the moiré fringes.
void moire(const std::string& name, double period, double duty)
{
    Image img(1024, 1024, 1);
    for (int y = 0; y < img.h(); ++y)
        for (int x = 0; x < img.w(); ++x) {
            double v = 0;
            for (int s = 0; s < 4; ++s) {  // 2×2 samples keep the fine rings clean
                double dx = x + 0.25 + 0.5 * (s & 1) - 512.0, dy = y + 0.25 + 0.5 * (s >> 1) - 512.0;
                double r = std::sqrt(dx * dx + dy * dy);
                v += clamp01(0.5 + 1.8 * (std::cos(kTau * r / period) - duty));
            }
            img.at(x, y, 0) = v / 4;
        }
    writeJpg(name, img, 1);  // stb stores it as a colour JPEG: it decodes as RGB
}

// Fades a radial pattern to black before the image's inscribed circle, so the
// rotating square never shows its corners.
double discMask(double r) { return smoothstep(0.98, 0.72, r); }

// A flower of glowing rings, petals and rays: added onto the picture as it turns.
void psy02()
{
    Image img(1024, 1024, 3);
    img.fill(2, [](double u, double v) {
        double x = 2 * u - 1, y = 2 * v - 1;
        double r = std::sqrt(x * x + y * y), a = std::atan2(y, x);
        double petal = r * (1.0 + 0.16 * std::cos(12 * a) + 0.05 * std::cos(36 * a));
        double rings = glowLine(petal * 16.0, 14.0);
        double spokes = glowLine(a * 24.0 / kTau, 30.0) * smoothstep(0.15, 0.6, r);
        double weave = glowLine((8 * a) / kTau + 5.0 * r, 10.0) * glowLine((-8 * a) / kTau + 5.0 * r, 10.0);
        double core = std::exp(-r * r * 60.0);
        Rgb c1 = rainbow(r * 1.3 + 0.05);
        Rgb c2 = rainbow(r * 1.3 + 0.45);
        Rgb out = c1 * (rings * 1.1) + c2 * (spokes * 0.6 + weave * 1.4) + Rgb{1.0, 0.9, 0.7} * core;
        return out * discMask(r);
    });
    writePng("psy02.png", img, 3);
}

// Two families of logarithmic spirals turning against each other: a lattice
// of bright knots that seems to wind inwards as the layer rotates.
void psy15()
{
    Image img(1024, 1024, 3);
    img.fill(2, [](double u, double v) {
        double x = 2 * u - 1, y = 2 * v - 1;
        double r = std::sqrt(x * x + y * y) + 1e-9, a = std::atan2(y, x);
        double lr = std::log(r);
        double s1 = glowLine((9 * a) / kTau + 2.6 * lr, 9.0);
        double s2 = glowLine((-9 * a) / kTau + 2.6 * lr, 9.0);
        double fine = glowLine((27 * a) / kTau - 7.0 * lr, 6.0) * 0.35;
        double rays = glowLine(a * 18.0 / kTau, 20.0);
        double knots = s1 * s2;
        double fadeIn = smoothstep(0.03, 0.2, r);
        Rgb hueA = rainbow(a * 3.0 / kTau + r * 0.8);
        Rgb hueB = rainbow(a * 3.0 / kTau + r * 0.8 + 0.5);
        Rgb out = hueA * ((s1 + s2) * 0.45 + fine * r) + Rgb{1, 1, 1} * (knots * 1.2) + hueB * (rays * 0.35 * r);
        return out * (fadeIn * discMask(r));
    });
    writePng("psy15.png", img, 3);
}

// A colourful plasma with contour bands; it tiles, since the spectrum layer
// scrolls a window across it with the texture repeating.
void psy06()
{
    Image img(1024, 1024, 3);
    img.fill(1, [](double u, double v) {
        double f = std::sin(kTau * (2 * u + v) + 1.3) + std::sin(kTau * (-3 * u + 2 * v) + 0.4) +
                   0.6 * std::sin(kTau * (5 * v) + 2.0) + 0.5 * std::sin(kTau * (4 * u - 3 * v) + 4.1) +
                   2.0 * (tileFbm(u, v, 4, 5, 606) - 0.5);
        double bands = 0.72 + 0.28 * std::cos(kTau * f * 2.5);
        Rgb c = palette(f * 0.3 + 0.5, {0.55, 0.5, 0.5}, {0.45, 0.5, 0.5}, {1.0, 1.0, 1.0}, {0.0, 0.33, 0.67});
        return c * bands;
    });
    writePng("psy06.png", img, 3);
}

// A coloured nebula: domain-warped noise for the gas, scattered stars on top.
void nebula()
{
    Image img(1024, 1024, 3);
    img.fill(1, [](double u, double v) {
        double qx = tileFbm(u, v, 3, 6, 11), qy = tileFbm(u + 0.31, v + 0.17, 3, 6, 12);
        double d = tileFbm(u + 0.9 * qx, v + 0.9 * qy, 3, 7, 13);
        double e = tileFbm(u + 0.5 * qy, v - 0.4 * qx, 4, 6, 14);
        double gas = smoothstep(0.3, 0.78, d);
        double dx = u - 0.55, dy = v - 0.45;
        double glow = std::exp(-(dx * dx + dy * dy) * 9.0);
        Rgb deep{0.02, 0.02, 0.08}, blue{0.1, 0.2, 0.55}, violet{0.55, 0.15, 0.6}, hot{1.0, 0.55, 0.35};
        Rgb c = mix(deep, blue, smoothstep(0.25, 0.6, e));
        c = mix(c, violet, gas * 0.85);
        c = mix(c, hot, smoothstep(0.55, 0.85, d) * (0.4 + 0.6 * glow));
        return c * (0.55 + 0.6 * glow);
    });
    assets::Rng rng(4242);
    for (int i = 0; i < 1400; ++i) {
        double x = rng.range(0, 1024), y = rng.range(0, 1024);
        double size = std::pow(rng.unit(), 6.0) * 3.0 + 0.5;
        double bright = 0.4 + 0.6 * rng.unit();
        Rgb tint = mix(Rgb{0.75, 0.85, 1.0}, Rgb{1.0, 0.9, 0.75}, rng.unit());
        int r = static_cast<int>(size * 4) + 1;
        for (int yy = static_cast<int>(y) - r; yy <= static_cast<int>(y) + r; ++yy)
            for (int xx = static_cast<int>(x) - r; xx <= static_cast<int>(x) + r; ++xx) {
                if (xx < 0 || yy < 0 || xx >= 1024 || yy >= 1024) continue;
                double ddx = xx + 0.5 - x, ddy = yy + 0.5 - y;
                double k = bright * std::exp(-(ddx * ddx + ddy * ddy) / (size * size));
                img.set(xx, yy, img.get(xx, yy) + tint * k);
            }
    }
    writeJpg("nebula.jpg", img, 3);
}

// Bare branches against a pale sky, as seen looking up through a canopy.
// Everything is drawn on a torus so the picture tiles: the tajak layer's
// window wanders past the texture's edges.
class Canopy {
public:
    explicit Canopy(int size) : size_(size), cover_(static_cast<size_t>(size) * size, 0.0) {}

    void tree(assets::Rng& rng, double x, double y, double angle, double length, double width, int depth)
    {
        // Each branch is a few slightly bent pieces, then two or three children.
        double a = angle;
        for (int piece = 0; piece < 3; ++piece) {
            a += rng.range(-0.18, 0.18);
            double nx = x + std::cos(a) * length / 3, ny = y + std::sin(a) * length / 3;
            double w = width * (1.0 - 0.12 * piece);
            segment(x, y, nx, ny, w * 0.5);
            x = nx;
            y = ny;
        }
        if (depth == 0) return;
        int children = rng.unit() < 0.3 ? 3 : 2;
        for (int c = 0; c < children; ++c) {
            double spread = rng.range(0.25, 0.6) * (c % 2 == 0 ? 1 : -1) + (c == 2 ? rng.range(-0.1, 0.1) : 0);
            tree(rng, x, y, a + spread, length * rng.range(0.66, 0.8), width * 0.66, depth - 1);
        }
    }

    double cover(int x, int y) const { return cover_[static_cast<size_t>(y) * size_ + x]; }

private:
    void segment(double x0, double y0, double x1, double y1, double radius)
    {
        radius = std::max(radius, 0.45);
        for (int oy = -1; oy <= 1; ++oy)
            for (int ox = -1; ox <= 1; ++ox)
                capsule(x0 + ox * size_, y0 + oy * size_, x1 + ox * size_, y1 + oy * size_, radius);
    }
    void capsule(double x0, double y0, double x1, double y1, double radius)
    {
        int minX = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - radius - 1)));
        int maxX = std::min(size_ - 1, static_cast<int>(std::ceil(std::max(x0, x1) + radius + 1)));
        int minY = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - radius - 1)));
        int maxY = std::min(size_ - 1, static_cast<int>(std::ceil(std::max(y0, y1) + radius + 1)));
        double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        for (int y = minY; y <= maxY; ++y)
            for (int x = minX; x <= maxX; ++x) {
                double px = x + 0.5 - x0, py = y + 0.5 - y0;
                double t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0, 1.0) : 0.0;
                double ex = px - t * dx, ey = py - t * dy;
                double c = clamp01(radius - std::sqrt(ex * ex + ey * ey) + 0.5);
                // Thin twigs stay faint instead of turning into hard pixel lines.
                c *= std::min(1.0, radius * 1.6);
                double& cell = cover_[static_cast<size_t>(y) * size_ + x];
                cell = std::max(cell, c);
            }
    }

    int size_;
    std::vector<double> cover_;
};

void fak()
{
    const int size = 1024;
    Canopy canopy(size);
    assets::Rng rng(1977);
    for (int t = 0; t < 16; ++t) {
        double x = rng.range(0, size), y = rng.range(0, size);
        canopy.tree(rng, x, y, rng.range(0, kTau), rng.range(130, 200), rng.range(8, 13), 8);
    }
    Image img(size, size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            double cloud = tileFbm(u, v, 2, 6, 77);
            Rgb sky = mix(Rgb{0.62, 0.74, 0.88}, Rgb{0.97, 0.86, 0.72}, smoothstep(0.35, 0.7, cloud));
            sky = mix(sky, Rgb{1.0, 0.98, 0.95}, smoothstep(0.6, 0.8, tileFbm(u, v, 4, 4, 78)) * 0.5);
            double bark = 0.85 + 0.3 * tileNoise(u * 256, v * 256, 256, 79);
            Rgb wood = Rgb{0.10, 0.075, 0.065} * bark;
            img.set(x, y, mix(sky, wood, canopy.cover(x, y)));
        }
    writeJpg("fak.jpg", img, 3);
}

// White text on transparency for the end screen.
class TextPainter {
public:
    explicit TextPainter(const std::string& fontPath)
    {
        std::ifstream in(fontPath, std::ios::binary);
        if (!in) throw std::runtime_error("cannot read font " + fontPath);
        data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!stbtt_InitFont(&font_, reinterpret_cast<const unsigned char*>(data_.data()), 0))
            throw std::runtime_error("not a font: " + fontPath);
    }

    // Width in pixels of text at the given pixel height, with extra spacing
    // between letters given as a fraction of the height.
    double width(const std::string& text, double px, double tracking) const { return layout(text, px, tracking, nullptr, 0, 0); }

    // Draws text with its baseline at y, centred on cx, into an alpha buffer.
    void draw(std::vector<double>& alpha, int size, const std::string& text, double px, double tracking, double cx, double y) const
    {
        double w = width(text, px, tracking);
        Target t{&alpha, size};
        layout(text, px, tracking, &t, cx - w / 2, y);
    }

private:
    struct Target {
        std::vector<double>* alpha;
        int size;
    };

    double layout(const std::string& text, double px, double tracking, const Target* target, double x0, double baseline) const
    {
        float scale = stbtt_ScaleForPixelHeight(&font_, static_cast<float>(px));
        double x = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int cp = static_cast<unsigned char>(text[i]);
            int advance, lsb;
            stbtt_GetCodepointHMetrics(&font_, cp, &advance, &lsb);
            if (target) glyph(*target, cp, scale, x0 + x, baseline);
            x += advance * scale;
            if (i + 1 < text.size()) {
                x += stbtt_GetCodepointKernAdvance(&font_, cp, static_cast<unsigned char>(text[i + 1])) * scale;
                x += tracking * px;
            }
        }
        return x;
    }

    void glyph(const Target& t, int cp, float scale, double x, double baseline) const
    {
        float shift = static_cast<float>(x - std::floor(x));
        int ix0, iy0, ix1, iy1;
        stbtt_GetCodepointBitmapBoxSubpixel(&font_, cp, scale, scale, shift, 0, &ix0, &iy0, &ix1, &iy1);
        int gw = ix1 - ix0, gh = iy1 - iy0;
        if (gw <= 0 || gh <= 0) return;
        std::vector<unsigned char> bits(static_cast<size_t>(gw) * gh);
        stbtt_MakeCodepointBitmapSubpixel(&font_, bits.data(), gw, gh, gw, scale, scale, shift, 0, cp);
        int ox = static_cast<int>(std::floor(x)) + ix0, oy = static_cast<int>(std::lround(baseline)) + iy0;
        for (int gy = 0; gy < gh; ++gy)
            for (int gx = 0; gx < gw; ++gx) {
                int px = ox + gx, py = oy + gy;
                if (px < 0 || py < 0 || px >= t.size || py >= t.size) continue;
                double& a = (*t.alpha)[static_cast<size_t>(py) * t.size + px];
                a = std::max(a, bits[static_cast<size_t>(gy) * gw + gx] / 255.0);
            }
    }

    std::string data_;
    stbtt_fontinfo font_{};
};

// Box blur of a square alpha buffer, three passes make it close to Gaussian.
std::vector<double> blurred(const std::vector<double>& src, int size, int radius)
{
    std::vector<double> a = src, tmp(src.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir = 0; dir < 2; ++dir) {
            for (int line = 0; line < size; ++line) {
                double sum = 0;
                auto idx = [&](int i) {
                    i = std::clamp(i, 0, size - 1);
                    return dir == 0 ? static_cast<size_t>(line) * size + i : static_cast<size_t>(i) * size + line;
                };
                for (int i = -radius; i <= radius; ++i) sum += a[idx(i)];
                for (int i = 0; i < size; ++i) {
                    tmp[idx(i)] = sum / (2 * radius + 1);
                    sum += a[idx(i + radius + 1)] - a[idx(i - radius)];
                }
            }
            std::swap(a, tmp);
        }
    }
    return a;
}

struct Line {
    const TextPainter* font;
    std::string text;
    double px;
    double tracking;
    double baseline;
};

// A title image: lines of white text with a faint halo, each shrunk to fit
// within the part of the image the end screen shows on any common window shape.
void title(const std::string& name, std::vector<Line> lines)
{
    const int size = 1024;
    const double maxWidth = 700;
    std::vector<double> alpha(static_cast<size_t>(size) * size, 0.0);
    for (auto& l : lines) {
        double fit = std::min(1.0, maxWidth / l.font->width(l.text, l.px, l.tracking));
        l.font->draw(alpha, size, l.text, l.px * fit, l.tracking, size / 2.0, l.baseline);
    }
    auto halo = blurred(alpha, size, 7);
    Image img(size, size, 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            size_t i = static_cast<size_t>(y) * size + x;
            img.set(x, y, {1, 1, 1});
            img.at(x, y, 3) = std::max(alpha[i], std::min(1.0, halo[i] * 0.55));
        }
    writePng(name, img, 4);
}

// Plain backgrounds: a soft vertical gradient.
void background(const std::string& name, Rgb top, Rgb bottom)
{
    Image img(512, 512, 3);
    img.fill(1, [&](double, double v) { return mix(top, bottom, v); });
    writePng(name, img, 3);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output folder> <bold font> <light font>\n", argv[0]);
        return 2;
    }
    try {
        outDir = argv[1];
        TextPainter bold(argv[2]), light(argv[3]);
        // Each image has its own file and its own generators, so they are drawn side by side.
        std::vector<std::future<void>> jobs;
        auto job = [&jobs](auto f) { jobs.push_back(std::async(std::launch::async, f)); };
        job([] { moire("moire01.jpg", 9.0, 0.1); });
        job([] { moire("moire02.jpg", 8.4, 0.25); });
        job(psy02);
        job(psy15);
        job(psy06);
        job(nebula);
        job(fak);
        job([&] { title("newtitle01.png", {{&bold, "TARVELON", 150, 0.12, 530}, {&light, "a real-time audio-visual show", 40, 0.05, 610}}); });
        job([&] { title("newtitle02.png", {{&light, "code & graphics", 46, 0.08, 480}, {&bold, "the tarvelon crew", 80, 0.02, 575}}); });
        job([&] { title("newtitle03.png", {{&light, "music", 46, 0.08, 480}, {&bold, "a synthesizer of our own", 80, 0.02, 575}}); });
        job([] { background("hatter16.png", {0.06, 0.08, 0.13}, {0.12, 0.14, 0.22}); });
        job([] { background("hatter30.png", {0.12, 0.09, 0.07}, {0.22, 0.17, 0.12}); });
        for (auto& j : jobs) j.get();  // rethrows the first failure
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_images: %s\n", e.what());
        return 1;
    }
    return 0;
}
