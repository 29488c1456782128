// The town glow's second pass: the first pass's image averaged over five
// texels along y. One file compiled twice, with "#define _VERTEX" and with
// "#define _FRAGMENT".
varying mediump vec2 vTexCoord;

#ifdef _VERTEX
attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
uniform mediump mat4 WorldViewProjectionMatrix;

void main(void)
{
    vTexCoord = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif

#ifdef _FRAGMENT
uniform sampler2D framebuffercolorAA;
// The distance between two taps, in texture coordinates.
uniform mediump float blurOffsetY;

mediump vec3 tap(mediump float taps)
{
    return texture2D(framebuffercolorAA, vTexCoord + vec2(0.0, taps * blurOffsetY)).rgb;
}

void main(void)
{
    mediump vec3 sum = tap(-2.0) + tap(-1.0) + tap(0.0) + tap(1.0) + tap(2.0);
    gl_FragColor = vec4(sum * 0.2, 1.0);
}
#endif
