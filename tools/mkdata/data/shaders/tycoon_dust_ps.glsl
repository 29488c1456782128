// The builder's landing dust: soft textured particles blended over the
// scene (the material enables blending and keeps the depth unwritten). The
// smoke's normal map shades each puff from a light above and behind the
// camera, and the particle's colour tints it and fades it out. One file
// compiled twice, with "#define _VERTEX" and with "#define _FRAGMENT".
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
uniform sampler2D NormalSampler;

void main(void)
{
    mediump vec4 smoke = texture2D(DiffuseSampler, vTexCoord);
    mediump vec3 normal = normalize(texture2D(NormalSampler, vTexCoord).xyz * 2.0 - 1.0);
    // Half of the light wraps round the puff, so that its shadowed side
    // stays soft instead of going black.
    mediump float light = 0.5 + 0.5 * max(dot(normal, normalize(vec3(0.3, 0.6, 0.75))), 0.0);
    gl_FragColor = vec4(smoke.rgb * light, smoke.a) * vColor;
}
#endif
