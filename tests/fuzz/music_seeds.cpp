// Writes the music fuzzer's first inputs into the folder named by its one
// argument: short Ogg Vorbis files from the encoder the music maker uses, of
// every kind the decoder has a road for (mono, stereo, the mixed-down layouts,
// many channels, rates below, at and above 44100 Hz, one frame, chains whose
// links change rate and channels, music short enough to be decoded whole at
// open and long enough to be decoded as it plays), so that mutation starts
// from real identification, comment and set-up headers and real audio packets.
// Beside them, links whose set-up headers are made by hand with many
// codebooks, floors and residues, so that mutation reaches the costs of
// setting a decoder up that no encoder's files show.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/ogg_encode.h"
#include "common/rng.h"
#include "vorbis_craft.h"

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

    // Set-ups made by hand: many residues over a book of many entries, many
    // floors of many partitions, many books, and a chain of all three.
    namespace craft = soundtest::craft;
    const auto crafted = [&](int books, std::uint32_t entries, int dimensions, int floors, int partitions, int residues) {
        craft::SilentLink l;
        l.serial = serial++;
        l.books.assign(static_cast<std::size_t>(books), craft::completeCodebook(entries));
        l.books[0].dimensions = dimensions;
        l.setup.floors = floors;
        l.setup.floorPartitions = partitions;
        l.setup.residues = residues;
        while (std::pow(l.setup.residueClasses + 1, dimensions) <= entries && l.setup.residueClasses < 64)
            ++l.setup.residueClasses;
        l.packets = 400;  // longer than music decoded whole at open, so it is also sought in
        return craft::silentLink(l);
    };
    seeds.emplace_back("setup-64-residues", crafted(1, 1024, 2, 1, 0, 64));
    seeds.emplace_back("setup-64-floors", crafted(1, 2, 1, 64, 31, 1));
    seeds.emplace_back("setup-256-books", crafted(256, 256, 1, 1, 0, 1));
    seeds.emplace_back("setup-chain", crafted(16, 1024, 2, 16, 8, 16) + crafted(1, 4096, 4, 2, 4, 8) + crafted(64, 64, 3, 32, 16, 32));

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
