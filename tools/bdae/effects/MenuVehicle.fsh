// The fragment stage of the menus' vehicles: vertex colour x materialColor x
// BRDFTexture (read at its centre: the meshes carry no coordinates) x
// darknessParameter, so that a white BRDF texture shows the paint itself
// and a darkness of 1 leaves it at full brightness. REFLECT adds a fifth of
// the environment map before the darkening. The alpha is the material's.
varying vec4 vColor;
uniform vec4 materialColor;
uniform float darknessParameter;
uniform sampler2D BRDFTexture;
#ifdef REFLECT
varying vec3 vDirection;
uniform samplerCube EnvTexture;
#endif

void main()
{
    vec3 colour = vColor.rgb * materialColor.rgb * texture2D(BRDFTexture, vec2(0.5, 0.5)).rgb;
#ifdef REFLECT
    colour += 0.2 * textureCube(EnvTexture, vDirection).rgb;
#endif
    gl_FragColor = vec4(colour * darknessParameter, materialColor.a);
}
