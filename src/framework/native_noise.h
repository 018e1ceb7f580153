// The low-level noise unit: the ran2 generator with its process-wide state
// and the two noise tables it fills once (65,536 floats and 65,536 bytes).
// Plain globals, touched on the main thread only.
#pragma once

#include <cstdint>

namespace framework::native {

// The generator's state. idum <= 0 means "not initialised yet"; the first
// draw then seeds idum2 and the shuffle table from idum.
struct RandState {
    std::int32_t idum = -1;
    std::int32_t idum2 = 123456789;
    std::int32_t iy = 0;
    std::int32_t iv[32] = {};
};
RandState& rand_state();

// Next uniform value in (0, 0.99999988]; the shuffle state is the
// process-wide one, idum is the caller's.
float rand_uniform(std::int32_t* idum);
// rand_uniform on the process-wide state.
float rand_next();
// 2 * rand_next() - 1.
float rand_signed();

// Allocates both tables and fills them: the floats from the next 65,536
// draws, then the bytes from the 65,536 after (u * 255 truncated).
void noise_tables_init();
// Null until noise_tables_init has run.
float* noise_float_table();
std::uint8_t* noise_byte_table();

}  // namespace framework::native
