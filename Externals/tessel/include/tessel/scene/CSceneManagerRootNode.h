#pragma once

#include "tessel/scene/CEmptySceneNode.h"

namespace tessel::scene {

inline constexpr u32 ESNT_SCENE_MANAGER = makeSceneNodeType('s', 'm', 'g', 'r');

// The root of a scene manager's tree. Saving or loading its attributes
// saves or loads the manager's.
class CSceneManagerRootNode final : public CEmptySceneNode {
public:
    explicit CSceneManagerRootNode(CSceneManager* manager);

    u32 getType() const override { return ESNT_SCENE_MANAGER; }
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    CSceneManager* m_manager;
};

}  // namespace tessel::scene
