#pragma once

#include "tessel/collada/CColladaFactory.h"

// The factory the game loads its static scenes with: meshes get Static
// buffers that are bound, and thereby uploaded, as soon as they exist.
class StaticColladaFactory : public tessel::collada::CColladaFactory {
public:
    ~StaticColladaFactory() override = default;

    tessel::collada::SBufferDescriptor getVertexBufferDescriptor(const tessel::collada::CColladaDatabase& db,
                                                                 const tessel::u8* geometry) override;
    tessel::collada::SBufferDescriptor getIndexBufferDescriptor(const tessel::collada::CColladaDatabase& db,
                                                                const tessel::u8* geometry) override;
};
