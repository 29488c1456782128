#pragma once

#include "tessel/collada/ISegmentedControllerData.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// The data of a shared controller (controller type 3), which lies inline in
// its resource file and is shared by every instance of the controller in a
// scene: two float arrays of the same length and the index of their last
// element. The kind (0 or 1) says how the arrays are read. The arrays stay
// in the file, so a database must keep the file loaded.
//
// As a level selector the `first` array holds the camera distances at which
// each coarser level starts and `second` the margin kept around each of them
// against the current level; its segments are its levels.
class CControllerData : public ISegmentedControllerData {
public:
    CControllerData(s32 kind, const f32* first, const f32* second, s32 lastIndex)
        : m_Kind(kind), m_First(first), m_Second(second), m_LastIndex(lastIndex)
    {
    }

    s32 getKind() const { return m_Kind; }
    const f32* getFirst() const { return m_First; }
    const f32* getSecond() const { return m_Second; }
    s32 getLastIndex() const { return m_LastIndex; }

    s32 getLevelCount() const override { return m_LastIndex + 2; }
    s32 selectLevel(scene::ICameraSceneNode* camera, const core::aabbox3df& bounds, s32 currentLevel,
                    f32 fixedDistance) override;
    // A copy over the same arrays; the mask is the caller's to keep.
    boost::intrusive_ptr<ISegmentedControllerData> makeVariant(u32 mask, s32 parameter) override;

private:
    s32 m_Kind;
    const f32* m_First;
    const f32* m_Second;
    s32 m_LastIndex;
};

}  // namespace tessel::collada
