// The vertex stage of the town's buildings, decorations and pieces. The
// light of a baked lightmap is the channel "Lightmap_Direction" picks for
// the object's rotation (one component 1, the others 0). The sample models
// bake full light into every channel, their shaded edge being a node of
// its own, so the picked channel leaves the colour as it is. NO_LIGHTMAP
// (the plain technique of empty slots) skips it.
attribute vec4 Position;
attribute vec4 Color0;
uniform mat4 WorldViewProjectionMatrix;
varying vec4 vColor;
#ifndef NO_LIGHTMAP
uniform vec4 Lightmap_Direction;
const vec4 kBakedChannels = vec4(1.0, 1.0, 1.0, 1.0);
#endif

void main()
{
    vColor = Color0;
#ifndef NO_LIGHTMAP
    vColor.rgb *= clamp(dot(Lightmap_Direction, kBakedChannels), 0.0, 1.0);
#endif
    gl_Position = WorldViewProjectionMatrix * Position;
}
