// Textured geometry through the usual matrices, texture coordinates passed on.
varying vec2 uv;

void main()
{
    uv = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
