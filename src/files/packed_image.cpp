#include "files/packed_image.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

// The decoder is built here, for this file alone, with the two formats the
// show's images come in: the others' decoders (PIC, HDR, GIF, BMP, PSD, TGA,
// PNM) are not there to be reached by an entry's bytes, and some of them
// crash or hang on a broken file. The header is stb_image's with a few fixes
// against hostile files (src/files/stb_image_fixes.cmake). Static, so nothing
// else linked in with its own stb_image (the system's, with every format)
// can be confused with it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image_fixed.h"
#pragma GCC diagnostic pop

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

struct Header {
    int width = 0, height = 0, components = 0;
};

// The size and components the header declares, read before any pixel is
// decoded; nothing when there is no header to read.
std::optional<Header> readHeader(const std::vector<std::uint8_t>& bytes) {
    Header h;
    // stb_image takes an int length; an entry length is a signed 32-bit number.
    if (bytes.empty() || !stbi_info_from_memory(bytes.data(), int(bytes.size()), &h.width, &h.height, &h.components))
        return std::nullopt;
    return h;
}

bool headerBeyond(const std::vector<std::uint8_t>& bytes, std::int32_t side) {
    const std::optional<Header> h = readHeader(bytes);
    return h && beyondSide(h->width, h->height, side);
}

}  // namespace

void setLargestImageSide(std::int32_t pixels) { largestSide.store(pixels, std::memory_order_relaxed); }

DecodedImage DecodedImage::made(std::int32_t width, std::int32_t height, std::int32_t components,
                                std::uint8_t* data) {
    auto pixels = std::make_shared<Pixels>();
    pixels->data = data;
    pixels->width = width;
    pixels->height = height;
    pixels->components = components;
    DecodedImage image;
    image.pixels_ = std::move(pixels);
    return image;
}

DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes, std::int32_t requested) {
    // The decoder asserts on any other count instead of failing.
    if (requested < 0 || requested > 4) return DecodedImage{};
    // Too large for any texture: decoding it would cost width x height x
    // components bytes for pixels no upload could take.
    if (const std::optional<Header> h = readHeader(bytes); h && beyondLargestSide(h->width, h->height))
        return DecodedImage::made(h->width, h->height, requested != 0 ? requested : h->components, nullptr);
    int w = 0, h = 0, stored = 0;
    stbi_uc* data = nullptr;
    if (!bytes.empty()) data = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &stored, requested);
    if (data == nullptr) return DecodedImage{};
    return DecodedImage::made(w, h, requested != 0 ? requested : stored, data);
}

// Decodes now only what would fit any driver; the rest waits for take,
// when the driver's bound is known, so that no picture too large for it is
// ever decoded.
PackedImagesAhead::Read PackedImagesAhead::decodeAhead(std::vector<std::uint8_t> bytes) {
    if (headerBeyond(bytes, aheadSide)) return bytes;
    return decodeImage(bytes, 0);
}

DecodedImage PackedImagesAhead::taken(Read read) {
    if (auto* failure = std::get_if<ReadFailure>(&read)) util::fatal(failure->line);
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&read)) return decodeImage(*bytes, 0);
    DecodedImage image = std::move(std::get<DecodedImage>(read));
    // Decoded while the bound may still have been unknown: held to it now, as
    // a decode now would have been.
    const auto* p = image.pixels_.get();
    if (p != nullptr && p->data != nullptr && beyondLargestSide(p->width, p->height))
        return DecodedImage::made(p->width, p->height, p->components, nullptr);
    return image;
}

DecodedImage loadPackedImageWith(const std::string& name, std::int32_t requested) {
    return decodeImage(readPackedFile(name), requested);
}

DecodedImage loadPackedImage(const std::string& name) { return loadPackedImageWith(name, 0); }

PackedImagesAhead::PackedImagesAhead(std::vector<std::string> names, std::size_t ahead)
    : names_(std::move(names)),
      jobs_(
          names_.size(),
          [this](std::size_t i) -> Read {
              PackedRead read = tryReadPackedFile(names_[i]);
              if (auto* failure = std::get_if<ReadFailure>(&read)) return std::move(*failure);
              return decodeAhead(std::move(std::get<std::vector<std::uint8_t>>(read)));
          },
          threadCount(), ahead > 0 ? ahead : threadCount()) {}

// Each decode holds its entry's bytes and the decoder's working buffers
// (about 10 MB for a 1024x1024 PNG): past four threads the start-up gains
// little time for that much more memory.
std::size_t PackedImagesAhead::threadCount() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

DecodedImage PackedImagesAhead::take(std::size_t i) { return taken(jobs_.take(i)); }

}  // namespace files::packed
