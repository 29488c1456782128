// The vertex stage of the engine's unlit default effects. The effect's
// define text selects the inputs: TEXTURED (one texture coordinate), MULTI
// (a second one), CUBE (a direction for a cube map), ON_FAR (drawn on the
// far plane).
attribute vec4 Position;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 vColor;
#if defined(TEXTURED) || defined(MULTI)
attribute vec2 TexCoord0;
varying vec2 vTexCoord0;
#endif
#ifdef MULTI
attribute vec2 TexCoord1;
varying vec2 vTexCoord1;
#endif
#ifdef CUBE
varying vec3 vDirection;
#endif

void main()
{
    vColor = Color0;
#if defined(TEXTURED) || defined(MULTI)
    vTexCoord0 = TexCoord0;
#endif
#ifdef MULTI
    vTexCoord1 = TexCoord1;
#endif
#ifdef CUBE
    vDirection = Position.xyz;
#endif
    gl_Position = WorldViewProjectionMatrix * Position;
#ifdef ON_FAR
    gl_Position.z = gl_Position.w;
#endif
}
