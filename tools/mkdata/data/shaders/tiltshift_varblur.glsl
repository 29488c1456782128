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
// The sharp scene and three ever blurrier levels: the mask (the blend
// texture's red channel, times scale, 0 to 3) walks from one to the next.
uniform sampler2D baseSampler;
uniform sampler2D blendSampler;
uniform sampler2D blur0Sampler;
uniform sampler2D blur1Sampler;
uniform sampler2D blur2Sampler;
uniform mediump float scale;

void main(void)
{
    mediump float amount = clamp(texture2D(blendSampler, vTexCoord).r * scale, 0.0, 3.0);
    mediump vec3 sharp = texture2D(baseSampler, vTexCoord).rgb;
    mediump vec3 level0 = texture2D(blur0Sampler, vTexCoord).rgb;
    mediump vec3 level1 = texture2D(blur1Sampler, vTexCoord).rgb;
    mediump vec3 level2 = texture2D(blur2Sampler, vTexCoord).rgb;
    mediump vec3 colour = mix(sharp, level0, clamp(amount, 0.0, 1.0));
    colour = mix(colour, level1, clamp(amount - 1.0, 0.0, 1.0));
    colour = mix(colour, level2, clamp(amount - 2.0, 0.0, 1.0));
    gl_FragColor = vec4(colour, 1.0);
}
#endif
