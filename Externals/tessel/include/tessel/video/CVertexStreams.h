#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCountedBase.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SVertexStream.h"

namespace tessel::video {

struct SVertexStreamDescription;

class CVertexStreams;
void intrusive_ptr_release(const CVertexStreams* streams);

// Where each vertex attribute of a mesh lives: one stream entry per set bit
// of the attribute mask, sorted by attribute. Header, entries and the scale
// and offset records share one block; the set is made only by
// createVertexStreams and freed by its last intrusive pointer.
//
// No lock: sets are built and changed on the thread that draws.
class CVertexStreams : public IReferenceCountedBase {
public:
    // A stored value v means v * Scale + Offset, per component.
    struct SScaleOffset {
        core::vector3df Scale;
        core::vector3df Offset;
    };

    enum E_FLAG : u16 {
        // No two neighbouring entries with a buffer hold different buffers.
        EVSF_SINGLE_BUFFER = 0x1,
        // Every entry's buffer has client data.
        EVSF_CLIENT_DATA = 0x2,
        // Record 0 (positions) holds a scale and offset; bit 3 + k does the
        // same for texture coordinate set k.
        EVSF_POSITION_SCALE_OFFSET = 0x4,
    };

    CVertexStreams(const CVertexStreams&) = delete;
    CVertexStreams& operator=(const CVertexStreams&) = delete;

    u32 getAttributeMask() const { return m_attributeMask; }
    u32 getVertexCount() const { return m_vertexCount; }
    void setVertexCount(u32 count) { m_vertexCount = count; }
    u32 getTexCoordSetCount() const { return m_texCoordSetCount; }
    u32 getStreamCount() const { return m_streamCount; }
    u16 getFlags() const { return m_flags; }
    bool isSingleBuffer() const { return (m_flags & EVSF_SINGLE_BUFFER) != 0; }

    // The entries, getStreamCount() of them.
    SVertexStream* getStreams() { return m_streams; }
    const SVertexStream* getStreams() const { return m_streams; }
    SVertexStream* getStreamsEnd() { return m_streams + m_streamCount; }
    const SVertexStream* getStreamsEnd() const { return m_streams + m_streamCount; }

    // getTexCoordSetCount() + 1 records: positions, then each set.
    SScaleOffset* getScaleOffsets() { return m_records; }
    const SScaleOffset* getScaleOffsets() const { return m_records; }

    // The entry of `attribute`, searching from `from` (null: the first
    // entry); getStreamsEnd() when the set has none. Entries are sorted,
    // so searches for ascending attributes can resume from the last hit.
    SVertexStream* getStream(u32 attribute, SVertexStream* from = nullptr);
    const SVertexStream* getStream(u32 attribute, const SVertexStream* from = nullptr) const;

    // Copies `stream` into entry `index` (keeping the entry's attribute) and
    // updates the single-buffer flag with `notSingle`. False, with a report,
    // for an index past the entries.
    bool setStream(u32 index, const SVertexStream& stream, bool notSingle);

    // With `notSingle`, clears EVSF_SINGLE_BUFFER. Otherwise sets it unless
    // two neighbouring entries both have buffers and they differ; an entry
    // without a buffer separates its neighbours.
    void updateSingleBufferFlag(bool notSingle);
    // The single-buffer flag, and EVSF_CLIENT_DATA unless an entry's buffer
    // has no client data.
    void updateFlags(bool notSingle);

    // Copies the entries of the attributes in `attributeMask` that both sets
    // hold from `source`, moving each offset by `offsetDelta`, then updates
    // the single-buffer flag. Answers the attributes taken.
    u32 setStreams(const CVertexStreams& source, u32 attributeMask, s32 offsetDelta, bool notSingle);
    // Lays the attributes of `attributeMask` into `buffer` one after the
    // other, each with its default type and count (getDefaultComponentType
    // and getDefaultComponentCount), all with the resulting stride; other
    // entries are cleared unless `keepOthers`. Answers the stride.
    u16 setInterleavedStreams(const boost::intrusive_ptr<IBuffer>& buffer, u32 attributeMask, bool keepOthers,
                              bool notSingle);
    // `descriptions` runs parallel to the entries (one per entry): entries
    // of `attributeMask` are set from theirs, every other entry is cleared.
    // Answers the attributes set.
    u32 setStreamsFromDescriptions(const SVertexStreamDescription* descriptions, u32 attributeMask, bool notSingle);

    // The box of vertices [first, end) of the first entry (the positions in
    // every set made from a mask), decoded by the position record when
    // EVSF_POSITION_SCALE_OFFSET is set. A box of (0,0,0) when the entry
    // cannot be read.
    core::aabbox3df& computeBoundingBox(u32 first, u32 end, core::aabbox3df& box) const;

    // A new set with the same fields, entries (buffers shared) and records.
    boost::intrusive_ptr<CVertexStreams> clone() const;

    void setFlags(u16 flags) { m_flags = flags; }

private:
    CVertexStreams(u32 vertexCount, u32 attributeMask, u8 texCoordSetCount, u8 streamCount,
                   const SVertexStream* sourceStreams, const SScaleOffset* sourceRecords);
    ~CVertexStreams();

    friend bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 vertexCount, u32 attributeMask,
                                    u32 texCoordSetCount, u32 streamCount, const SVertexStream* sourceStreams,
                                    const SScaleOffset* sourceRecords);
    friend void intrusive_ptr_release(const CVertexStreams* streams);

    u32 m_attributeMask;
    u32 m_vertexCount;
    u8 m_texCoordSetCount;
    u8 m_streamCount;
    u16 m_flags;
    SScaleOffset* m_records;
    // The entries follow the header in the same block.
    SVertexStream* m_streams;
};

// The layout an attribute gets when streams are interleaved: Float x 3 for
// positions, normals, tangents and binormals, Float x 2 for texture
// coordinates, Unsigned Byte x 4 for colours and skin indices, Float x 4
// for skin weights and custom data, Unsigned Byte x 1 for the instance id.
u16 getDefaultComponentType(u32 attribute);
u16 getDefaultComponentCount(u32 attribute);

// A new set in `out` (which releases what it held); false, with `out`
// null, when memory is out or the counts do not fit the mask. Without
// source entries every entry is cleared and gets the attribute of its set
// bit of the mask; without source records the records are zero.
bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 vertexCount, u32 attributeMask,
                         u32 texCoordSetCount, u32 streamCount, const SVertexStream* sourceStreams,
                         const CVertexStreams::SScaleOffset* sourceRecords);
// Positions always, the first `texCoordSetCount` texture coordinate sets
// whatever sets the mask names, and the mask's attributes from the normal on.
bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 texCoordSetCount, u32 attributeMask);
// As above with as many texture coordinate sets as the mask names.
bool createVertexStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 attributeMask);

}  // namespace tessel::video
