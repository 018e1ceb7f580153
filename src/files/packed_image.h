// Images stored in the archive, decoded in memory with stb_image built for
// JPEG and PNG alone. A decoding failure is not reported by the loader; it
// surfaces as a pattern failure the first time the image is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "files/packed.h"
#include "util/ordered_jobs.h"

namespace files::packed {

// Width x height pixels of `components` bytes each (1 grey, 2 grey+alpha,
// 3 RGB, 4 RGBA), interleaved, top row first, no row padding. Copies share the
// pixels, which are released with the decoder's own call when the last goes.
// Every accessor of an image whose decoding failed throws util::PatternFail.
// An image larger than the largest image side is not decoded: it has the
// size and components of its header and no pixels (null).
class DecodedImage {
public:
    std::int32_t width() const;
    std::int32_t height() const;
    std::int32_t components() const;
    const std::uint8_t* pixels() const;

private:
    struct Pixels;
    friend DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes, std::int32_t requested);
    friend class PackedImagesAhead;
    const Pixels& get() const;
    // Owns data, which is null for an image not decoded.
    static DecodedImage made(std::int32_t width, std::int32_t height, std::int32_t components, std::uint8_t* data);
    std::shared_ptr<const Pixels> pixels_;  // null: the decoding failed
};

// Images wider or taller than this are not decoded, judged from the header
// before any pixel is decoded: no texture could take their pixels. The
// framework sets it to the driver's largest texture; until then there is no bound.
void setLargestImageSide(std::int32_t pixels);

// The entry decoded with its components as stored in the file.
DecodedImage loadPackedImage(const std::string& name);
// Converted by the decoder to `requested` components (1..4); 0 keeps the stored count.
DecodedImage loadPackedImageWith(const std::string& name, std::int32_t requested);

// Reads and decodes the entries, as stored, on a few threads ahead of a
// caller that takes them in list order; taking image i fails exactly as
// loadPackedImage(names[i]) would at that point, and no later failure shows
// before it. It may start before the largest image side is set: an image is
// held to the bound in force when it is taken, and one with a side above
// aheadSide is only decoded then.
class PackedImagesAhead {
public:
    static constexpr std::int32_t aheadSide = 2048;
    // At most `ahead` finished images wait to be taken (0: a few, as threads).
    explicit PackedImagesAhead(std::vector<std::string> names, std::size_t ahead = 0);
    DecodedImage take(std::size_t i);

    // An entry read, then decoded or, too large to decode yet, its bytes.
    using Read = std::variant<DecodedImage, ReadFailure, std::vector<std::uint8_t>>;
    // One entry's road once its bytes are read, in its two halves: what is
    // done with them ahead, and what taking that result then gives.
    static Read decodeAhead(std::vector<std::uint8_t> bytes);
    static DecodedImage taken(Read read);

private:
    static std::size_t threadCount();
    std::vector<std::string> names_;
    util::OrderedJobs<Read> jobs_;
};

}  // namespace files::packed
