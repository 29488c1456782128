// The fragment stage of planar shadows: the shadow colour, blended over
// the receiver by its alpha.
uniform vec4 shadowcolor;

void main()
{
    gl_FragColor = shadowcolor;
}
