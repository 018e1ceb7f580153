// Samples the bound texture shifted by `offset` (in texture coordinates) and tints
// it with the current colour.
uniform sampler2D tex;
uniform vec2 offset;
varying vec2 uv;

void main()
{
    gl_FragColor = texture2D(tex, uv + offset) * gl_Color;
}
