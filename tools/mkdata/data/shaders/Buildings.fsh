// The fragment stage of the town's buildings, decorations and pieces: the
// lit vertex colour times the material colour, darkened by
// "darknessParameter" (1 full brightness, 0 black); the alpha is the
// material's.
varying vec4 vColor;
uniform vec4 materialColor;
uniform float darknessParameter;

void main()
{
    vec4 colour = vColor * materialColor;
    gl_FragColor = vec4(colour.rgb * darknessParameter, colour.a);
}
