// The fragment stage of the skinning effect: the colour the vertex stage
// derived from the skinned position.
varying vec4 vColor;

void main()
{
    gl_FragColor = vColor;
}
