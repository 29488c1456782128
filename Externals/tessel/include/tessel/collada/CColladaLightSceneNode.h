#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/CLightSceneNode.h"

namespace tessel::collada {

// The light node of a Collada light record: a light scene node (type
// 'lght') whose UID is the record's id, so that light references of
// materials find it. It keeps a copy of its database, so the record stays
// loaded while the node lives.
class CColladaLightSceneNode : public scene::CLightSceneNode {
public:
    CColladaLightSceneNode(const CColladaDatabase& database, const u8* light);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    // The record's id; "" without one.
    const char* getUID() const override;

private:
    CColladaDatabase m_Database;
    const u8* m_Record;
};

}  // namespace tessel::collada
