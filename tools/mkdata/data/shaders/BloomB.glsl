// The town glow's last pass: the scene with the blurred glow added,
// bloomFactor times. One file compiled twice, with "#define _VERTEX" and
// with "#define _FRAGMENT".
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
uniform sampler2D sourceSampler;
uniform sampler2D framebuffercolorAA;
uniform mediump float bloomFactor;

void main(void)
{
    mediump vec3 scene = texture2D(sourceSampler, vTexCoord).rgb;
    mediump vec3 glow = texture2D(framebuffercolorAA, vTexCoord).rgb;
    gl_FragColor = vec4(scene + glow * bloomFactor, 1.0);
}
#endif
