// The vertex stage of the Flash player's effects: the render handler's
// 24-byte vertex (texture coordinate, colour, position) through the engine's
// transforms.
attribute vec4 Position;
attribute vec4 Color0;
attribute vec2 TexCoord0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 vColor;
varying vec2 vTexCoord0;

void main()
{
    vColor = Color0;
    vTexCoord0 = TexCoord0;
    gl_Position = WorldViewProjectionMatrix * Position;
}
