// The fragment stage of the Flash player's "swfcore-fx" effect. The colour
// is the vertex colour times the texture; with coverage set (alpha-only
// textures: glyphs and 8-bit bitmaps) the colour comes from the vertex and
// only the alpha from the texture. The additive term of a colour transform
// is added after. SPLIT takes the alpha from the texture's separate alpha
// texture. The blend techniques premultiply, and the pass's blend factors
// combine with the target:
//   default   s.a * s + (1 - s.a) * d
//   multiply  s * d + (1 - s.a) * d          (s premultiplied)
//   screen    s + (1 - s) * d                (s premultiplied)
//   overlay   2 * s * d                      (s premultiplied)
varying vec4 vColor;
varying vec2 vTexCoord0;
uniform sampler2D Texture;
uniform vec4 coverage;
uniform vec4 additiveColor;
#ifdef SPLIT
uniform sampler2D alphaTexture_tesselprops_semTextureAlpha;
#endif

void main()
{
    vec4 t = texture2D(Texture, vTexCoord0);
#ifdef SPLIT
    t.a = texture2D(alphaTexture_tesselprops_semTextureAlpha, vTexCoord0).r;
#endif
    vec4 colour = vColor * mix(t, vec4(1.0, 1.0, 1.0, t.a), coverage.x);
    colour = clamp(colour + additiveColor, 0.0, 1.0);
#ifdef PREMULTIPLY
    colour.rgb *= colour.a;
#endif
    gl_FragColor = colour;
}
