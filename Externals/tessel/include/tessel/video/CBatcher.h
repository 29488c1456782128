#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IBatcher.h"

namespace tessel::video {

class CMaterialRenderer;
class IShaderProgram;

// The batcher of one program's pass. It points at its program without
// holding it, so that a program nobody uses can leave the shader manager's
// cache while its batcher lives on until the frame ends.
//
// Batches are laid out as one interleaved buffer: positions, normals,
// tangents and binormals as three floats, texture coordinates as two,
// colours as four bytes and the instance id as one, each at a multiple of 4.
class CBatcher : public IBatcher {
public:
    static constexpr u64 IGNORE_MASK = 0x22000;

    explicit CBatcher(const IShaderProgram& program);
    ~CBatcher() override;

    CBatcher(const CBatcher&) = delete;
    CBatcher& operator=(const CBatcher&) = delete;

    bool batchItem(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world) override;
    // Made on first request from the source's renderer (its technique
    // alone, under the renderer's name, "_" and 10 random characters);
    // every request copies the source's parameters with neutral texture
    // transforms.
    boost::intrusive_ptr<CMaterial> getBatchMaterial(const CMaterial& source, u8 technique) override;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> getBatchAttributeMap(const CVertexStreams* streams) override;
    boost::intrusive_ptr<CVertexStreams> createBatchStreams(u8 (&streamOfAttribute)[EVA_COUNT]) override;
    u32 setUpBatchLayout(scene::CBatchMeshBuffer& batch) override;
    bool isCompatible(const CMaterial& a, u8 techniqueA, const CMaterial* b, u8 techniqueB) override;
    bool isCompatibleWithBatch(const CMaterial& material, u8 technique) override;
    u64 getIgnoreMask() const override { return IGNORE_MASK; }

    const IShaderProgram* getProgram() const { return m_program; }
    // A parameter of either stage has flag bit 0: it is exempt from
    // copying and comparison, as its value changes from one item to the next.
    bool hasInstanceParameters() const { return m_exempt; }
    // -1 until the batch material exists.
    s16 getBatchRendererId() const { return m_rendererId; }
    CMaterial* getMaterial() const { return m_material.get(); }

    // Where each laid-out attribute of the program goes in a batch vertex,
    // and the stride: the layout of setUpBatchLayout and createBatchStreams.
    struct SLayout {
        u8 attributes[EVA_COUNT];
        u32 offsets[EVA_COUNT];
        u16 componentTypes[EVA_COUNT];
        u16 componentCounts[EVA_COUNT];
        u32 count = 0;
        u32 stride = 0;
    };
    static void computeLayout(const IShaderProgram* program, SLayout& layout);

private:
    void copyParameters(const CMaterial& source, u8 technique);

    const IShaderProgram* m_program;
    boost::intrusive_ptr<CMaterialVertexAttributeMap> m_attributeMap;
    boost::intrusive_ptr<CMaterial> m_material;
    s16 m_rendererId = -1;
    bool m_exempt = false;
};

}  // namespace tessel::video
