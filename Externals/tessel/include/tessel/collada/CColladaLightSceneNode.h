#pragma once

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/CLightSceneNode.h"

namespace tessel::collada {

// The light node of a Collada light record: a light scene node (type
// 'lght') whose UID is the record's id, so that light references of
// materials find it, and whose light is filled from the record. It keeps a
// copy of its database, so the record stays loaded while the node lives.
class CColladaLightSceneNode : public scene::CLightSceneNode {
public:
    CColladaLightSceneNode(const CColladaDatabase& database, const u8* light);

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    // The record's id; "" without one.
    const char* getUID() const override;

    // The record's values that the engine's light has no place for, kept as
    // stored: the 16-bit value at 20, the byte at 23 and the floats at 28,
    // 32, 36 and 40.
    struct SRecordValues {
        u16 word = 0;
        u8 byte = 0;
        f32 floats[4] = {0, 0, 0, 0};
    };
    const SRecordValues& getRecordValues() const { return m_Values; }

private:
    void fillLight();

    CColladaDatabase m_Database;
    const u8* m_Record;
    SRecordValues m_Values;
};

}  // namespace tessel::collada
