// The post-processing chain's bit-blit: one file compiled twice, with
// "#define _VERTEX" and with "#define _FRAGMENT".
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
// The source as it is, its alpha scaled for blending.
uniform sampler2D srcSampler;
uniform mediump float alpha;

void main(void)
{
    mediump vec4 colour = texture2D(srcSampler, vTexCoord);
    gl_FragColor = vec4(colour.rgb, colour.a * alpha);
}
#endif
