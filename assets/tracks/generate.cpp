// Writes the track data file: the controller movements that drive the show,
// "performed" against the music (170 beats per minute, show time) by curves
// of our own. Fixed seeds: the same bytes on every run.
//
// Each list is a curve over show time plus its count of events. Events are
// placed where the curve moves (a knob sends a message when it turns) and
// carry the curve's value there, rounded to the controller's raw scale. A few
// events are pinned: the list's first and last, and the moments the show's
// data is known by (the equal-time pairs, the single events, the extremes).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.141592653589793;
constexpr double beatMs = 60000.0 / 170.0;

double beatAt(double t) { return t / beatMs; }
double msAt(double beat) { return beat * beatMs; }

// Raw output of mt19937 is fixed by the standard (the distributions are not),
// so every draw goes through this.
struct Rng {
    std::mt19937 gen;
    explicit Rng(std::uint32_t seed) : gen(seed) {}
    double uniform() { return static_cast<double>(gen() >> 8) * (1.0 / 16777216.0); }
};

double clamp01(double x) { return std::min(1.0, std::max(0.0, x)); }
double smooth(double x) {
    x = clamp01(x);
    return x * x * (3.0 - 2.0 * x);
}
double frac(double x) { return x - std::floor(x); }

// 0 before b0, 1 after b1, a smooth S between.
double ramp(double b, double b0, double b1) { return smooth((b - b0) / (b1 - b0)); }

// Keyframes (beat, value) joined by smooth steps; held before the first and after the last.
using Keys = std::vector<std::pair<double, double>>;
double keys(double b, const Keys& k) {
    if (b <= k.front().first) return k.front().second;
    for (std::size_t i = 1; i < k.size(); ++i) {
        if (b <= k[i].first) {
            double x = (b - k[i - 1].first) / (k[i].first - k[i - 1].first);
            return k[i - 1].second + (k[i].second - k[i - 1].second) * smooth(x);
        }
    }
    return k.back().second;
}

double sine(double b, double periodBeats, double phase = 0.0) {
    return std::sin(2.0 * pi * (b / periodBeats + phase));
}

// Decays from 1 at every multiple of the period (in beats): a beat accent.
double pulse(double b, double periodBeats, double sharpness) {
    return std::exp(-sharpness * frac(b / periodBeats) * periodBeats);
}

// Smooth noise in -1..1 with a new knot every `step` beats: the hand on the knob.
struct Wobble {
    std::vector<double> knots;
    double step;
    Wobble(std::uint32_t seed, double stepBeats) : step(stepBeats) {
        Rng rng(seed);
        for (int i = 0; i < static_cast<int>(460.0 / stepBeats) + 4; ++i) knots.push_back(rng.uniform() * 2.0 - 1.0);
    }
    double operator()(double b) const {
        double x = (b + 10.0) / step;
        std::size_t i = static_cast<std::size_t>(std::max(0.0, std::floor(x)));
        i = std::min(i, knots.size() - 2);
        double f = x - static_cast<double>(i);
        double s = 0.5 - 0.5 * std::cos(pi * f);
        return knots[i] + (knots[i + 1] - knots[i]) * s;
    }
};

// The knob value whose oscillator runs at this many cycles a second (rate e^((v-0.5)*5)).
double knobForRate(double hz) { return 0.5 + std::log(hz) / 5.0; }
constexpr double perBeatHz = 170.0 / 60.0;

// The strobe rhythm of the three flash phrases, in ms from the phrase's start.
const double flashHits[] = {0,    532,  1061, 1238, 1414, 1944, 2473, 2605, 2738, 2827, 3356,
                            3885, 4062, 4238, 4767, 5650, 6180, 6708, 6885, 7061, 8120, 9179};
const double flashPhrases[] = {32.0, 96.0, 128.0};

// 1 right after each strobe hit, decaying with the time constant (ms); a short
// attack, as a hand pushes the bend up.
double flashAccent(double t, double decayMs) {
    for (double phrase : flashPhrases) {
        double rel = t - msAt(phrase);
        if (rel < 0.0 || rel >= msAt(32.0)) continue;
        double hit = 0.0;
        for (double h : flashHits)
            if (h <= rel) hit = h;
        double since = rel - hit;
        return std::min(1.0, since / 18.0) * std::exp(-since / decayMs);
    }
    return 0.0;
}

// A curve gives the normalized value at show time t (ms): 0..1 for a
// controller, -1..1 for the pitch bend.
using Curve = std::function<double(double t)>;

struct Fixed {
    int time;
    int raw;  // -1: the curve's value at that time
};
// Exactly `count` free events with times in from..to.
struct Quota {
    int from, to, count;
};

struct ListPlan {
    std::string track;
    int controller;
    int count;
    int first, last;
    Curve curve;
    std::vector<Fixed> fixed = {};
    std::vector<Quota> quotas = {};
    int floorRaw = 0;
};

int quantize(int controller, double c, int floorRaw) {
    int raw;
    if (controller == 0) {
        raw = static_cast<int>(std::lround(8192.0 + std::max(-1.0, std::min(1.0, c)) * 8192.0));
        raw = std::min(16383, raw);
    } else {
        raw = static_cast<int>(std::lround(clamp01(c) * 127.0));
    }
    return std::max(floorRaw, raw);
}

struct Event {
    int time;
    int raw;
};

// A run of free times between pinned events, with its share of the count.
struct Span {
    int from, to;
    int count = -1;  // -1 until decided
    double weight = 0.0;
};

// Places n strictly increasing times in from..to, denser where weight is high.
std::vector<int> placeTimes(const Span& span, const std::vector<double>& cum, int origin, Rng& rng) {
    int n = span.count;
    std::vector<int> times;
    if (n == 0) return times;
    double c0 = cum[static_cast<std::size_t>(span.from - origin)];
    double c1 = cum[static_cast<std::size_t>(span.to - origin + 1)];
    for (int k = 0; k < n; ++k) {
        double u = c0 + (c1 - c0) * (k + 0.5 + (rng.uniform() - 0.5) * 0.8) / n;
        auto it = std::lower_bound(cum.begin() + (span.from - origin) + 1, cum.begin() + (span.to - origin) + 2, u);
        int t = origin + static_cast<int>(it - cum.begin()) - 1;
        times.push_back(std::min(span.to, std::max(span.from, t)));
    }
    for (int k = 0; k < n; ++k) {
        int lo = k == 0 ? span.from : times[static_cast<std::size_t>(k - 1)] + 1;
        times[static_cast<std::size_t>(k)] = std::max(times[static_cast<std::size_t>(k)], lo);
    }
    for (int k = n - 1; k >= 0; --k) {
        int hi = k == n - 1 ? span.to : times[static_cast<std::size_t>(k + 1)] - 1;
        times[static_cast<std::size_t>(k)] = std::min(times[static_cast<std::size_t>(k)], hi);
    }
    return times;
}

[[noreturn]] void fail(const ListPlan& plan, const std::string& why) {
    std::cerr << "tracks_generate: " << plan.track << " " << plan.controller << ": " << why << "\n";
    std::exit(1);
}

std::vector<Event> buildList(const ListPlan& plan, std::uint32_t seed) {
    Rng rng(seed);
    auto rawAt = [&](int t) { return quantize(plan.controller, plan.curve(t), plan.floorRaw); };

    // Pinned events in time order (a pinned equal-time pair keeps its order).
    std::vector<Fixed> pinned = plan.fixed;
    auto pinnedAt = [&](int t) {
        return std::any_of(pinned.begin(), pinned.end(), [t](const Fixed& f) { return f.time == t; });
    };
    if (!pinnedAt(plan.first)) pinned.push_back({plan.first, -1});
    if (!pinnedAt(plan.last)) pinned.push_back({plan.last, -1});
    std::stable_sort(pinned.begin(), pinned.end(), [](const Fixed& a, const Fixed& b) { return a.time < b.time; });

    // Where the curve moves, per millisecond; a floor keeps events coming
    // where it rests, and a cap keeps them from piling onto one moment.
    int origin = plan.first;
    std::size_t len = static_cast<std::size_t>(plan.last - plan.first + 1);
    std::vector<double> value(len + 2);
    for (std::size_t i = 0; i < len + 2; ++i) value[i] = plan.curve(origin + static_cast<double>(i) - 1.0);
    std::vector<double> w(len);
    double total = 0.0;
    for (std::size_t i = 0; i < len; ++i) {
        w[i] = std::fabs(value[i + 2] - value[i]) * 0.5;
        total += w[i];
    }
    double mean = total / static_cast<double>(len);
    for (double& x : w) x += 0.25 * mean + 1e-9;
    for (int pass = 0; pass < 4; ++pass) {
        double sum = 0.0;
        for (double x : w) sum += x;
        double cap = 0.45 * sum / plan.count;
        for (double& x : w) x = std::min(x, cap);
    }
    std::vector<double> cum(len + 1, 0.0);
    for (std::size_t i = 0; i < len; ++i) cum[i + 1] = cum[i] + w[i];

    // Free spans between pinned times, cut at quota edges.
    std::vector<Span> spans;
    for (std::size_t i = 0; i + 1 < pinned.size(); ++i) {
        int from = pinned[i].time + 1, to = pinned[i + 1].time - 1;
        std::vector<int> cuts;
        for (const Quota& q : plan.quotas) {
            if (q.from > from && q.from <= to) cuts.push_back(q.from);
            if (q.to >= from && q.to < to) cuts.push_back(q.to + 1);
        }
        std::sort(cuts.begin(), cuts.end());
        for (int c : cuts) {
            if (c > from) spans.push_back({from, c - 1});
            from = c;
        }
        if (from <= to) spans.push_back({from, to});
    }
    for (Span& s : spans) s.weight = cum[static_cast<std::size_t>(s.to - origin + 1)] - cum[static_cast<std::size_t>(s.from - origin)];

    // Quotas first, then the rest by weight (largest remainder).
    int remaining = plan.count - static_cast<int>(pinned.size());
    auto share = [&](std::vector<Span*> group, int n) {
        double sum = 0.0;
        long room = 0;
        for (Span* s : group) {
            sum += s->weight;
            room += s->to - s->from + 1;
        }
        if (room < n) fail(plan, "more events than milliseconds");
        std::vector<std::pair<double, Span*>> rest;
        int given = 0;
        for (Span* s : group) {
            double exact = n * s->weight / sum;
            s->count = std::min(s->to - s->from + 1, static_cast<int>(std::floor(exact)));
            given += s->count;
            rest.push_back({exact - s->count, s});
        }
        std::stable_sort(rest.begin(), rest.end(), [](auto& a, auto& b) { return a.first > b.first; });
        for (std::size_t i = 0; given < n; i = (i + 1) % rest.size()) {
            Span* s = rest[i].second;
            if (s->count < s->to - s->from + 1) {
                ++s->count;
                ++given;
            }
        }
    };
    for (const Quota& q : plan.quotas) {
        std::vector<Span*> group;
        for (Span& s : spans)
            if (s.from >= q.from && s.to <= q.to) group.push_back(&s);
        if (q.count > 0 && group.empty()) fail(plan, "quota without room");
        for (Span* s : group) s->count = 0;
        if (q.count > 0) share(group, q.count);
        remaining -= q.count;
    }
    std::vector<Span*> open;
    for (Span& s : spans)
        if (s.count < 0) open.push_back(&s);
    if (remaining < 0 || (remaining > 0 && open.empty())) fail(plan, "count does not fit");
    for (Span* s : open) s->count = 0;
    if (remaining > 0) share(open, remaining);

    std::vector<Event> events;
    std::size_t span = 0;
    for (std::size_t i = 0; i < pinned.size(); ++i) {
        const Fixed& f = pinned[i];
        events.push_back({f.time, f.raw >= 0 ? f.raw : rawAt(f.time)});
        for (; span < spans.size() && spans[span].from > f.time &&
               (i + 1 == pinned.size() || spans[span].to < pinned[i + 1].time);
             ++span)
            for (int t : placeTimes(spans[span], cum, origin, rng)) events.push_back({t, rawAt(t)});
    }
    if (static_cast<int>(events.size()) != plan.count) fail(plan, "wrong number of events");
    for (std::size_t i = 1; i < events.size(); ++i)
        if (events[i].time < events[i - 1].time) fail(plan, "times out of order");
    return events;
}

// ---------------------------------------------------------------------------
// The performance. Beats: intro 0-176 (strobe phrases from 32, 96 and 128,
// 32 beats each), main part 176-368 (the branches from about beat 254),
// end screen from 368, the end at 153000 ms (beat 433.5).

Curve byBeat(std::function<double(double)> f) {
    return [f](double t) { return f(beatAt(t)); };
}

std::vector<ListPlan> performance() {
    std::vector<ListPlan> lists;
    auto add = [&](ListPlan plan) { lists.push_back(std::move(plan)); };
    std::uint32_t seed = 1700;
    auto wob = [&](double step) { return Wobble(++seed, step); };

    // --- spektrum: the psy06 window. Its bend is the layer's alpha (negative: unseen).
    {
        Keys level = {{-3, -0.3}, {58, -0.3}, {66, 0.55}, {94, 0.6}, {98, 0.3}, {158, 0.35}, {168, 0.05},
                      {178, 0.8}, {244, 0.75}, {250, 0.45}, {356, 0.5}, {366, -0.25}, {378, -0.5}};
        Wobble w = wob(1.5);
        add({"spektrum", 0, 9728, -734, 133217, byBeat([=](double b) {
                 return keys(b, level) + 0.12 * sine(b, 2.0) + 0.05 * w(b);
             }),
             {}, {{-733, -1, 19}}});
        Wobble w1 = wob(8);
        add({"spektrum", 1, 519, 1203, 131904, byBeat([=](double b) { return 0.4 + 0.3 * w1(b); })});
        Keys radius = {{0, 0.1}, {64, 0.15}, {96, 0.3}, {176, 0.35}, {250, 0.2}, {368, 0.1}};
        Wobble w21 = wob(2);
        add({"spektrum", 21, 1750, 3911, 132877, byBeat([=](double b) {
                 return 0.5 + keys(b, radius) * std::cos(2 * pi * b / 16) + 0.03 * w21(b);
             })});
        add({"spektrum", 22, 375, 4017, 132544, byBeat([=](double b) {
                 return 0.5 + keys(b, radius) * std::sin(2 * pi * b / 16);
             })});
        add({"spektrum", 23, 3, 22601, 129880, byBeat([](double b) { return b < 200 ? 0.35 : 0.6; })});
        Keys zoom = {{0, 0.3}, {176, 0.35}, {250, 0.2}, {368, 0.4}};
        Wobble w29 = wob(3);
        add({"spektrum", 29, 1508, 511, 133014, byBeat([=](double b) {
                 return keys(b, zoom) + 0.22 * sine(b, 8.0) + 0.04 * w29(b);
             })});
        Wobble w30 = wob(3);
        add({"spektrum", 30, 1615, 517, 132960, byBeat([=](double b) {
                 return keys(b, zoom) + 0.22 * sine(b, 8.0, 0.25) + 0.04 * w30(b);
             })});
        Wobble w31 = wob(24);
        add({"spektrum", 31, 23, 8470, 128833, byBeat([=](double b) { return 0.5 + 0.4 * w31(b); })});
    }

    // --- nebula: the intro's backdrop, back in the second half of the main part.
    {
        Keys alpha = {{-3, 0.0}, {30, 0.9}, {34, 0.55}, {62, 0.6}, {70, 0.85}, {94, 0.8}, {98, 0.45},
                      {158, 0.5}, {176, 0.2}, {240, 0.15}, {256, 0.7}, {340, 0.65}, {368, 0.0}};
        Wobble w21 = wob(4);
        add({"nebula", 21, 2402, -982, 135140, byBeat([=](double b) {
                 return keys(b, alpha) * (0.9 + 0.1 * w21(b)) + 0.05 * sine(b, 4.0);
             }),
             {}, {{-981, -1, 8}}});
        Keys depth = {{-3, 125.0 / 127}, {16, 0.6}, {32, 0.3}, {64, 0.5}, {96, 0.25}, {176, 0.4}, {256, 0.55},
                      {368, 0.3}};
        Wobble w22 = wob(6);
        add({"nebula", 22, 812, -1039, 134388, byBeat([=](double b) { return keys(b, depth) + 0.08 * w22(b); }),
             {{-1039, 125}}, {{-1038, -1, 9}}});
        Keys mod = {{-3, 0.2}, {32, 0.6}, {64, 0.3}, {96, 0.7}, {160, 0.7}, {176, 0.3}, {256, 0.5}, {368, 0.2}};
        Wobble w23 = wob(4);
        add({"nebula", 23, 645, -701, 134972, byBeat([=](double b) { return keys(b, mod) + 0.1 * w23(b); }),
             {}, {{-700, -1, 4}}});
        // The oscillator: a cycle every four beats in the intro, every two in
        // the phrases, every beat in the main part.
        Keys rate = {{-3, knobForRate(perBeatHz / 4)}, {31, knobForRate(perBeatHz / 4)}, {32, knobForRate(perBeatHz / 2)},
                     {63, knobForRate(perBeatHz / 2)}, {64, knobForRate(perBeatHz / 4)}, {95, knobForRate(perBeatHz / 4)},
                     {96, knobForRate(perBeatHz / 2)}, {175, knobForRate(perBeatHz / 2)}, {176, knobForRate(perBeatHz)},
                     {367, knobForRate(perBeatHz)}, {368, knobForRate(perBeatHz / 8)}};
        Wobble w28 = wob(0.5);
        add({"nebula", 28, 4086, 12, 135562, byBeat([=](double b) { return keys(b, rate) + 0.012 * w28(b); })});
        Wobble wa = wob(12), wb = wob(16), wc = wob(10), wd = wob(20), we = wob(14);
        add({"nebula", 1, 42, 5210, 120337, byBeat([=](double b) { return 0.3 + 0.2 * wa(b); })});
        add({"nebula", 24, 10, 20110, 97450, byBeat([=](double b) { return 0.5 + 0.4 * wb(b); })});
        add({"nebula", 27, 11, 15033, 110280, byBeat([=](double b) { return 0.5 + 0.4 * wc(b); })});
        add({"nebula", 29, 21, 9021, 125710, byBeat([=](double b) { return 0.6 + 0.3 * wd(b); })});
        add({"nebula", 30, 10, 31877, 118020, byBeat([=](double b) { return 0.4 + 0.3 * we(b); })});
        add({"nebula", 31, 2, 45190, 62140, byBeat([](double b) { return b < 150 ? 0.25 : 0.75; })});
    }

    // --- psy02: the rotating additive pattern; its bend squared is the alpha.
    {
        Keys level = {{0.7, 0.0}, {16, 0.5}, {31, 0.9}, {64, 0.6}, {94, 0.9}, {160, 0.8}, {176, 0.3},
                      {248, 0.55}, {300, 0.85}, {360, 0.5}, {368, 0.0}};
        Wobble w0 = wob(1);
        add({"psy02", 0, 6212, 250, 133760, byBeat([=](double b) {
                 return keys(b, level) * (0.85 + 0.15 * sine(b, 4.0)) + 0.03 * w0(b);
             })});
        Keys scale = {{0, 0.2}, {32, 0.5}, {64, 0.3}, {96, 0.6}, {128, 0.45}, {176, 0.25}, {248, 0.5}, {368, 0.2}};
        add({"psy02", 22, 165, 2410, 131500, byBeat([=](double b) { return keys(b, scale); })});
        Keys depth = {{0, 0.1}, {32, 0.7}, {64, 0.2}, {96, 0.8}, {176, 0.3}, {248, 0.6}, {368, 0.1}};
        add({"psy02", 23, 38, 5650, 130100, byBeat([=](double b) { return keys(b, depth); })});
        // Saw oscillator: a cycle a beat in the phrases, every two beats elsewhere.
        Keys rate = {{0, knobForRate(perBeatHz / 2)}, {31.5, knobForRate(perBeatHz / 2)}, {32, knobForRate(perBeatHz)},
                     {63.5, knobForRate(perBeatHz)}, {64, knobForRate(perBeatHz / 2)}, {95.5, knobForRate(perBeatHz / 2)},
                     {96, knobForRate(perBeatHz)}, {159.5, knobForRate(perBeatHz)}, {160, knobForRate(perBeatHz / 2)},
                     {368, knobForRate(perBeatHz / 4)}};
        Wobble w28 = wob(1);
        add({"psy02", 28, 819, 690, 134330, byBeat([=](double b) { return keys(b, rate) + 0.01 * w28(b); })});
        // Rotation: a slow drift that turns round every 64 beats.
        Wobble w29 = wob(2);
        add({"psy02", 29, 2077, 1127, 134926, byBeat([=](double b) {
                 return 0.5 + 0.1 * sine(b, 64.0) + 0.03 * w29(b);
             })});
        Wobble wa = wob(4), wb = wob(30), wc = wob(40), wd = wob(40), we = wob(20), wf = wob(30);
        add({"psy02", 1, 1274, 1830, 134100, byBeat([=](double b) { return 0.5 + 0.3 * wa(b); })});
        add({"psy02", 21, 15, 11290, 129700, byBeat([=](double b) { return 0.5 + 0.4 * wb(b); })});
        add({"psy02", 24, 5, 33900, 90100, byBeat([=](double b) { return 0.5 + 0.4 * wc(b); })});
        add({"psy02", 27, 5, 40100, 100400, byBeat([=](double b) { return 0.5 + 0.4 * wd(b); })});
        add({"psy02", 30, 24, 10020, 126440, byBeat([=](double b) { return 0.5 + 0.4 * we(b); })});
        add({"psy02", 36, 4, 60210, 110950, byBeat([=](double b) { return 0.5 + 0.4 * wf(b); })});
    }

    // --- psy15: the second additive pattern, accented on every beat.
    {
        Keys level = {{0, 0.0}, {30, 0.2}, {34, 0.6}, {64, 0.4}, {96, 0.7}, {160, 0.65}, {176, 0.3},
                      {248, 0.5}, {320, 0.8}, {360, 0.4}, {369, 0.0}};
        Wobble w28 = wob(2);
        add({"psy15", 28, 3207, 413, 130389, byBeat([=](double b) {
                 return keys(b, level) * (0.55 + 0.45 * pulse(b, 1.0, 3.0)) + 0.02 * w28(b);
             })});
        Keys scale = {{0, 0.6}, {32, 0.2}, {64, 0.5}, {96, 0.3}, {176, 0.8}, {248, 0.4}, {368, 0.2}};
        Wobble w27 = wob(8);
        add({"psy15", 27, 167, 1810, 129100, byBeat([=](double b) { return keys(b, scale) + 0.1 * w27(b); })});
        Keys spin = {{0, 0.42}, {64, 0.58}, {128, 0.4}, {176, 0.62}, {248, 0.45}, {320, 0.6}, {368, 0.5}};
        Wobble w29 = wob(1);
        add({"psy15", 29, 4624, 267, 130120, byBeat([=](double b) {
                 return keys(b, spin) + 0.04 * sine(b, 16.0) + 0.02 * w29(b);
             })});
        add({"psy15", 30, 1, 75740, 75740, byBeat([](double) { return 0.0; }), {{75740, 82}}});
    }

    // --- blur: at rest (bend centred) except at the strobe hits and the
    // section changes, where it smears the picture and settles again.
    {
        auto swell = [](double b, double at, double before, double after) {
            return ramp(b, at - before, at) * (1.0 - ramp(b, at, at + after));
        };
        add({"blur", 0, 4181, 416, 135845,
             [=](double t) {
                 double b = beatAt(t);
                 double s = 0.75 * swell(b, 64, 2, 3) + 0.8 * swell(b, 96, 1, 2) + 0.9 * swell(b, 176, 4, 4) +
                            0.7 * swell(b, 248, 2, 4) + 0.95 * swell(b, 368, 4, 8);
                 double f = 0.6 * flashAccent(t, 110.0);
                 return std::max(s, f) + 0.08 * swell(b, 16, 8, 8);
             },
             {}, {}, 8192});
        Keys dx = {{0, 0.5}, {32, 1.0}, {64, 0.3}, {96, 0.9}, {128, 0.6}, {176, 1.0}, {248, 0.4}, {368, 0.8}};
        Keys dy = {{0, 0.2}, {32, 0.4}, {64, 0.9}, {96, 0.3}, {128, 0.8}, {176, 0.5}, {248, 1.0}, {368, 0.6}};
        add({"blur", 21, 21, 11280, 131220, byBeat([=](double b) { return keys(b, dx); })});
        add({"blur", 29, 23, 11301, 130870, byBeat([=](double b) { return keys(b, dy); })});
        add({"blur", 1, 5, 22590, 130001, byBeat([](double b) { return b < 250 ? 0.3 : 0.5; })});
    }

    // --- the two moiré windows: when they move against each other the rings interfere.
    for (int which = 1; which <= 2; ++which) {
        std::string track = which == 1 ? "moirezaj1" : "moirezaj2";
        double dir = which == 1 ? 1.0 : -1.0;
        Keys level = {{0, 0.3}, {28, 0.75}, {32, 0.5}, {64, 0.55}, {70, 0.9}, {94, 0.85}, {98, 0.5},
                      {176, 0.35}, {248, 0.4}, {290, 0.9}, {356, 0.8}, {368, 0.0}};
        Wobble w28 = wob(2);
        add({track, 28, which == 1 ? 4215 : 4134, which == 1 ? 77 : 61, which == 1 ? 134660 : 134130,
             byBeat([=](double b) { return keys(b, level) * (0.9 + 0.1 * sine(b, 2.0)) + 0.02 * w28(b); })});
        Wobble w0 = wob(1);
        if (which == 1) {
            add({track, 0, 6488, 35, 135058, byBeat([=](double b) {
                     return 0.6 * sine(b, 32.0) + 0.05 * w0(b);
                 })});
        } else {
            // The second window swings mostly right of centre; its bend never goes below raw 7255.
            add({track, 0, 7777, 97, 134402,
                 byBeat([=](double b) { return 0.3 - 0.5 * sine(b, 32.0, 0.1) + 0.05 * w0(b); }), {}, {}, 7255});
        }
        Wobble w1 = wob(1);
        add({track, 1, which == 1 ? 5859 : 6306, which == 1 ? 128 : 154, which == 1 ? 134920 : 134515,
             byBeat([=](double b) { return 0.5 + 0.3 * dir * std::cos(2 * pi * b / 24) + 0.04 * w1(b); })});
        Keys size = {{-3, 0.1}, {32, 0.25}, {64, 0.4}, {96, 0.2}, {176, 0.5}, {248, 0.15}, {300, 0.35}, {368, 0.2}};
        Wobble w36 = wob(3);
        if (which == 1) {
            add({track, 36, 641, -663, 131330, byBeat([=](double b) { return keys(b, size) + 0.06 * w36(b); }), {},
                 {{-662, -1, 4}}});
        } else {
            add({track, 36, 536, -438, 131870, byBeat([=](double b) { return keys(b, size) + 0.06 * w36(b); }), {},
                 {{-437, -1, 2}}});
        }
    }

    // --- tajak: the branches, seen from about beat 267 and gone before the end screen.
    {
        Keys level = {{267.5, 0.0}, {284, 0.32}, {296, 0.2}, {304, 0.7}, {340, 0.8}, {356, 0.3}, {362.3, 0.0}};
        Wobble w0 = wob(2);
        add({"tajak", 0, 1259, 94346, 127880,
             byBeat([=](double b) { return keys(b, level) * (0.9 + 0.1 * w0(b) + 0.1 * sine(b, 2.0)); }),
             {{104772, 10249}, {104772, 10073}, {104780, -1}}, {{104773, 104779, 0}}, 8192});
        // The angle: a full turn every 24 beats (0 and 1 are the same angle).
        add({"tajak", 1, 721, 89602, 127995, byBeat([](double b) { return frac((b - 253.0) / 24.0); })});
        Keys rate = {{253, knobForRate(perBeatHz / 4)}, {300, knobForRate(perBeatHz / 2)}, {330, knobForRate(perBeatHz / 2)},
                     {340, knobForRate(perBeatHz / 4)}};
        add({"tajak", 36, 16, 89530, 126700, byBeat([=](double b) { return keys(b, rate); })});
    }

    // --- the end screen: its grain's strength and the tint's hue.
    {
        Keys grain = {{373, 0.0}, {380, 0.55}, {420, 0.5}, {430, 0.35}};
        Wobble w21 = wob(2);
        add({"endscreen", 21, 478, 131826, 151260,
             byBeat([=](double b) { return keys(b, grain) * (0.85 + 0.15 * sine(b, 4.0)) + 0.02 * w21(b); })});
        Keys hue = {{373, 0.5}, {390, 0.35}, {410, 0.65}, {429.5, 113.0 / 127}};
        Wobble w28 = wob(3);
        add({"endscreen", 28, 564, 131990, 151651, byBeat([=](double b) { return keys(b, hue) + 0.03 * w28(b); }),
             {{151651, 113}}});
    }

    // --- the final fade (bend to the sixth power of white): an opening bloom,
    // white swells into the first strobe phrase, into the main part and into
    // beat 248, and the whiteout that gives way to the end screen.
    {
        auto into = [](double b, double from, double at, double shape) {
            if (b < from || b >= at) return 0.0;
            return std::pow((b - from) / (at - from), shape);
        };
        add({"finalfade", 0, 4047, 2024, 134813,
             [=](double t) {
                 double b = beatAt(t);
                 double bloom = t < 2019.5 ? 0.0 : 0.9 * (1.0 - std::exp(-(t - 2019.5) / 600.0)) * (1.0 - ramp(b, 9, 18));
                 double f = std::max({bloom, 0.95 * into(b, 24, 32, 2.0), 0.97 * into(b, 168, 176, 2.5),
                                      0.9 * into(b, 244, 248, 4.0)});
                 f = std::max(f, 0.99 * ramp(b, 360, 367.5) * (1.0 - ramp(b, 370, 382)));
                 return f;
             },
             {{2024, 8248}, {2033, 8376}, {2047, 8488}, {87226, 11034}, {87226, 10906}, {134813, 8192}},
             {{2025, 2032, 0}, {2034, 2046, 0}},
             8192});
    }
    return lists;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tracks_generate <track data file>\n";
        return 2;
    }
    std::vector<ListPlan> lists = performance();
    std::string text;
    std::uint32_t seed = 9000;
    for (const ListPlan& plan : lists) {
        for (const Event& e : buildList(plan, ++seed)) {
            text += plan.track + " " + std::to_string(plan.controller) + " " + std::to_string(e.time) + " " +
                    std::to_string(e.raw) + "\n";
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        std::cerr << "tracks_generate: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
