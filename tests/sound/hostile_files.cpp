#include "hostile_files.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "common/ogg_encode.h"
#include "vorbis_craft.h"

namespace soundtest::hostile {

namespace craft = soundtest::craft;

std::string song(long frames, int serial) {
    const auto bytes =
        assets::encodeVorbis({44100, 2, 0.5f, serial, nullptr}, frames, [](float** buffer, long first, long count) {
            for (long f = 0; f < count; ++f)
                for (int c = 0; c < 2; ++c)
                    buffer[c][f] = static_cast<float>(0.3 * std::sin((c ? 0.0784 : 0.0627) * static_cast<double>(first + f)) + 0.02);
        });
    if (!bytes) throw std::runtime_error("vorbis_encode_init_vbr");
    return *bytes;
}

std::string retold(std::uint32_t rate, std::int64_t lastGranule) {
    std::string file = song(10 * 44100);
    craft::setRate(file, rate);
    craft::setLastGranule(file, lastGranule);
    return file;
}

namespace {
std::string links(int count, const std::vector<craft::Codebook>& books) {
    std::string file;
    craft::SilentLink l;
    l.books = books;
    for (int i = 0; i < count; ++i) {
        l.serial = 100 + i;
        file += craft::silentLink(l);
    }
    return file;
}

craft::SilentLink silentChannels(std::uint32_t rate, long packets) {
    craft::SilentLink l;
    l.channels = 255;
    l.rate = rate;
    l.blockExponent = 13;
    l.packets = packets;
    return l;
}
}  // namespace

std::string chain(int count) { return links(count, {craft::completeCodebook(2)}); }

std::string hugeBooks(int count, int books, std::uint32_t entries) {
    return links(count, std::vector<craft::Codebook>(static_cast<std::size_t>(books), craft::completeCodebook(entries)));
}

std::string manyChannels(std::uint32_t rate, long packets) { return craft::silentLink(silentChannels(rate, packets)); }

std::string linkLongerThanItSays() {
    craft::SilentLink l = silentChannels(44100, 765);
    l.lastGranule = 44100;
    return craft::silentLink(l) + song(2 * 44100, 77);
}

std::string scatteredPages(std::size_t pages) {
    const std::string music = song(10 * 44100);
    std::size_t cut = 0;
    for (const auto& [at, size] : craft::pageSpans(music)) {
        std::int64_t granule = 0;
        std::memcpy(&granule, music.data() + at + 6, 8);
        if (granule >= 44100) {
            cut = at + size;
            break;
        }
    }
    // Version 0, no flags, granule 0, serial 1337, one segment of one byte.
    std::string page = std::string("OggS") + std::string(10, '\0') + std::string("\x39\x05\x00\x00", 4) +
                       std::string(8, '\0') + "\x01\x01x";
    std::string file = music.substr(0, cut);
    file.reserve(music.size() + pages * (page.size() + 1));
    for (std::size_t i = 0; i < pages; ++i) {
        const auto sequence = static_cast<std::uint32_t>(i + 1);
        for (int b = 0; b < 4; ++b) page[18 + b] = static_cast<char>(sequence >> (8 * b));
        craft::resealPage(page, 0);
        file += '\xa5';
        file += page;
    }
    return file + music.substr(cut);
}

}  // namespace soundtest::hostile

namespace soundtest::hostile {

std::string coverArtTracks(int tracks, std::size_t commentBytes, long frames) {
    const std::string picture(commentBytes, 'p');
    std::string file;
    for (int i = 0; i < tracks; ++i) {
        const auto bytes = assets::encodeVorbis({44100, 2, 0.5f, 500 + i, picture.c_str()}, frames, [](float** buffer, long first, long count) {
            for (long f = 0; f < count; ++f)
                for (int c = 0; c < 2; ++c)
                    buffer[c][f] = static_cast<float>(0.3 * std::sin((c ? 0.0784 : 0.0627) * static_cast<double>(first + f)) + 0.02);
        });
        if (!bytes) throw std::runtime_error("vorbis_encode_init_vbr");
        file += *bytes;
    }
    return file;
}

std::string unplacedPages(long packets) {
    craft::SilentLink l;
    l.packets = packets;
    l.perPage = 1;
    std::string file = craft::silentLink(l);
    const auto spans = craft::pageSpans(file);
    // The headers' pages carry 0 already; every audio page but the last is told -1.
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        std::int64_t granule = 0;
        std::memcpy(&granule, file.data() + spans[i].first + 6, 8);
        if (granule == 0) continue;
        granule = -1;
        std::memcpy(file.data() + spans[i].first + 6, &granule, 8);
        craft::resealPage(file, spans[i].first);
    }
    return file;
}

}  // namespace soundtest::hostile
