// The fragment stage of the engine's unlit default effects: the vertex
// colour times the material colour, times the texture (TEXTURED), a second
// texture (MULTI) or a cube map (CUBE). SPLIT_ALPHA takes the alpha from a
// separate texture.
varying vec4 vColor;
uniform vec4 materialColor;
#if defined(TEXTURED) || defined(MULTI)
varying vec2 vTexCoord0;
uniform sampler2D texture0;
#endif
#ifdef MULTI
varying vec2 vTexCoord1;
uniform sampler2D texture1;
#endif
#ifdef SPLIT_ALPHA
uniform sampler2D alphaTexture_tesselprops_semTextureAlpha;
#endif
#ifdef CUBE
varying vec3 vDirection;
uniform samplerCube cubeTexture;
#endif

void main()
{
    vec4 colour = vColor * materialColor;
#if defined(TEXTURED) || defined(MULTI)
    colour *= texture2D(texture0, vTexCoord0);
#endif
#ifdef MULTI
    colour *= texture2D(texture1, vTexCoord1);
#endif
#ifdef SPLIT_ALPHA
    colour.a = vColor.a * materialColor.a * texture2D(alphaTexture_tesselprops_semTextureAlpha, vTexCoord0).r;
#endif
#ifdef CUBE
    colour *= textureCube(cubeTexture, vDirection);
#endif
    gl_FragColor = colour;
}
