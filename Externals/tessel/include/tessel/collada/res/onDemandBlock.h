#pragma once

#include <memory>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {
class CColladaOnDemandReader;
class CColladaResFile;
}  // namespace tessel::collada

namespace tessel::collada::res {

// A 24-byte record in a resource that describes data kept outside the loaded
// image (in the tail of the resource, or inline for animation blocks). Its
// data field is a handle into the owning file's side table; the data is an
// array of 32-bit words whose fixed-up fields stay self-relative offsets
// (checked to point inside the data) since 64-bit addresses do not fit.
struct onDemandBlock {
    // Reads the block at image offset `record` of `file` through `reader`
    // and publishes it; the data, or null when the block is malformed. When
    // another thread published first, its data is returned and ours freed.
    static const u32* load(CColladaResFile& file, u32 record, CColladaOnDemandReader& reader, bool kept);
    // The same for a record anywhere (`record` points at its 24 bytes).
    static const u32* loadAt(CColladaResFile& file, u8* record, CColladaOnDemandReader& reader, bool kept);
    // The same for the record at byte `offset` of a block's data of
    // `parentSize` bytes (the blocks inside mesh and skin data); null when
    // the record does not lie inside that data.
    static const u32* loadNested(CColladaResFile& file, const u32* parent, u32 parentSize, u32 offset,
                                 CColladaOnDemandReader& reader, bool kept);
    static u8* nestedFields(const u32* parent, u32 parentSize, u32 offset);
    // The unpacked size of a well-formed record; 0 otherwise.
    static u32 unpackedSize(const u8* record);
    // Reads and checks the data of the record at `record` like `loadAt`,
    // into a new buffer the caller owns, without publishing it; null when
    // the block is malformed. `size` receives its byte size.
    static std::unique_ptr<u8[]> readCopy(CColladaResFile& file, const u8* record, CColladaOnDemandReader& reader,
                                          u32& size);
    // Publishes data already inside the image (an inline block), kept.
    static const u32* publishInline(CColladaResFile& file, u32 record);
    // The published data, or null.
    static const u32* get(const CColladaResFile& file, u32 record);
};

}  // namespace tessel::collada::res
