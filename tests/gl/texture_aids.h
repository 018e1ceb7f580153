// Aids of the texture tests: an image to upload, and reading back the state
// of the bound texture.
#pragma once

#include <GL/gl.h>

#include <cstdint>
#include <vector>

namespace testsupport {

// A decoded image as the archive layer hands it out, over bytes the test owns.
struct Picture {
    std::int32_t w, h, c;
    std::vector<std::uint8_t> data;
    std::int32_t width() const { return w; }
    std::int32_t height() const { return h; }
    std::int32_t components() const { return c; }
    const std::uint8_t* pixels() const { return data.data(); }
};

// A parameter of level 0 of the texture bound to target (a cube face for a cube map).
GLint level0(GLenum target, GLenum what);
// A parameter of the texture bound to target, such as its filters.
GLint param(GLenum target, GLenum what);

}  // namespace testsupport
