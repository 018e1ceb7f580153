// Directional blur of the copied frame over -multiplier .. +multiplier,
// weighted by the smooth window (1 - t^2)^2, in one pass.
//
// The number of taps follows the streak's length on the screen: while 16 a
// side are enough they lie at most a pixel apart, so the bilinear taps join
// into one continuous smear; a longer streak keeps its taps at most about 14
// pixels apart. Taps that far apart would draw a bright dot as a row of
// beads, so the streak is cut into 2n + 1 equal strata with one tap in each,
// and every pixel shifts its whole comb of taps by its own offset within the
// stratum. Neighbouring pixels thus sample between each other's taps, and
// what would be beads becomes a fine, even grain.
//
// The tap count depends on the streak, not on a constant: a small constant
// loop bound is unrolled by the driver and costs its maximum at every
// multiplier.
uniform sampler2D pptex;
uniform vec2 multiplier;
varying vec2 uv;

// Interleaved gradient noise: an offset in [0, 1) whose values over any few
// neighbouring pixels are spread evenly.
float pixelNoise(vec2 pixel)
{
    return fract(52.9829189 * fract(dot(pixel, vec2(0.06711056, 0.00583715))));
}

void main()
{
    // One pixel's size in texture coordinates gives the streak's half-length in pixels.
    float reach = length(multiplier / fwidth(uv));
    float n = reach <= 16.0 ? max(1.0, ceil(reach)) : max(16.0, ceil(reach / 14.0));
    float strata = 2.0 * n + 1.0;
    vec2 stride = 2.0 * multiplier / strata;
    float offset = pixelNoise(gl_FragCoord.xy) - 0.5;
    // Tap s of the comb lies at s strides from the pixel, weighted by the
    // window at t = s / (n + 1/2). Two taps a round: the driver's cost of a
    // round of a loop is as large as a tap's.
    float toWindow = 2.0 / strata;
    float s = offset - n;
    float t = s * toWindow;
    float w = (1.0 - t * t) * (1.0 - t * t);
    vec4 sum = texture2D(pptex, uv + stride * s) * w;
    float total = w;
    for (float i = 0.0; i < n; i += 1.0) {
        float t0 = (s + 1.0) * toWindow, t1 = (s + 2.0) * toWindow;
        float w0 = (1.0 - t0 * t0) * (1.0 - t0 * t0), w1 = (1.0 - t1 * t1) * (1.0 - t1 * t1);
        sum += texture2D(pptex, uv + stride * (s + 1.0)) * w0 + texture2D(pptex, uv + stride * (s + 2.0)) * w1;
        total += w0 + w1;
        s += 2.0;
    }
    gl_FragColor = vec4(sum.rgb / total, 1.0);
}
