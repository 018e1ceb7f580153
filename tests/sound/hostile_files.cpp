/*
 * Builds hostile Ogg Vorbis files in memory and returns each whole file as a string. Real audio
 * comes from song(), which drives the encoder with a two-channel tone; minimal links come from the
 * craft helpers, built from hand-made headers and silent packets. Several builders then patch page
 * bytes in place (the granule position at offset 6, the sequence number at 18) and call
 * craft::resealPage after each patch so the page's checksum matches again. Chained files are plain
 * concatenations of links with distinct serials.
 */
#include "hostile_files.h"

#include <ogg/ogg.h>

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
            // The lambda gets the index of the block's first frame, so the sine runs on across
            // blocks. The 0.02 offset keeps samples within -0.28 to 0.32 and never at zero.
            for (long f = 0; f < count; ++f)
                for (int c = 0; c < 2; ++c)
                    buffer[c][f] = static_cast<float>(0.3 * std::sin((c ? 0.0784 : 0.0627) * static_cast<double>(first + f)) + 0.02);
        });
    // An empty result from the encoder becomes an exception.
    if (!bytes) throw std::runtime_error("vorbis_encode_init_vbr");
    return *bytes;
}

std::string songWithComment(long frames, std::size_t bytes) {
    // The song's packets with their granule positions, paged again with
    // the comment header replaced: libvorbis's own writer takes time
    // quadratic in a comment's size.
    const std::string file = song(frames);
    ogg_sync_state oy;
    ogg_stream_state os;
    ogg_sync_init(&oy);
    // The whole file goes into the sync buffer at once, so one pass of pageout sees every page.
    std::memcpy(ogg_sync_buffer(&oy, static_cast<long>(file.size())), file.data(), file.size());
    ogg_sync_wrote(&oy, static_cast<long>(file.size()));
    ogg_page og;
    ogg_packet op;
    std::vector<std::pair<std::string, std::int64_t>> packets;
    bool started = false;
    while (ogg_sync_pageout(&oy, &og) == 1) {
        // The stream takes the first page's serial. The song is a single link, so every page
        // belongs to it.
        if (!started) ogg_stream_init(&os, ogg_page_serialno(&og));
        started = true;
        ogg_stream_pagein(&os, &og);
        while (ogg_stream_packetout(&os, &op) == 1)
            packets.emplace_back(std::string(reinterpret_cast<const char*>(op.packet), static_cast<std::size_t>(op.bytes)), op.granulepos);
    }
    if (started) ogg_stream_clear(&os);
    ogg_sync_clear(&oy);
    // Little-endian 32-bit field, as Vorbis headers store lengths.
    const auto le32 = [](std::size_t v) {
        std::string b(4, '\0');
        for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    // "TITLE=" is 6 bytes, so the tag is exactly bytes long; e.g. 10 gives "TITLE=pppp".
    const std::string tag = "TITLE=" + std::string(bytes - 6, 'p');
    // Packet 1 is the comment header: type 3, "vorbis", an empty vendor, one comment with its
    // length, then the framing bit.
    packets.at(1).first = std::string("\x03vorbis") + le32(0) + le32(1) + le32(tag.size()) + tag + "\x01";
    craft::OggStream out(1234);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        out.packet(packets[i].first, packets[i].second, i + 1 == packets.size());
        // The identification header gets a page of its own, the comment and set-up headers share
        // the next, and audio is flushed wherever a packet carried a granule position, which is
        // where the song's pages ended.
        if (i == 0 || i == 2 || packets[i].second != -1) out.flush();
    }
    return out.pages();
}

std::string hugeSetupInPlace(std::string file, int link) {
    const std::string mark("\x05vorbis", 7);
    std::size_t at = std::string::npos;
    // Each search starts one past the last hit, so link n is the (n+1)-th match.
    for (int i = 0; i <= link; ++i) at = file.find(mark, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) throw std::runtime_error("no such link");
    const std::string setup = craft::setupHeader({craft::completeCodebook(8388607)});
    for (const auto& [page, size] : craft::pageSpans(file)) {
        if (at < page || at >= page + size) continue;
        // The replacement keeps the file's length and overwrites bytes, so it must end inside the
        // page for one reseal to cover it.
        if (at + setup.size() > page + size) throw std::runtime_error("the set-up header starts too near its page's end");
        file.replace(at, setup.size(), setup);
        craft::resealPage(file, page);
        return file;
    }
    throw std::runtime_error("no page holds the set-up header");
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
        // Distinct serials 100, 101, ... make each link a new logical stream in the chain.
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

std::string manyResidues(int residues, std::uint32_t entries, int dimensions) {
    craft::SilentLink l;
    l.books = {craft::completeCodebook(entries)};
    l.books[0].dimensions = dimensions;
    l.setup.residues = residues;
    // The most classes whose power by the dimensions stays within the entries.
    while (std::pow(l.setup.residueClasses + 1, dimensions) <= entries && l.setup.residueClasses < 64) ++l.setup.residueClasses;
    return craft::silentLink(l);
}

std::string longPacket(std::size_t bytes) {
    craft::SilentLink l;
    craft::OggStream s(l.serial);
    // The identification header goes on its own page; the comment and set-up headers follow on
    // one.
    s.packet(craft::identificationHeader(1, 44100, 6, 6), 0);
    s.flush();
    s.packet(craft::commentHeader(), 0);
    s.packet(craft::setupHeader(l.books), 0);
    s.flush();
    s.packet(craft::silentPacket(), 0);
    // An audio packet (its first bit 0) that is mostly nothing the decoder reads.
    s.packet(std::string(bytes, '\0'), 32);
    s.packet(craft::silentPacket(), 64, true);
    return s.pages();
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
        // Cut after the first page one second or more in. If none exists, cut stays 0 and the
        // pages go in front.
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
        // Little-endian sequence numbers from 1. The checksum covers them, hence a reseal for
        // every copy.
        for (int b = 0; b < 4; ++b) page[18 + b] = static_cast<char>(sequence >> (8 * b));
        craft::resealPage(page, 0);
        // A stray byte before each page makes the reader resync every time.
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
        // Serials 500 and up keep the tracks distinct; the picture string goes to the encoder as
        // the comment.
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
    // One audio packet a page, so every audio page has a granule position to overwrite.
    l.perPage = 1;
    std::string file = craft::silentLink(l);
    const auto spans = craft::pageSpans(file);
    // The headers' pages carry 0 already; every audio page but the last is told -1.
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        std::int64_t granule = 0;
        std::memcpy(&granule, file.data() + spans[i].first + 6, 8);
        // Pages at granule 0, the headers' among them, are left as they are.
        if (granule == 0) continue;
        granule = -1;
        std::memcpy(file.data() + spans[i].first + 6, &granule, 8);
        craft::resealPage(file, spans[i].first);
    }
    return file;
}

}  // namespace soundtest::hostile
