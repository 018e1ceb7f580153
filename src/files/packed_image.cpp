#include "files/packed_image.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <thread>
#include <vector>

#include <stb_image.h>

#include "files/packed.h"
#include "util/failure.h"

namespace files::packed {

struct DecodedImage::Pixels {
    std::int32_t width = 0, height = 0, components = 0;
    stbi_uc* data = nullptr;
    ~Pixels() { stbi_image_free(data); }
};

const DecodedImage::Pixels& DecodedImage::get() const {
    if (!pixels_) throw util::PatternFail("Files\\Packed:272:0-22", "function fromRight");
    return *pixels_;
}

std::int32_t DecodedImage::width() const { return get().width; }
std::int32_t DecodedImage::height() const { return get().height; }
std::int32_t DecodedImage::components() const { return get().components; }
const std::uint8_t* DecodedImage::pixels() const { return get().data; }

namespace {
// Read by the image loads, which run on several threads at once.
std::atomic<std::int32_t> largestSide{std::numeric_limits<std::int32_t>::max()};

bool beyondSide(std::int32_t w, std::int32_t h, std::int32_t side) { return w > side || h > side; }

bool beyondLargestSide(std::int32_t w, std::int32_t h) {
    return beyondSide(w, h, largestSide.load(std::memory_order_relaxed));
}

// Whether the header declares a picture wider or taller than side, read
// before any pixel is decoded: decoding it would cost width x height x
// components bytes for nothing. False when there is no header to read.
bool headerBeyond(const std::vector<std::uint8_t>& bytes, std::int32_t side) {
    int w = 0, h = 0, stored = 0;
    return !bytes.empty() && stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &stored) &&
           beyondSide(w, h, side);
}
}  // namespace

void setLargestImageSide(std::int32_t pixels) { largestSide.store(pixels, std::memory_order_relaxed); }

DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes, std::int32_t requested) {
    DecodedImage image;
    // stb_image takes an int length; an entry length is a signed 32-bit number.
    int w = 0, h = 0, stored = 0;
    stbi_uc* data = nullptr;
    if (!bytes.empty() && !headerBeyond(bytes, largestSide.load(std::memory_order_relaxed)))
        data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &stored, requested);
    if (data != nullptr) {
        auto pixels = std::make_shared<DecodedImage::Pixels>();
        pixels->data = data;
        pixels->width = w;
        pixels->height = h;
        pixels->components = requested != 0 ? requested : stored;
        image.pixels_ = std::move(pixels);
    }
    return image;
}

namespace {

// Decodes now only what would fit any driver; the rest waits for take,
// when the driver's bound is known, so that no picture too large for it is
// ever decoded.
PackedImagesAhead::Read readAhead(const std::string& name) {
    PackedRead read = tryReadPackedFile(name);
    if (auto* failure = std::get_if<ReadFailure>(&read)) return std::move(*failure);
    auto& bytes = std::get<std::vector<std::uint8_t>>(read);
    if (headerBeyond(bytes, PackedImagesAhead::aheadSide)) return std::move(bytes);
    return decodeImage(bytes, 0);
}

}  // namespace

DecodedImage loadPackedImageWith(const std::string& name, std::int32_t requested) {
    return decodeImage(readPackedFile(name), requested);
}

DecodedImage loadPackedImage(const std::string& name) { return loadPackedImageWith(name, 0); }

PackedImagesAhead::PackedImagesAhead(std::vector<std::string> names, std::size_t ahead)
    : names_(std::move(names)),
      jobs_(names_.size(), [this](std::size_t i) { return readAhead(names_[i]); }, threadCount(),
            ahead > 0 ? ahead : threadCount()) {}

// Each decode holds its entry's bytes and the decoder's working buffers
// (about 10 MB for a 1024x1024 PNG): past four threads the start-up gains
// little time for that much more memory.
std::size_t PackedImagesAhead::threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

DecodedImage PackedImagesAhead::take(std::size_t i) {
    Read read = jobs_.take(i);
    if (auto* failure = std::get_if<ReadFailure>(&read)) util::fatal(failure->line);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read)) return decodeImage(*bytes, 0);
    DecodedImage image = std::move(std::get<DecodedImage>(read));
    // Decoded while the bound may still have been unknown: held to it now, as
    // a decode now would have been.
    if (image.pixels_ && beyondLargestSide(image.pixels_->width, image.pixels_->height)) return DecodedImage{};
    return image;
}

}  // namespace files::packed
