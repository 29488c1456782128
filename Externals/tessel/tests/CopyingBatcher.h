/*
 * Provides a small batching object that copies source geometry into a shared batch on the CPU,
 * with switches and counters for tests to steer and observe it. Each batch is laid out with one
 * stream of float positions, in `begin` and again before each append. An append moves the vertices
 * to world space and shifts the indices to where the vertices land in the batch. A shader manager
 * and a free function hand the batcher out to code that asks for one per program.
 */
#pragma once

#include <cstring>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/matrix4.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/scene/IDynamicBatcher.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SIndexStream.h"

namespace tesseltest {

// A batching object of our own standing in for the scene graph's: it
// batches float positions only, moved to world space with the driver's world
// transform, and triangle lists (indexed with 16 bits, or not indexed).
class CCopyingBatcher : public tessel::video::IDynamicBatcher {
public:
    using u8 = tessel::u8;
    using u16 = tessel::u16;
    using u32 = tessel::u32;

    explicit CCopyingBatcher(const tessel::video::IShaderProgram& program) : IDynamicBatcher(program) {}

    bool canBatch(const tessel::video::CMaterial& /*material*/, u8 /*technique*/) override { return acceptMaterials; }
    boost::intrusive_ptr<tessel::video::CMaterial> createBatchMaterial(tessel::video::CMaterial& material,
                                                                       u8 /*technique*/) override
    {
        // The batch shares the source's material rather than a copy, so a change to either shows
        // in both.
        return &material;
    }
    void begin(tessel::scene::CBatchMeshBuffer& batch) override
    {
        ++begins;
        layOut(batch);
    }

    // Returns false for what it can't take, before any vertex or index is written and without
    // counting the append. The caller must have reserved room in the target from firstVertex and
    // firstTriangle onwards.
    bool append(const tessel::video::SBatchSource& source, tessel::video::SBatchTarget& target,
                tessel::video::IVideoDriver& driver) override
    {
        using namespace tessel::video;
        const SIndexStream& primitives = *source.primitives;
        if (refuseAppends || primitives.PrimitiveType != EPT_TRIANGLES) {
            return false;
        }
        tessel::scene::CBatchMeshBuffer& batch = *target.batch;
        layOut(batch);
        // Stream 0 is taken to hold the positions as three floats; its own offset and stride are
        // honoured, so interleaved sources work.
        const SVertexStream& positions = source.streams->getStreams()[0];
        const u8* from = static_cast<const u8*>(positions.Buffer->getClientData());
        auto* vertices = static_cast<u8*>(batch.getVertexBuffer()->getClientData());
        auto* indices = static_cast<u16*>(batch.getIndexBuffer()->getClientData());
        if (from == nullptr || vertices == nullptr || indices == nullptr) {
            return false;
        }
        const tessel::core::matrix4& world = driver.getTransform(ETS_WORLD);
        for (u32 v = primitives.FirstVertex; v < primitives.EndVertex; ++v) {
            tessel::core::vector3df position;
            // Copying bytes avoids any demand on the alignment of the source, whatever its offset
            // and stride.
            std::memcpy(&position, from + positions.Offset + v * positions.Stride, sizeof(position));
            world.transformVect(position);
            // The source range is moved to start at the target's firstVertex: with FirstVertex 4
            // and a target of 10, vertex 6 goes to slot 12, byte 144.
            std::memcpy(vertices + (target.firstVertex + v - primitives.FirstVertex) * kStride, &position,
                        sizeof(position));
        }
        const u8* sourceIndices = primitives.Buffer
                                      ? static_cast<const u8*>(primitives.Buffer->getClientData()) + primitives.Offset
                                      : nullptr;
        u16* to = indices + target.firstTriangle * 3;
        for (u32 i = 0; i < primitives.IndexCount; ++i) {
            // Without an index buffer the vertices are used in order, starting at FirstVertex.
            u16 index = static_cast<u16>(primitives.FirstVertex + i);
            if (sourceIndices != nullptr) {
                std::memcpy(&index, sourceIndices + 2 * i, sizeof(index));
            }
            // Applies the same shift as the vertices: index 6 with FirstVertex 4 and a target of
            // 10 becomes 12. The result must fit in 16 bits, or it wraps.
            to[i] = static_cast<u16>(index - primitives.FirstVertex + target.firstVertex);
        }
        ++appends;
        return true;
    }

    // Tests flip these two to turn materials away or to make every append fail.
    bool acceptMaterials = true;
    bool refuseAppends = false;
    int begins = 0;
    // Counts only appends that succeeded, while `begins` counts every call.
    int appends = 0;

private:
    // One position of three 4-byte floats, with nothing between vertices.
    static constexpr u32 kStride = 12;

    // Emptying a batch lets go of its streams: they are laid again.
    static void layOut(tessel::scene::CBatchMeshBuffer& batch)
    {
        batch.VertexStride = kStride;
        // A batch that still has its streams keeps them; adding another on each append would pile
        // them up.
        if (!batch.getStreamsInUse().empty() || batch.getVertexStreams() == nullptr) {
            return;
        }
        batch.addStream(0, 0, tessel::video::ECT_FLOAT, 3);
        batch.getVertexStreams()->getStreams()[0].Stride = kStride;
    }
};

// A shader manager whose programs batch through CCopyingBatcher; `last`
// is the batching object it made last.
class CCopyingShaderManager : public tessel::video::IShaderManager {
public:
    boost::intrusive_ptr<tessel::video::IDynamicBatcher> createProgramInstance(
        const tessel::video::IShaderProgram& program) override
    {
        last = new CCopyingBatcher(program);
        return last;
    }
    // Does not own the batcher: it stays valid only while someone holds the returned pointer. Null
    // until a program instance is first made.
    CCopyingBatcher* last = nullptr;
};

// The maker a shader manager of any driver takes to batch this way.
inline boost::intrusive_ptr<tessel::video::IDynamicBatcher> makeCopyingBatcher(
    const tessel::video::IShaderProgram& program)
{
    return new CCopyingBatcher(program);
}

}  // namespace tesseltest
