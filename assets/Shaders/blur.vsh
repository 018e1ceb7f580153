// Full-screen pass over the copied frame. The quad's corners are already
// clip coordinates, so whatever matrices the layers left behind are ignored.
varying vec2 uv;

void main()
{
    uv = gl_MultiTexCoord0.xy;
    gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0);
}
