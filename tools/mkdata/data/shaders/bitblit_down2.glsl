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
// Half the size: the mean of the four source texels under the target pixel.
uniform sampler2D srcSampler;
uniform mediump float alpha;
uniform mediump float srcWidth;
uniform mediump float srcHeight;

void main(void)
{
    mediump vec2 texel = vec2(0.5 / srcWidth, 0.5 / srcHeight);
    mediump vec4 colour = texture2D(srcSampler, vTexCoord + vec2(-texel.x, -texel.y));
    colour += texture2D(srcSampler, vTexCoord + vec2(texel.x, -texel.y));
    colour += texture2D(srcSampler, vTexCoord + vec2(-texel.x, texel.y));
    colour += texture2D(srcSampler, vTexCoord + vec2(texel.x, texel.y));
    colour *= 0.25;
    gl_FragColor = vec4(colour.rgb, colour.a * alpha);
}
#endif
