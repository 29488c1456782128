// The speed guide's arrow, and the car's dust and skid marks: textured
// quads blended over the scene (the material enables blending), their
// colour and alpha the texture's. One file
// compiled twice, with "#define _VERTEX" and with "#define _FRAGMENT".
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

void main(void)
{
    gl_FragColor = texture2D(DiffuseSampler, vTexCoord);
}
#endif
