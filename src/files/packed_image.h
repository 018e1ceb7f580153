// Images stored in the archive, decoded in memory with stb_image. A decoding
// failure is not reported by the loader; it surfaces as a pattern failure the
// first time the image is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace files::packed {

// Width x height pixels of `components` bytes each (1 grey, 2 grey+alpha,
// 3 RGB, 4 RGBA), interleaved, top row first, no row padding. Copies share the
// pixels, which are released with the decoder's own call when the last goes.
// Every accessor of an image whose decoding failed throws util::PatternFail.
class DecodedImage {
public:
    std::int32_t width() const;
    std::int32_t height() const;
    std::int32_t components() const;
    const std::uint8_t* pixels() const;

private:
    struct Pixels;
    friend DecodedImage loadPackedImageWith(const std::string& name, std::int32_t requested);
    const Pixels& get() const;
    std::shared_ptr<const Pixels> pixels_;  // null: the decoding failed
};

// Images wider or taller than this fail to decode, judged from the header
// before any pixel is decoded; the framework sets it to the driver's largest
// texture. Until then there is no bound.
void setLargestImageSide(std::int32_t pixels);

// The entry decoded with its components as stored in the file.
DecodedImage loadPackedImage(const std::string& name);
// Converted by the decoder to `requested` components (1..4); 0 keeps the stored count.
DecodedImage loadPackedImageWith(const std::string& name, std::int32_t requested);

}  // namespace files::packed
