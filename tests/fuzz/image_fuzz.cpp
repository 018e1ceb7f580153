// libFuzzer target for what start-up does with an archived image's bytes:
// the header read, the size check, the decode (at once, or at the image's
// turn when it is wider or taller than 2048), exactly as the show takes
// them. Arbitrary bytes in; the road must neither read outside them, nor
// loop, nor hand out an image whose pixels are not all there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/packed_image.h"
#include "util/failure.h"

namespace fp = files::packed;

namespace {

// Below a driver's usual 16384, so that each run stays quick; the roads are
// the same: decoded ahead, decoded at its turn, or beyond the bound and not
// decoded at all.
constexpr std::int32_t largestSide = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool bound = (fp::setLargestImageSide(largestSide), true);
    (void)bound;
    // An exact-size heap copy, so AddressSanitizer catches any read past its end.
    std::vector<std::uint8_t> bytes(data, data + size);
    const fp::DecodedImage image = fp::PackedImagesAhead::taken(fp::PackedImagesAhead::decodeAhead(std::move(bytes)));

    std::int32_t w = 0, h = 0, c = 0;
    const std::uint8_t* pixels = nullptr;
    try {
        w = image.width();
        h = image.height();
        c = image.components();
        pixels = image.pixels();
    } catch (const util::PatternFail&) {
        return 0;  // not an image: the show ends through the image road
    }
    if (w < 1 || h < 1 || c < 1 || c > 4) std::abort();
    // Pixels exactly when the image is within the bound.
    if ((pixels == nullptr) != (w > largestSide || h > largestSide)) std::abort();
    if (pixels != nullptr) {
        // Every byte the texture upload will read is there.
        const std::size_t n = std::size_t(w) * std::size_t(h) * std::size_t(c);
        volatile std::uint8_t sum = 0;
        for (std::size_t i = 0; i < n; i += 4093) sum = std::uint8_t(sum + pixels[i]);
        sum = std::uint8_t(sum + pixels[n - 1]);
    }
    return 0;
}
