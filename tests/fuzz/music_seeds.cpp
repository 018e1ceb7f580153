// Writes the music fuzzer's first inputs into the folder named by its one
// argument: short Ogg Vorbis files from the encoder the music maker uses, of
// every kind the decoder has a road for (mono, stereo, the mixed-down layouts,
// many channels, rates below, at and above 44100 Hz, one frame, chains whose
// links change rate and channels, music short enough to be decoded whole at
// open and long enough to be decoded as it plays), so that mutation starts
// from real identification, comment and set-up headers and real audio packets.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ogg_encode.h"
#include "common/rng.h"

namespace {

struct Kind {
    int rate, channels;
    float quality;
    long frames;
};

// A tone per channel with some noise, so the encoder uses its whole range of
// books rather than the few silence needs.
std::string encode(const Kind& k, int serial) {
    assets::Rng rng(std::uint64_t(serial) * 7919u + 1u);
    const auto bytes = assets::encodeVorbis(
        {k.rate, k.channels, k.quality, serial, serial % 2 ? "seed" : nullptr}, k.frames,
        [&](float** buffer, long first, long count) {
            for (long f = 0; f < count; ++f)
                for (int c = 0; c < k.channels; ++c)
                    buffer[c][f] = float(0.4 * std::sin(double(first + f) * (0.01 + 0.003 * c)) + rng.range(-0.1, 0.1));
        });
    if (!bytes) {
        std::fprintf(stderr, "music_seeds: the encoder refuses %d Hz, %d channels\n", k.rate, k.channels);
        std::exit(1);
    }
    return *bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: music_seeds FOLDER\n");
        return 2;
    }
    std::vector<std::pair<std::string, std::string>> seeds;
    const Kind single[] = {
        {8000, 1, 0.0f, 3000},   {11025, 1, -0.1f, 2000}, {22050, 2, 0.3f, 4000}, {44100, 2, 0.5f, 20000},
        {44100, 1, 1.0f, 3000},  {48000, 2, 0.9f, 5000},  {32000, 3, 0.4f, 2000}, {48000, 6, 0.4f, 2000},
        {44100, 8, 0.2f, 1500},  {96000, 2, 0.5f, 6000},  {192000, 2, 0.4f, 8000}, {44100, 16, 0.3f, 600},
        {48000, 255, 0.1f, 300}, {44100, 2, 0.5f, 1},
        // Longer than the library decodes whole at open.
        {8000, 1, 0.0f, 24000},  {44100, 2, -0.1f, 100000}, {22050, 6, 0.0f, 40000},
    };
    int serial = 100;
    for (const Kind& k : single)
        seeds.emplace_back(std::to_string(k.channels) + "ch-" + std::to_string(k.rate) + "hz-" + std::to_string(k.frames),
                           encode(k, serial++));
    // Chains: a few links that differ in everything, and many short ones
    // changing rate and channels every link.
    std::string chain;
    for (const Kind& k : {Kind{22050, 1, 0.2f, 3000}, Kind{44100, 2, 0.5f, 5000}, Kind{48000, 6, 0.3f, 2000}})
        chain += encode(k, serial++);
    seeds.emplace_back("chain-3", chain);
    std::string longChain;
    for (const Kind& k : {Kind{8000, 1, 0.0f, 12000}, Kind{44100, 2, -0.1f, 40000}, Kind{16000, 1, 0.0f, 16000}})
        longChain += encode(k, serial++);
    seeds.emplace_back("chain-3-long", longChain);
    std::string many;
    for (int i = 0; i < 24; ++i)
        many += encode({i % 3 ? 44100 : 16000, 1 + i % 2, 0.0f, 441}, serial++);
    seeds.emplace_back("chain-24", many);

    for (const auto& [name, bytes] : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary);
        out << bytes;
        if (!out) {
            std::fprintf(stderr, "music_seeds: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
