/*
 * Produces uniform floats from two combined multiplicative congruential generators and a 32-entry
 * shuffle table, all kept in one process-wide RandState. rand_uniform advances that state with the
 * caller's idum, while rand_next and rand_signed use the state's own idum. noise_tables_init draws
 * from the same stream to fill the two tables, whose getters return null until it has run.
 */
#include "framework/native_noise.h"

#include <cstddef>

namespace framework::native {

namespace {

// L'Ecuyer's two generators with Schrage's factorisations, and the
// Bays-Durham shuffle over 32 entries (Numerical Recipes' ran2).
constexpr std::int32_t IM1 = 2147483563;
constexpr std::int32_t IM2 = 2147483399;
constexpr double AM = 1.0 / IM1;
constexpr std::int32_t IMM1 = IM1 - 1;
constexpr std::int32_t IA1 = 40014, IA2 = 40692;
constexpr std::int32_t IQ1 = 53668, IQ2 = 52774;
constexpr std::int32_t IR1 = 12211, IR2 = 3791;
constexpr int NTAB = 32;
// Divides an output in 1..IMM1 down to a shuffle slot from 0 to NTAB - 1.
constexpr std::int32_t NDIV = 1 + IMM1 / NTAB;
constexpr double RNMX = 1.0 - 1.2e-7;

constexpr std::size_t kTableSize = 65536;

float* noise_floats = nullptr;
std::uint8_t* noise_bytes = nullptr;

// One step of a multiplicative congruential generator, without overflow.
std::int32_t schrage(std::int32_t s, std::int32_t a, std::int32_t q, std::int32_t r, std::int32_t m) {
    // Computes s * a mod m as a * (s mod q) - r * (s / q), where m = a * q + r, so no product
    // leaves 32 bits; a negative result is lifted by adding m.
    const std::int32_t k = s / q;
    s = a * (s - k * q) - k * r;
    if (s < 0) s += m;
    return s;
}

}  // namespace

RandState& rand_state() {
    static RandState state;
    return state;
}

float rand_uniform(std::int32_t* idum) {
    RandState& st = rand_state();
    if (*idum <= 0) {
        *idum = -*idum < 1 ? 1 : -*idum;
        st.idum2 = *idum;
        // NTAB + 8 = 40 steps: the first 8 outputs (j from 39 down to 32) are discarded, and the
        // next 32 fill iv[31] down to iv[0].
        for (int j = NTAB + 7; j >= 0; --j) {
            *idum = schrage(*idum, IA1, IQ1, IR1, IM1);
            if (j < NTAB) st.iv[j] = *idum;
        }
        st.iy = st.iv[0];
    }
    *idum = schrage(*idum, IA1, IQ1, IR1, IM1);
    st.idum2 = schrage(st.idum2, IA2, IQ2, IR2, IM2);
    // The previous output chooses which slot to return and then refill.
    const int j = st.iy / NDIV;
    st.iy = st.iv[j] - st.idum2;
    st.iv[j] = *idum;
    // Keeps iy in 1..IMM1, so neither the slot index nor the result reaches 0.
    if (st.iy < 1) st.iy += IMM1;
    const float temp = static_cast<float>(AM * st.iy);
    // Caps the result just below 1.
    if (temp > RNMX) return static_cast<float>(RNMX);
    return temp;
}

float rand_next() {
    return rand_uniform(&rand_state().idum);
}

float rand_signed() {
    return 2.0f * rand_next() - 1.0f;
}

void noise_tables_init() {
    // Allocated once per call and never freed: the tables live as long as the process.
    noise_floats = new float[kTableSize];
    noise_bytes = new std::uint8_t[kTableSize];
    for (std::size_t i = 0; i < kTableSize; ++i) noise_floats[i] = rand_next();
    for (std::size_t i = 0; i < kTableSize; ++i) noise_bytes[i] = static_cast<std::uint8_t>(rand_next() * 255);
}

float* noise_float_table() {
    return noise_floats;
}

std::uint8_t* noise_byte_table() {
    return noise_bytes;
}

}  // namespace framework::native
