// The show's music: a small synthesizer (drums, bass, pads, stabs, arpeggio)
// playing a drum'n'bass piece at 170 BPM, encoded to Ogg Vorbis.
// The picture follows the beat grid: show beat n falls at 1412 + n * 60000/170
// ms of the file; the strobe phrases at beats 32, 96 and 128 get a stab on each
// of their 22 hits, the main part runs from beat 176, the calm outro from 368.
// Usage: make_music <output.ogg>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/ogg_encode.h"

namespace {

constexpr int kRate = 44100;
constexpr double kSeconds = 157.0;
constexpr long kFrames = static_cast<long>(kSeconds * kRate);
constexpr double kBeatMs = 60000.0 / 170.0;
constexpr double kOffsetMs = 1412.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2.0 * kPi;

// Milliseconds from the start of each strobe phrase at which the picture flashes.
const double kFlashHits[] = {0,    532,  1061, 1238, 1414, 1944, 2473, 2605, 2738, 2827, 3356,
                             3885, 4062, 4238, 4767, 5650, 6180, 6708, 6885, 7061, 8120, 9179};
const double kFlashPhrases[] = {32, 96, 128};

long frameAtMs(double ms) { return std::lround(ms * kRate / 1000.0); }
long frameAtBeat(double beat) { return frameAtMs(kOffsetMs + beat * kBeatMs); }
double beatsToSeconds(double beats) { return beats * kBeatMs / 1000.0; }
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
double lowpassCoeff(double hz) { return 1.0 - std::exp(-kTau * hz / kRate); }

// A stereo bus the instruments add into.
struct Bus {
    std::vector<float> l = std::vector<float>(kFrames, 0.0f), r = std::vector<float>(kFrames, 0.0f);
    void add(long i, double left, double right)
    {
        if (i < 0 || i >= kFrames) return;
        l[i] += static_cast<float>(left);
        r[i] += static_cast<float>(right);
    }
};

Bus dry;   // straight to the output
Bus echo;  // through the ping-pong delay, then to the output

// Fast white noise in [-1, 1): a 32-bit LCG, seeded per sound.
struct Noise {
    std::uint32_t s;
    explicit Noise(std::uint32_t seed) : s(seed * 2654435761u + 12345u) {}
    double next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 8388608.0 - 1.0;
    }
};
std::uint32_t noiseSeed = 1;

// Harmony: D minor, i - VI - III - VII, two bars (eight beats) per chord.
struct Chord {
    int bass;
    int notes[4];
};
const Chord kChords[] = {{38, {57, 62, 65, 69}},   // Dm
                         {34, {58, 62, 65, 70}},   // Bb
                         {41, {57, 60, 65, 69}},   // F
                         {36, {55, 60, 64, 67}}};  // C
const Chord& chordAt(double beat) { return kChords[static_cast<long>(std::floor(beat / 8.0)) % 4]; }

// Piecewise-linear automation over beats.
struct Curve {
    std::vector<std::pair<double, double>> points;
    double at(double beat) const
    {
        if (beat <= points.front().first) return points.front().second;
        for (size_t i = 1; i < points.size(); ++i)
            if (beat < points[i].first) {
                auto [b0, v0] = points[i - 1];
                auto [b1, v1] = points[i];
                return v0 + (v1 - v0) * (beat - b0) / (b1 - b0);
            }
        return points.back().second;
    }
};

// ---- drums ----------------------------------------------------------------

void kick(double beatOrMs, double gain, bool atMs = false, double decay = 6.5)
{
    long start = atMs ? frameAtMs(beatOrMs) : frameAtBeat(beatOrMs);
    long len = kRate * 45 / 100;
    double phase = 0, amp = gain, pitchEnv = 1.0;
    double ampFall = std::exp(-decay / kRate), pitchFall = std::exp(-32.0 / kRate);
    for (long k = 0; k < len; ++k) {
        double hz = 44.0 + 120.0 * pitchEnv;
        phase += hz / kRate;
        double click = k < 90 ? (1.0 - k / 90.0) * 0.35 : 0.0;
        double v = (std::sin(kTau * phase) + click) * amp;
        v = v / (1.0 + 0.4 * std::fabs(v));
        dry.add(start + k, v, v);
        amp *= ampFall;
        pitchEnv *= pitchFall;
    }
}

void snare(double beat, double gain)
{
    long start = frameAtBeat(beat);
    long len = kRate * 3 / 10;
    Noise n(noiseSeed++);
    double lp = 0, hp = 0, phase = 0, env = gain, tone = gain;
    double fall = std::exp(-17.0 / kRate), toneFall = std::exp(-30.0 / kRate);
    double aLow = lowpassCoeff(7000), aHigh = lowpassCoeff(900);
    for (long k = 0; k < len; ++k) {
        double x = n.next();
        lp += aLow * (x - lp);
        hp += aHigh * (lp - hp);
        double body = lp - hp;
        phase += 185.0 / kRate;
        double v = body * env * 0.9 + std::sin(kTau * phase) * tone * 0.55;
        dry.add(start + k, v * 0.95, v);
        echo.add(start + k, v * 0.08, v * 0.08);
        env *= fall;
        tone *= toneFall;
    }
}

void hat(double beat, double gain, bool open)
{
    long start = frameAtBeat(beat);
    long len = open ? kRate / 3 : kRate / 12;
    Noise n(noiseSeed++);
    double lp = 0, env = gain, fall = std::exp(-(open ? 11.0 : 55.0) / kRate);
    double a = lowpassCoeff(6500);
    for (long k = 0; k < len; ++k) {
        double x = n.next();
        lp += a * (x - lp);
        double v = (x - lp) * env;
        dry.add(start + k, v * 0.7, v);
        env *= fall;
    }
}

void crash(double beatOrMs, double gain, double seconds, bool atMs = false)
{
    long start = atMs ? frameAtMs(beatOrMs) : frameAtBeat(beatOrMs);
    long len = static_cast<long>(seconds * kRate);
    Noise nl(noiseSeed++), nr(noiseSeed++);
    double lpl = 0, lpr = 0, env = gain, fall = std::exp(-4.0 / seconds / kRate);
    double a = lowpassCoeff(4000);
    for (long k = 0; k < len; ++k) {
        double xl = nl.next(), xr = nr.next();
        lpl += a * (xl - lpl);
        lpr += a * (xr - lpr);
        dry.add(start + k, (xl - lpl) * env, (xr - lpr) * env);
        env *= fall;
    }
}

// ---- tonal voices -----------------------------------------------------------

// Detuned sawtooths through a two-pole low-pass whose cutoff falls from
// `bright` to `dark` Hz with the given time; linear attack and release.
struct Voice {
    double note;
    double gain;
    double pan;  // -1 left .. 1 right
    double attack, hold, release;  // seconds
    double bright, dark, filterTime;
    int detuned;  // number of sawtooths
    double spread;  // detune in semitones between the outer sawtooths
    double sendAmount;
};

void play(long start, const Voice& v)
{
    long a = std::max(1L, static_cast<long>(v.attack * kRate));
    long h = static_cast<long>(v.hold * kRate);
    long rl = std::max(1L, static_cast<long>(v.release * kRate));
    long len = a + h + rl;
    std::vector<double> phases(v.detuned), steps(v.detuned);
    for (int d = 0; d < v.detuned; ++d) {
        double off = v.detuned == 1 ? 0.0 : v.spread * (d / (v.detuned - 1.0) - 0.5);
        steps[d] = midiHz(v.note + off) / kRate;
        phases[d] = (d * 0.37) - std::floor(d * 0.37);
    }
    double gl = v.gain * std::sqrt(0.5 * (1.0 - v.pan)), gr = v.gain * std::sqrt(0.5 * (1.0 + v.pan));
    double y1 = 0, y2 = 0, coeff = 0;
    double fallPerBlock = std::exp(-32.0 / (v.filterTime * kRate));
    double cutoff = v.bright;
    for (long k = 0; k < len; ++k) {
        if (k % 32 == 0) {
            coeff = lowpassCoeff(cutoff);
            cutoff = v.dark + (cutoff - v.dark) * fallPerBlock;
        }
        double x = 0;
        for (int d = 0; d < v.detuned; ++d) {
            phases[d] += steps[d];
            if (phases[d] >= 1.0) phases[d] -= 1.0;
            x += 2.0 * phases[d] - 1.0;
        }
        x /= v.detuned;
        y1 += coeff * (x - y1);
        y2 += coeff * (y1 - y2);
        double env = k < a ? static_cast<double>(k) / a : (k < a + h ? 1.0 : 1.0 - static_cast<double>(k - a - h) / rl);
        double s = y2 * env;
        dry.add(start + k, s * gl, s * gr);
        if (v.sendAmount > 0) echo.add(start + k, s * gl * v.sendAmount, s * gr * v.sendAmount);
    }
}

// Sine sub-bass under the bass line.
void sub(long start, long len, double note, double gain)
{
    double step = midiHz(note) / kRate, phase = 0;
    long fade = kRate / 200;
    for (long k = 0; k < len; ++k) {
        phase += step;
        double env = std::min({1.0, static_cast<double>(k) / fade, static_cast<double>(len - k) / fade});
        double s = std::sin(kTau * phase) * gain * env;
        dry.add(start + k, s, s);
    }
}

// ---- arrangement ------------------------------------------------------------

// Pads: one sustained chord every eight beats, louder and brighter as the piece opens up.
void pads()
{
    Curve gain{{{0, 0.0}, {14, 0.11}, {64, 0.11}, {176, 0.08}, {272, 0.13}, {304, 0.08}, {368, 0.12}, {412, 0.12}, {432, 0.0}}};
    Curve cutoff{{{0, 500}, {32, 1400}, {160, 1100}, {176, 2200}, {272, 3200}, {304, 2000}, {368, 1400}, {432, 700}}};
    for (int c = 0; c * 8 < 432; ++c) {
        double beat = c * 8.0;
        const Chord& ch = chordAt(beat);
        for (int n = 0; n < 4; ++n) {
            Voice v{static_cast<double>(ch.notes[n]), gain.at(beat + 4), -0.6 + 0.4 * n, 0.35, beatsToSeconds(8) - 0.2, 0.6,
                    cutoff.at(beat + 4) * 1.6, cutoff.at(beat + 4), 1.2, 3, 0.14, 0.35};
            play(frameAtBeat(beat), v);
        }
    }
}

// A bright chord stab with a crash and a kick on every strobe hit.
void flashAccents()
{
    for (double phrase : kFlashPhrases) {
        double phraseMs = kOffsetMs + phrase * kBeatMs;
        for (double hit : kFlashHits) {
            double ms = phraseMs + hit;
            double beat = (ms - kOffsetMs) / kBeatMs;
            bool downbeat = hit == 0;
            const Chord& ch = chordAt(beat + 0.01);
            for (int n = 0; n < 4; ++n) {
                Voice v{static_cast<double>(ch.notes[n] + 12), downbeat ? 0.16 : 0.11, -0.5 + n / 3.0, 0.002, 0.05, 0.35,
                        7000, 500, 0.12, 2, 0.12, 0.5};
                play(frameAtMs(ms), v);
            }
            Voice low{static_cast<double>(ch.bass + 12), 0.18, 0, 0.002, 0.08, 0.25, 3000, 200, 0.08, 2, 0.1, 0.0};
            play(frameAtMs(ms), low);
            kick(ms, downbeat ? 0.9 : 0.6, true, downbeat ? 6.5 : 13.0);  // short, so quick hits stay apart
            crash(ms, downbeat ? 0.35 : 0.12, downbeat ? 2.5 : 0.5, true);
        }
    }
}

// Two-step drum'n'bass bar: kick on 1 and the "and" of 3, snare on 2 and 4.
void breakbeat(double bar, double level, bool ghosts)
{
    kick(bar, 0.95 * level);
    kick(bar + 2.5, 0.85 * level);
    snare(bar + 1, 0.6 * level);
    snare(bar + 3, 0.6 * level);
    if (ghosts) {
        snare(bar + 1.75, 0.12 * level);
        snare(bar + 3.5, 0.1 * level);
        if (static_cast<long>(bar / 4) % 2 == 1) kick(bar + 3.75, 0.5 * level);
    }
}

void drums()
{
    // Hats all the way: sparse in the intro, busy in the main parts.
    for (double b = 16; b < 400; b += 0.25) {
        double pos = b - 4.0 * std::floor(b / 4.0);
        bool eighth = std::fmod(pos, 0.5) == 0.0, quarter = std::fmod(pos, 1.0) == 0.0;
        double level = 0;
        if (b < 32) level = quarter ? 0.05 : 0;
        else if (b < 64) level = eighth ? (quarter ? 0.05 : 0.08) : 0;
        else if (b < 160) level = eighth ? 0.1 : 0.04;
        else if (b < 176) level = 0;
        else if (b < 272) level = eighth ? (quarter ? 0.09 : 0.13) : 0.05;
        else if (b < 288) level = 0;
        else if (b < 304) level = eighth ? 0.09 : 0;
        else if (b < 368) level = eighth ? (quarter ? 0.09 : 0.13) : 0.05;
        else level = quarter ? 0.06 * (400 - b) / 32 : 0;
        if (level > 0) hat(b, 1.4 * level, pos == 3.5 && b >= 176 && b < 368);
    }
    // Build-up: half-time kick and snare.
    for (double bar = 64; bar < 96; bar += 4) {
        kick(bar, 0.75);
        snare(bar + 2, 0.45);
    }
    for (double bar = 96; bar < 160; bar += 4) breakbeat(bar, 0.85, false);
    for (double b = 168; b < 176; b += b < 172 ? 0.5 : 0.25) snare(b, 0.08 + 0.5 * (b - 168) / 8);
    for (double bar = 176; bar < 272; bar += 4) breakbeat(bar, 1.0, true);
    for (double bar = 288; bar < 304; bar += 1) kick(bar, 0.55);
    for (double b = 300; b < 304; b += 0.25) snare(b, 0.1 + 0.4 * (b - 300) / 4);
    for (double bar = 304; bar < 368; bar += 4) breakbeat(bar, 1.0, true);
    for (double bar = 368; bar < 384; bar += 4) kick(bar, 0.6);
    for (double b : {176.0, 240.0, 304.0, 336.0, 368.0}) crash(b, 0.3, 2.5);
}

// Bass: a growling two-saw line with a sine under it, following the chord roots.
void bass()
{
    // Rhythm within a bar (in beats, with lengths) for the busy parts.
    const double hits[][2] = {{0, 1.25}, {1.5, 0.5}, {2.5, 1.0}, {3.5, 0.5}};
    for (double bar = 64; bar < 368; bar += 4) {
        if (bar >= 160 && bar < 176) continue;
        const Chord& ch = chordAt(bar);
        bool sparse = bar >= 272 && bar < 304;
        double level = bar < 96 ? 0.7 : 1.0;
        if (sparse) {
            sub(frameAtBeat(bar), frameAtBeat(bar + 3.9) - frameAtBeat(bar), ch.bass, 0.28);
            continue;
        }
        for (auto& h : hits) {
            double at = bar + h[0];
            Voice v{static_cast<double>(ch.bass + 12), 0.2 * level, 0, 0.004, beatsToSeconds(h[1]) - 0.02, 0.04,
                    1800, 350, 0.15, 2, 0.2, 0.0};
            play(frameAtBeat(at), v);
            sub(frameAtBeat(at), frameAtBeat(at + h[1]) - frameAtBeat(at), ch.bass, 0.22 * level);
        }
    }
    // Outro: long, soft roots.
    for (double bar = 368; bar < 424; bar += 8) {
        const Chord& ch = chordAt(bar);
        double fade = std::max(0.0, 1.0 - (bar - 368) / 64);
        sub(frameAtBeat(bar), frameAtBeat(bar + 7.8) - frameAtBeat(bar), ch.bass, 0.25 * fade);
    }
}

// Arpeggio: plucked chord tones on eighths, into the echo.
void arpeggio()
{
    Curve level{{{208, 0.0}, {216, 0.06}, {271, 0.06}, {272, 0.09}, {367, 0.08}, {368, 0.07}, {412, 0.05}, {428, 0.0}}};
    const int order[] = {0, 1, 2, 3, 2, 1, 3, 1};
    for (double b = 208; b < 428; b += 0.5) {
        double g = level.at(b);
        if (g <= 0) continue;
        const Chord& ch = chordAt(b);
        int step = static_cast<int>(std::lround(b * 2)) % 8;
        double note = ch.notes[order[step]] + 12;
        Voice v{note, g, step % 2 == 0 ? -0.45 : 0.45, 0.002, 0.02, 0.22, 5200, 700, 0.09, 1, 0, 0.7};
        play(frameAtBeat(b), v);
    }
}

// Noise swells into the main part and out of the breakdown.
void riser(double from, double to, double gain)
{
    long start = frameAtBeat(from), end = frameAtBeat(to);
    Noise n(noiseSeed++);
    double lp = 0;
    for (long i = start; i < end; ++i) {
        double t = static_cast<double>(i - start) / (end - start);
        double a = lowpassCoeff(300 + 9000 * t * t);
        lp += a * (n.next() - lp);
        double v = lp * gain * t * t;
        dry.add(i, v, v);
        echo.add(i, v * 0.3, v * 0.3);
    }
}

// Ping-pong echo of the send bus, dotted-eighth on the left, a beat on the right.
void mixEcho()
{
    long dl = frameAtMs(kBeatMs * 0.75) - frameAtMs(0), dr = frameAtMs(kBeatMs) - frameAtMs(0);
    std::vector<float> bl(kFrames, 0.0f), br(kFrames, 0.0f);
    double lpL = 0, lpR = 0, a = lowpassCoeff(3500);
    for (long i = 0; i < kFrames; ++i) {
        double inL = echo.l[i] + (i >= dr ? 0.45 * br[i - dr] : 0.0);
        double inR = echo.r[i] + (i >= dl ? 0.45 * bl[i - dl] : 0.0);
        lpL += a * (inL - lpL);
        lpR += a * (inR - lpR);
        bl[i] = static_cast<float>(lpL);
        br[i] = static_cast<float>(lpR);
        double wl = i >= dl ? bl[i - dl] : 0.0, wr = i >= dr ? br[i - dr] : 0.0;
        dry.l[i] += static_cast<float>(echo.l[i] * 0.6 + wl);
        dry.r[i] += static_cast<float>(echo.r[i] * 0.6 + wr);
    }
}

// Soft saturation, then the whole piece scaled to a fixed peak.
void master()
{
    double peak = 0;
    for (long i = 0; i < kFrames; ++i) {
        for (float* s : {&dry.l[i], &dry.r[i]}) {
            double x = *s * 1.1;
            double y = x / (1.0 + std::fabs(x));
            *s = static_cast<float>(y);
            peak = std::max(peak, std::fabs(y));
        }
    }
    double k = peak > 0 ? 0.89 / peak : 1.0;
    for (long i = 0; i < kFrames; ++i) {
        dry.l[i] = static_cast<float>(dry.l[i] * k);
        dry.r[i] = static_cast<float>(dry.r[i] * k);
    }
}

// A show may be playing the file while the build writes it: the new bytes go
// to a temporary file beside it that is renamed over it only when complete,
// so a reader keeps the whole old file or gets the whole new one.
bool encode(const std::string& path)
{
    const assets::VorbisSettings settings{kRate, 2, 0.3f, 0x7a616a32, "zaj2"};
    const auto bytes = assets::encodeVorbis(settings, kFrames, [](float** buffer, long first, long count) {
        std::memcpy(buffer[0], &dry.l[first], count * sizeof(float));
        std::memcpy(buffer[1], &dry.r[first], count * sizeof(float));
    });
    if (!bytes) return false;
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0644) == 0;
    for (std::size_t done = 0; ok && done < bytes->size();) {
        const ssize_t n = write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    std::remove(temp.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.ogg>\n", argv[0]);
        return 2;
    }
    pads();
    flashAccents();
    drums();
    bass();
    arpeggio();
    riser(160, 176, 0.35);
    riser(296, 304, 0.25);
    mixEcho();
    master();
    if (!encode(argv[1])) {
        std::fprintf(stderr, "make_music: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
