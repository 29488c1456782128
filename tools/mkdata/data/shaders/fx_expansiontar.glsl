// The tar the paving vehicle lays along an expansion's path. The strip's
// vertex alpha is not a transparency: it is the fraction of the path at
// the vertex (0 at its start, 1 at its end), which the parameters below
// compare with:
// - pAttack (0..1): the tar is fully laid up to this fraction;
// - pSustain (0..1): the tar's level, where it ends; between pAttack and
//   pSustain (the attack band) it fades out smoothly, and nothing is drawn
//   beyond pSustain;
// - pRelease (0..1): just behind the vehicle; the tar laid between pAttack
//   and pRelease is still fresh, darker towards the vehicle;
// - level (0..1): how much darker the freshest tar is (0: not at all);
// - morph (0..1): how much the fading edge breaks up along the asphalt's
//   grain (0: a smooth fade, 1: the dark grains stay longest);
// - brighness: the asphalt texture's brightness factor (1: as it is).
// The material blends by source alpha. One file compiled twice, with
// "#define _VERTEX" and with "#define _FRAGMENT".
varying mediump vec2 vTexCoord;
varying mediump float vFraction;

#ifdef _VERTEX
attribute highp vec4 Vertex;
attribute mediump vec2 TexCoord0;
attribute lowp vec4 Color0;
uniform mediump mat4 WorldViewProjectionMatrix;

void main(void)
{
    vTexCoord = TexCoord0;
    vFraction = Color0.a;
    gl_Position = WorldViewProjectionMatrix * Vertex;
}
#endif

#ifdef _FRAGMENT
uniform sampler2D DiffuseSampler;
uniform mediump float pAttack;
uniform mediump float pSustain;
uniform mediump float pRelease;
uniform mediump float level;
uniform mediump float morph;
uniform mediump float brighness;

void main(void)
{
    mediump vec4 asphalt = texture2D(DiffuseSampler, vTexCoord);
    // A hair past the end of the band still counts as the band, so that a
    // band of no width cuts at pSustain instead of dividing by zero.
    mediump float cover = 1.0 - smoothstep(pAttack, max(pSustain, pAttack + 0.0001), vFraction);
    cover *= step(vFraction, pSustain + 0.0001);
    // Dark grains (low luminance) hold on longer in the fading band.
    mediump float grain = dot(asphalt.rgb, vec3(0.299, 0.587, 0.114));
    mediump float band = cover * (1.0 - cover);
    cover = clamp(cover + morph * 4.0 * band * (0.5 - grain), 0.0, 1.0);
    mediump float fresh = smoothstep(pAttack, max(pRelease, pAttack + 0.0001), vFraction);
    mediump vec3 colour = asphalt.rgb * brighness * (1.0 - level * fresh);
    gl_FragColor = vec4(colour, asphalt.a * cover);
}
#endif
