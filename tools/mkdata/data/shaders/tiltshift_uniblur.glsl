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
// The sharp scene blended towards one blurred level where the mask (the
// blend texture's red channel, times scale) asks for blur.
uniform sampler2D baseSampler;
uniform sampler2D blendSampler;
uniform sampler2D blurSampler;
uniform mediump float scale;

void main(void)
{
    mediump float amount = clamp(texture2D(blendSampler, vTexCoord).r * scale, 0.0, 1.0);
    mediump vec4 sharp = texture2D(baseSampler, vTexCoord);
    mediump vec4 blurred = texture2D(blurSampler, vTexCoord);
    gl_FragColor = vec4(mix(sharp.rgb, blurred.rgb, amount), 1.0);
}
#endif
