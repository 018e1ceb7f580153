// One pass of the directional blur of the copied frame: thirteen taps spread
// over -multiplier .. +multiplier, weighted by a Gaussian so the streak fades
// out. A long streak is drawn as several passes of growing length, each
// sampling a picture the previous passes have already made smooth at its tap
// spacing, so no tap ever stands out as a separate copy.
uniform sampler2D pptex;
uniform vec2 multiplier;
varying vec2 uv;

void main()
{
    vec2 step = multiplier / 6.0;
    vec4 sum = texture2D(pptex, uv) * 0.1553;
    sum += (texture2D(pptex, uv + step)       + texture2D(pptex, uv - step))       * 0.1442;
    sum += (texture2D(pptex, uv + step * 2.0) + texture2D(pptex, uv - step * 2.0)) * 0.1155;
    sum += (texture2D(pptex, uv + step * 3.0) + texture2D(pptex, uv - step * 3.0)) * 0.0798;
    sum += (texture2D(pptex, uv + step * 4.0) + texture2D(pptex, uv - step * 4.0)) * 0.0476;
    sum += (texture2D(pptex, uv + step * 5.0) + texture2D(pptex, uv - step * 5.0)) * 0.0244;
    sum += (texture2D(pptex, uv + step * 6.0) + texture2D(pptex, uv - step * 6.0)) * 0.0108;
    gl_FragColor = vec4(sum.rgb, 1.0);
}
