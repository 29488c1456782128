#pragma once

#include "tessel/collada/ps/CParticleSystemState.h"

namespace tessel::collada::ps {

// The colour stages of a particle system (ids 23 to 37): the colour, its
// animation sources, and the grid of texture tiles that particles can be
// handed one after the other.
class CParticleColorComponent : public virtual CParticleSystemState {
public:
    // The field of `id`, or null for an id outside 23..37. Not the shared
    // state's virtual lookup, which the assembled system answers: the
    // system asks each component in turn through this one.
    void* getComponentParameterPointer(u32 id);

    // A restarted system hands out the grid's cells from the first again.
    void resetTileCounter() { m_TileCounter = 0; }
    s32 getTileCounter() const { return m_TileCounter; }
    // The next cell of a grid of (id 33) x (id 34) cells, counts below 1
    // read as 1.
    s32 nextTile();

private:
    void* m_UvSource = nullptr;                     // 23
    void* m_Source24 = nullptr;                     // 24
    void* m_DiffuseColorSource = nullptr;           // 25
    void* m_Source26 = nullptr;                     // 26
    u8 m_Color[4] = {255, 255, 255, 255};           // 27
    u32 m_Values28[4] = {};                         // 28
    u32 m_Values29[4] = {};                         // 29
    s32 m_TileColumns = 1;                          // 33
    s32 m_TileRows = 1;                             // 34
    s32 m_TileCounter = 0;                          // no id
    s32 m_TileMode = 0;                             // 35
    u32 m_Value36 = 0;                              // 36
    u32 m_Value37 = 0;                              // 37
    f32 m_Values30[4] = {1.0f, 1.0f, 1.0f, 1.0f};   // 30
    void* m_CustomVertexAttributeSource = nullptr;  // 31
    u32 m_Value32 = 0;                              // 32
};

}  // namespace tessel::collada::ps
