// The vertex stage of the skinning effect: each vertex blends up to four
// joint matrices by its skin weights. BONES (set by the effect's defines)
// is the size of the joint palette; a skin of more joints is skinned on the
// processor instead, which then feeds identities here. Weight Mask keeps
// the weights a skin of fewer influences leaves unset (read as 0 or 1) out
// of the blend. The colour follows the skinned position, so that read-back
// images show where every vertex went.
#ifndef BONES
#define BONES 4
#endif
attribute vec4 Position;
attribute vec4 SkinWeights;
attribute vec4 SkinIndices;
uniform mat4 WorldViewProjectionMatrix;
uniform mat4 BoneMatrices[BONES];
uniform vec4 WeightMask;
varying vec4 vColor;

mat4 bone(float index)
{
    return BoneMatrices[int(clamp(index, 0.0, float(BONES - 1)))];
}

void main()
{
    vec4 weights = SkinWeights * WeightMask;
    vec4 skinned = weights.x * (bone(SkinIndices.x) * Position) + weights.y * (bone(SkinIndices.y) * Position) +
                   weights.z * (bone(SkinIndices.z) * Position) + weights.w * (bone(SkinIndices.w) * Position);
    skinned.w = 1.0;
    vColor = vec4(clamp(0.5 + 0.25 * skinned.xyz, 0.0, 1.0), 1.0);
    gl_Position = WorldViewProjectionMatrix * skinned;
}
