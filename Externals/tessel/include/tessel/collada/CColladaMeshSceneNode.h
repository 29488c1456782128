#pragma once

#include <string>

#include "tessel/scene/CMeshSceneNode.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_MESH = scene::makeSceneNodeType('d', 'a', 'e', 'm');

// The node that shows the mesh of a geometry instance of a Collada scene.
// It is made from the mesh alone; the scene construction gives it the UID
// of the instance it shows, by which emitters and animations find it.
class CColladaMeshSceneNode : public scene::CMeshSceneNode {
public:
    explicit CColladaMeshSceneNode(scene::IMesh* mesh, s32 id = 0,
                                   const core::vector3df& position = core::vector3df(0, 0, 0),
                                   const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                                   const core::vector3df& scale = core::vector3df(1, 1, 1));

    u32 getType() const override { return ESNT_COLLADA_MESH; }
    const char* getUID() const override { return m_UID.c_str(); }
    void setUID(const char* uid) { m_UID = uid != nullptr ? uid : ""; }

private:
    std::string m_UID;
};

}  // namespace tessel::collada
