#pragma once

#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/core/SSharedString.h"

namespace tessel::collada {

inline constexpr u32 ESNT_COLLADA_NAMED_MESH = scene::makeSceneNodeType('d', 'a', 'c', 'd');

// A mesh node made from a named mesh node record: it shows the geometry the
// record names and keeps the record's two names, interned. Otherwise it is
// a mesh node in every way.
class CColladaNamedMeshSceneNode : public CColladaMeshSceneNode {
public:
    CColladaNamedMeshSceneNode(scene::IMesh* mesh, const char* firstName, const char* secondName);

    u32 getType() const override { return ESNT_COLLADA_NAMED_MESH; }
    const core::SSharedString& getFirstName() const { return m_FirstName; }
    const core::SSharedString& getSecondName() const { return m_SecondName; }

private:
    core::SSharedString m_FirstName;
    core::SSharedString m_SecondName;
};

}  // namespace tessel::collada
