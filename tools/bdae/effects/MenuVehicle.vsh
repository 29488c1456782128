// The vertex stage of the menus' vehicles. REFLECT (set by the reflecting
// technique) passes the direction the environment map is read along: the
// model-space position, so that the reflection turns with the body.
attribute vec4 Position;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 vColor;
#ifdef REFLECT
varying vec3 vDirection;
#endif

void main()
{
    vColor = Color0;
#ifdef REFLECT
    vDirection = Position.xyz;
#endif
    gl_Position = WorldViewProjectionMatrix * Position;
}
