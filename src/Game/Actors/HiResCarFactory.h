#pragma once

#include "tessel/collada/CColladaFactory.h"

// The factory of the full-detail vehicle models shown in menus: their
// controller meshes keep buffers of their own instead of sharing the process
// buffer.
class HiResCarFactory : public tessel::collada::CColladaFactory {
public:
    ~HiResCarFactory() override = default;

    bool isSharingProcessBuffer(const tessel::collada::CColladaDatabase& db, const tessel::u8* controller) override;
};
