#pragma once

#include <cstring>
#include <optional>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SMappedVertexStream.h"

namespace tessel::collada::ps {

// Writes one mapped vertex attribute of the bakers: vertex `index` of the
// stream, through its stride. A null stream leaves the cursor invalid.
class SParticleWriteCursor {
public:
    explicit SParticleWriteCursor(video::SMappedVertexStream* stream)
        : m_Data(stream != nullptr ? stream->getData() : nullptr),
          m_Stride(stream != nullptr ? stream->getStream().Stride : 0)
    {
    }
    bool valid() const { return m_Data != nullptr; }
    // A fixed size, so that the copy compiles to plain stores.
    template <size_t Size>
    void write(u32 index, const void* value) const
    {
        std::memcpy(m_Data + static_cast<size_t>(index) * m_Stride, value, Size);
    }
    void writeVector(u32 index, const core::vector3df& v) const
    {
        const f32 values[3] = {v.X, v.Y, v.Z};
        write<sizeof values>(index, values);
    }
    void writeUV(u32 index, f32 u, f32 v) const
    {
        const f32 values[2] = {u, v};
        write<sizeof values>(index, values);
    }
    u32 getStride() const { return m_Stride; }

private:
    u8* m_Data;
    u32 m_Stride;
};

// The system's own vertex streams, mapped for one bake when the caller
// handed in no mapped streams (the own-buffer path). Only the attributes
// asked for are mapped; `vertexLimit` keeps the writes inside the buffer.
class SParticleOwnStreams {
public:
    enum : u32 { TexCoord = 1, Color = 2, Normal = 4, Custom = 8 };

    // Maps position and the `wanted` attributes the streams have, pointing
    // the bake's cursors at them; false when there is no position buffer.
    bool map(video::CVertexStreams& streams, u32 wanted, u32 mapFlags, video::SMappedVertexStream*& position,
             video::SMappedVertexStream*& texCoord, video::SMappedVertexStream*& color,
             video::SMappedVertexStream*& normal, video::SMappedVertexStream*& custom)
    {
        video::SVertexStream* end = streams.getStreamsEnd();
        video::SVertexStream* p = streams.getStream(video::EVA_POSITION);
        if (p == end || !p->Buffer) {
            return false;
        }
        auto own = [&](u32 bit, u32 attribute, std::optional<video::SMappedVertexStream>& slot,
                       video::SMappedVertexStream*& cursor) {
            if ((wanted & bit) == 0) {
                return;
            }
            if (video::SVertexStream* s = streams.getStream(attribute); s != end) {
                slot.emplace(*s, video::EBMA_WRITE, mapFlags);
                cursor = &*slot;
            }
        };
        m_Position.emplace(*p, video::EBMA_WRITE, mapFlags);
        position = &*m_Position;
        own(TexCoord, video::EVA_TEXCOORD0, m_TexCoord, texCoord);
        own(Color, video::EVA_COLOR0, m_Color, color);
        own(Normal, video::EVA_NORMAL, m_Normal, normal);
        own(Custom, video::EVA_CUSTOM, m_Custom, custom);
        vertexLimit =
            p->Stride != 0 && p->Buffer->getSize() > p->Offset ? (p->Buffer->getSize() - p->Offset) / p->Stride : 0;
        return true;
    }

    // No limit while nothing is mapped: the caller's streams are sized by it.
    u32 vertexLimit = 0xFFFFFFFFu;

private:
    std::optional<video::SMappedVertexStream> m_Position, m_TexCoord, m_Color, m_Normal, m_Custom;
};

}  // namespace tessel::collada::ps
