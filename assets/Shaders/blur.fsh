// Directional blur of the copied frame: seven taps spread over
// -multiplier .. +multiplier, weighted by a Gaussian so the streak fades out.
// Few taps on purpose: the pass runs over the whole frame every frame.
uniform sampler2D pptex;
uniform vec2 multiplier;
varying vec2 uv;

void main()
{
    vec2 step = multiplier / 3.0;
    vec4 sum = texture2D(pptex, uv) * 0.2707;
    sum += (texture2D(pptex, uv + step)       + texture2D(pptex, uv - step))       * 0.2167;
    sum += (texture2D(pptex, uv + step * 2.0) + texture2D(pptex, uv - step * 2.0)) * 0.1113;
    sum += (texture2D(pptex, uv + step * 3.0) + texture2D(pptex, uv - step * 3.0)) * 0.0367;
    gl_FragColor = vec4(sum.rgb, 1.0);
}
