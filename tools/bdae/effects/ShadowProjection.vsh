// The vertex stage of planar shadows: the caster's positions, already
// flattened onto the receiving plane by the node's world transformation.
attribute vec4 Position;
uniform mat4 WorldViewProjectionMatrix;

void main()
{
    gl_Position = WorldViewProjectionMatrix * Position;
}
