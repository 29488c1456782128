// The quick-time event's flash over the race: the scene drawn back over the
// screen, pulled towards the flash colour by the amount. One file compiled
// twice, with "#define _VERTEX" and with "#define _FRAGMENT".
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
uniform sampler2D DiffuseSampler;
// 0 shows the scene as it is, 1 the flash colour (scaled by its alpha).
uniform mediump float fAmt;
uniform mediump vec4 flashColor;

void main(void)
{
    mediump vec4 scene = texture2D(DiffuseSampler, vTexCoord);
    mediump float amount = clamp(fAmt, 0.0, 1.0) * flashColor.a;
    gl_FragColor = vec4(mix(scene.rgb, flashColor.rgb, amount), 1.0);
}
#endif
