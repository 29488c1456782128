#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {
class CColladaOnDemandReader;
class CColladaResFile;
}  // namespace tessel::collada

namespace tessel::collada::res {

// The runtime handle of an on-demand block: the file that holds it and the
// block's record, in the image or nested inside another block's data. Mesh
// and animation code keep one per block and read through it; the file must
// outlive the handle.
class onDemandPointer {
public:
    onDemandPointer() = default;
    // The record at image offset `record` (a handle to nothing when there is
    // no such record).
    onDemandPointer(CColladaResFile* file, u32 record);
    // A record anywhere, `fields` pointing at its 24 bytes.
    onDemandPointer(CColladaResFile* file, u8* fields) : m_File(file), m_Fields(fields) {}

    bool isSet() const { return m_File != nullptr && m_Fields != nullptr; }
    // The block's data, or null while it is not read. A handle that
    // designates no block reports it and yields null.
    const u32* get() const;
    // Reads the block for one user (not kept) when nobody has, and counts
    // that user; null when the block cannot be read (nothing is counted).
    const u32* acquire(CColladaOnDemandReader& reader);
    // The user is done: the last user of a block the preload did not keep
    // frees its data.
    void release();

private:
    CColladaResFile* m_File = nullptr;
    u8* m_Fields = nullptr;
};

}  // namespace tessel::collada::res
