// The town glow's first pass: what is brighter than the threshold in the
// glowing objects' image, averaged over five texels along x. One file
// compiled twice, with "#define _VERTEX" and with "#define _FRAGMENT".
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
// Only the part of each channel above the threshold glows.
uniform mediump vec4 bloomThreshold;
// The distance between two taps, in texture coordinates.
uniform mediump float blurOffsetX;

mediump vec3 bright(mediump float taps)
{
    mediump vec3 colour = texture2D(framebuffercolorAA, vTexCoord + vec2(taps * blurOffsetX, 0.0)).rgb;
    return max(colour - bloomThreshold.rgb, vec3(0.0));
}

void main(void)
{
    mediump vec3 sum = bright(-2.0) + bright(-1.0) + bright(0.0) + bright(1.0) + bright(2.0);
    gl_FragColor = vec4(sum * 0.2, 1.0);
}
#endif
