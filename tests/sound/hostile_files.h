// The hostile music files of the tests and the benchmark, each a class of
// fault: made on demand, as some take hundreds of MiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace soundtest::hostile {

// A real encoder's stereo tone at 44100 Hz, never silent.
std::string song(long frames, int serial = 1234);
// The song with one comment of that many bytes, as a cover picture is kept.
std::string songWithComment(long frames, std::size_t bytes);
// The file with the set-up header of its link-th link (from 0) overwritten
// in place by one of a codebook of 8,388,607 entries, each page's checksum holding.
std::string hugeSetupInPlace(std::string file, int link);
// Ten seconds of sound whose header gives another rate and whose last page
// another granule position.
std::string retold(std::uint32_t rate, std::int64_t lastGranule);
// That many minimal links of 32 frames of silence each, one after the other.
std::string chain(int links);
// Links of 32 frames whose set-up headers store that many codebooks of that
// many entries each.
std::string hugeBooks(int links, int books, std::uint32_t entries);
// A link of 32 frames whose set-up header has that many residues, each of
// them classifying by one book of that many entries and dimensions into as
// many classes as the book's entries allow.
std::string manyResidues(int residues, std::uint32_t entries, int dimensions);
// A link of silence with one packet of that many bytes, spanning pages.
std::string longPacket(std::size_t bytes);
// 255 channels of one-byte packets of 4096 frames each at the rate.
std::string manyChannels(std::uint32_t rate, long packets);
// 255 channels whose last page says 1 s while its 765 packets hold 71 s,
// then two seconds of a song.
std::string linkLongerThanItSays();
// Ten seconds of a song with that many one-byte pages of another stream
// between two of its pages a second in, each after a junk byte: each a run
// of pages of its own.
std::string scatteredPages(std::size_t pages);

}  // namespace soundtest::hostile

// What costs the decoder processor time rather than memory.
namespace soundtest::hostile {

// Tracks from a real encoder, each `frames` long with a comment (a cover
// picture, say) of `commentBytes` bytes: every link's opening reads it.
std::string coverArtTracks(int tracks, std::size_t commentBytes, long frames);
// A link of `packets` packets of silence, one a page, whose pages all carry
// granule position -1 but the last: a seek in it finds no page it can place.
std::string unplacedPages(long packets);

}  // namespace soundtest::hostile
