#pragma once

#include <cstring>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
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

}  // namespace tessel::collada::ps
