// The builder's guide strips: arrows running along the circuit and along an
// expansion open to unlock. The arrow texture is tinted by the vertex
// colour, whose alpha fades the strip along its length, and the whole strip
// by "opacity" (the circuit guide's glow after a route switch). The
// material blends by source alpha. One file compiled twice, with
// "#define _VERTEX" and with "#define _FRAGMENT".
varying mediump vec2 vTexCoord;
varying lowp vec4 vColor;

#ifdef _VERTEX
attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
attribute lowp vec4 Color0;
uniform mediump mat4 WorldViewProjectionMatrix;

void main(void)
{
    vTexCoord = TexCoord0;
    vColor = Color0;
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif

#ifdef _FRAGMENT
uniform sampler2D DiffuseSampler;
uniform mediump float opacity;

void main(void)
{
    mediump vec4 colour = texture2D(DiffuseSampler, vTexCoord) * vColor;
    gl_FragColor = vec4(colour.rgb, colour.a * opacity);
}
#endif
