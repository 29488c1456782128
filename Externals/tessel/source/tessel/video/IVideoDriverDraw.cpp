/*
 * Binds materials and sends draws either straight through or into a dynamic batch that joins many
 * small draws into one. setMaterial chooses the path and has to come before draw. On the batched
 * path the caller's material is copied for the batcher to read, while a separate batch material is
 * bound for the joined draw. drawBatched appends vertices to the current batch buffer, and
 * drawPendingBatch draws that buffer and steps to the next one in a ring. Pending vertices are
 * drawn with the state bound at that moment, so they must go out before an incompatible material
 * replaces it.
 */
#include <algorithm>

#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/debugger/CScopedProfileEvent.h"
#include "tessel/scene/CBatchMeshBuffer.h"
#include "tessel/video/BatchItem.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBatcher.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

// The pass 0 of `technique` that binding copies its state from; null when
// the material cannot be drawn with that technique.
SRenderPass* firstPassOf(const CMaterial& material, u8 technique)
{
    const CMaterialRenderer* renderer = material.getMaterialRenderer();
    if (renderer == nullptr) {
        return nullptr;
    }
    const SRenderPass* pass = renderer->getPass(technique, 0);
    // getPass gives a const pass; its index in the renderer's array leads back to the same element
    // in writable form, which setMaterialInternal needs to clear renderStateChanged.
    return pass != nullptr ? &renderer->getPasses()[pass - renderer->getPasses()] : nullptr;
}

// Whether the first stream of `streams` can be read on the CPU: only then
// can its vertices be copied into a batch.
bool keepsClientCopy(const CVertexStreams& streams)
{
    const SVertexStream& first = streams.getStreams()[0];
    return first.Buffer && first.Buffer->getClientData() != nullptr;
}

// Triangles a draw of `primitives` primitives becomes in a batch.
u32 batchTriangles(u16 primitiveType, u32 primitives)
{
    // A quad is split into two triangles, so 5 quads count as 10. Other types keep their count;
    // drawBatched turns down EPT_LINES and the types numbered below it.
    return primitiveType == EPT_QUADS || primitiveType == EPT_QUAD_STRIP ? 2 * primitives : primitives;
}

// Whether two batch buffers read their vertices the same way.
bool sameLayout(const scene::CBatchMeshBuffer& a, const scene::CBatchMeshBuffer& b)
{
    if (a.VertexStride != b.VertexStride || a.getStreamsInUse() != b.getStreamsInUse()) {
        return false;
    }
    const CVertexStreams* sa = a.getVertexStreams();
    const CVertexStreams* sb = b.getVertexStreams();
    if (sa == nullptr || sb == nullptr) {
        // Two batches without streams are alike; one with and one without are not.
        return sa == sb;
    }
    // Only the streams in use matter. Which buffer each one reads is left out of the comparison,
    // apart from whether there is a stream at all.
    for (u8 index : a.getStreamsInUse()) {
        const SVertexStream& x = sa->getStreams()[index];
        const SVertexStream& y = sb->getStreams()[index];
        if (x.Offset != y.Offset || x.ComponentType != y.ComponentType || x.ComponentCount != y.ComponentCount ||
            x.Stride != y.Stride || x.hasStream() != y.hasStream()) {
            return false;
        }
    }
    return true;
}

}  // namespace

void IVideoDriver::setRequestedRenderState(const SRenderState& state)
{
    m_requestedRenderState = state;
    m_renderStateDirty = true;
    // Makes the next setMaterialInternal put the pass's own state back, even when the material has
    // not changed.
    m_renderStateOverridden = true;
}

bool IVideoDriver::isBatchableDraw(const CMaterial* material, u8 technique) const
{
    return material != nullptr && material->getMaterialRenderer() != nullptr &&
           material->getMaterialRenderer()->isTechniqueBatchable(technique);
}

// Inside a scene the pending batch belongs to the frame being drawn; outside
// one it is drawn only when something is waiting in it.
void IVideoDriver::flushBeforeStateChange()
{
    if (isInScene() || m_isBatching) {
        flush(EFF_DRAW_PENDING_BATCH);
    }
}

void IVideoDriver::beginBatchIfLayoutChanged()
{
    if ((m_stateFlags & EDSF_BATCH_LAYOUT_CHANGED) == 0) {
        return;
    }
    // Cleared even when there is no batcher to lay the buffer out: selectBatcher lays out the
    // current buffer itself when it finds one.
    m_stateFlags &= ~EDSF_BATCH_LAYOUT_CHANGED;
    scene::CBatchMeshBuffer* batch = getDynamicBatch(m_currentBatch);
    if (m_batcher && batch != nullptr) {
        m_batcher->setUpBatchLayout(*batch);
    }
}

void IVideoDriver::setMaterial(const boost::intrusive_ptr<CMaterial>& material,
                               const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map)
{
    const u8 technique = material ? material->getTechniqueByte() : 255;
    // The map comes by reference and may name a member such as m_currentAttributeMap, which a
    // flush or bindDrawMaterial can reassign on the way.
    const boost::intrusive_ptr<CMaterialVertexAttributeMap> heldMap = map;
    const bool batching = getOption(EDO_DYNAMIC_BATCHING);
    // Null takes this branch too, so that unbinding also flushes what is pending and drops the
    // batcher.
    if (batching && (!material || isBatchableDraw(material.get(), technique))) {
        // Null is never the same, and neither is a material whose values are dirty: it needs a
        // fresh copy below.
        const bool same = material == m_batchSourceMaterial && material && !material->isAppliedDirty(technique) &&
                          technique == m_drawTechnique;
        if (!m_batcher) {
            selectBatcher(material, technique);
        } else if (!same) {
            // A different material that the batcher accepts joins the pending batch without a
            // flush. Otherwise the pending vertices go out first, while the batcher and batch
            // material they were made for are still in place.
            if (!material || !m_batcher->isCompatibleWithBatch(*material, technique)) {
                flushBeforeStateChange();
                selectBatcher(material, technique);
            } else {
                beginBatchIfLayoutChanged();
            }
        }
        // A batching object that makes no batch material batches nothing:
        // the material is bound as it is and its draws go straight through.
        if (material && !m_batchMaterial) {
            // draw tests m_batcher, so a null one sends the draws to drawImpl.
            m_batcher = nullptr;
            m_batchSourceMaterial = nullptr;
            setMaterialInternal(material, technique, heldMap);
            return;
        }
        if (!same) {
            if (m_batchMaterialInstance) {
                m_batchMaterialInstance->clearValues();
            }
            if (material) {
                // Items are batched from this copy, and drawBatched also binds it for a draw that
                // cannot join the batch.
                m_batchMaterialInstance = m_materialRendererManager->getMaterialCopy(*material);
                m_batchTechnique = technique;
                material->onApplied(technique);
            } else {
                m_batchMaterialInstance = nullptr;
                m_batchTechnique = 255;
            }
            m_batchSourceMaterial = material;
        }
        m_batchAttributeMap = heldMap;
        // Drawing a batch moves on to the next buffer, which may not be laid
        // out for this pass yet. The same material set again (the next
        // frame's first 2D rectangle) must lay it out too: only clearing the
        // flag left that frame's draws in a buffer of the wrong layout.
        beginBatchIfLayoutChanged();
        // From here m_drawMaterial is the batch material with technique 0, and that pair is what
        // draw tests for batching, not the caller's material.
        if (m_batchMaterial) {
            setMaterialInternal(m_batchMaterial, 0, heldMap);
        } else {
            bindDrawMaterial(nullptr, 255, heldMap);
        }
        return;
    }
    if (batching) {
        // Before m_batcher is cleared, because drawPendingBatch asks it for the attribute map.
        flushBeforeStateChange();
    }
    m_batcher = nullptr;
    if (!material) {
        bindDrawMaterial(nullptr, 255, heldMap);
        return;
    }
    setMaterialInternal(material, technique, heldMap);
}

// Binds a material for drawing, skipping what is already in force. A material without a first pass
// for the technique is treated as null and unbinds.
void IVideoDriver::setMaterialInternal(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                                       const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map)
{
    SRenderPass* pass0 = material ? firstPassOf(*material, technique) : nullptr;
    if (pass0 == nullptr) {
        bindDrawMaterial(nullptr, 255, map);
        return;
    }
    bindDrawMaterial(material, technique, map);
    m_stateFlags |= EDSF_MATERIAL_SET;
    const u8 passCount = material->getMaterialRenderer()->getPassCount(technique);
    // m_currentMaterial still names the material applied last, since bindDrawMaterial leaves it
    // alone for a non-null material. A technique with several passes never counts as the same, so
    // its first pass is applied again each time.
    const bool same = material == m_currentMaterial && technique == m_currentTechnique && passCount <= 1;
    const bool changed = passCount > 1 || pass0->renderStateChanged;
    const bool appliedDirty = material->isAppliedDirty(technique);
    if (!same || changed || m_renderStateOverridden) {
        m_requestedRenderState = pass0->renderState;
        m_renderStateDirty = true;
        pass0->renderStateChanged = false;
        m_renderStateOverridden = false;
    }
    // The same single-pass material whose values did not change keeps its
    // program and values: at most its render state was put back.
    if (same && !appliedDirty) {
        return;
    }
    // Set before rebindMaterialPass, which takes no arguments and so has to find the new material
    // in the members.
    m_currentMaterial = material;
    m_currentTechnique = technique;
    rebindMaterialPass();
    material->onApplied(technique);
}

void IVideoDriver::bindDrawMaterial(const boost::intrusive_ptr<CMaterial>& material, u8 technique,
                                    const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map)
{
    if (!material) {
        // Called while the members still name the outgoing material. Afterwards technique 255
        // stands for none, and drawImpl refuses to draw.
        onMaterialUnbound();
        m_currentAttributeMap = nullptr;
        m_currentMaterial = nullptr;
        m_currentTechnique = 255;
        m_drawMaterial = nullptr;
        m_drawTechnique = 255;
        return;
    }
    m_drawMaterial = material;
    m_drawTechnique = technique;
    m_currentAttributeMap = map;
}

// Drops the references held for drawing and batching. Pending vertices are not drawn here, so a
// caller that wants them has to flush first.
void IVideoDriver::releaseMaterialBindings()
{
    bindDrawMaterial(nullptr, 255, nullptr);
    m_batcher = nullptr;
    m_batchMaterial = nullptr;
    m_batchSourceMaterial = nullptr;
    m_batchMaterialInstance = nullptr;
    m_batchAttributeMap = nullptr;
    m_batchTechnique = 255;
}

void IVideoDriver::setDrawAttributeMap(const boost::intrusive_ptr<CMaterialVertexAttributeMap>& map)
{
    // Without a bound material the map is ignored. drawPendingBatch uses this call to swap in the
    // batch's map and then restore the old one.
    if (m_drawMaterial) {
        m_currentAttributeMap = map;
    }
}

// Takes the batcher from the program of the material's first pass, and the batch material from
// that batcher. The current buffer is laid out anew at once, so pending vertices must have been
// drawn before the call.
void IVideoDriver::selectBatcher(const boost::intrusive_ptr<CMaterial>& material, u8 technique)
{
    const SRenderPass* pass = material ? firstPassOf(*material, technique) : nullptr;
    if (pass == nullptr || pass->program == nullptr) {
        m_batcher = nullptr;
        m_batchMaterial = nullptr;
        return;
    }
    m_batcher = pass->program->getProgramInstance();
    boost::intrusive_ptr<CMaterial> batchMaterial =
        m_batcher ? m_batcher->getBatchMaterial(*material, technique) : nullptr;
    if (m_batchMaterial && m_batchMaterial != batchMaterial) {
        m_batchMaterial->clearValues();
    }
    m_batchMaterial = batchMaterial;
    scene::CBatchMeshBuffer* batch = getDynamicBatch(m_currentBatch);
    if (m_batcher && batch != nullptr) {
        m_batcher->setUpBatchLayout(*batch);
    }
}

void IVideoDriver::draw(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                        u32 argument)
{
    // An empty draw leaves before the profile scope opens and is not counted.
    if (primitives.IndexCount == 0) {
        return;
    }
    const debugger::SDrawInfo drawInfo = {streams.get(), &primitives};
    debugger::CScopedProfileEvent scope(debugger::EPS_DRAW, drawInfo);
    if (getOption(EDO_DYNAMIC_BATCHING) && m_batcher && isBatchableDraw(m_drawMaterial.get(), m_drawTechnique)) {
        drawBatched(streams, primitives, argument);
        return;
    }
    m_stateFlags &= ~EDSF_MATERIAL_SET;
    drawImpl(streams, primitives, argument);
}

bool IVideoDriver::drawBatched(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                               u32 argument)
{
    scene::CBatchMeshBuffer* batch = getDynamicBatch(m_currentBatch);
    // EndVertex is exclusive: 10 to 14 is 4 vertices. An inverted range gives 0 instead of
    // wrapping round.
    const u32 vertices =
        primitives.EndVertex > primitives.FirstVertex ? primitives.EndVertex - primitives.FirstVertex : 0;
    const u32 primitiveCount = video::getPrimitiveCount(primitives.PrimitiveType, primitives.IndexCount);
    const u32 triangles = batchTriangles(primitives.PrimitiveType, primitiveCount);
    // A pass that lays nothing out has no batch vertices to count.
    const bool fits = batch != nullptr && streams && m_batcher && batch->VertexStride != 0 &&
                      batch->getVertexCapacity() / batch->VertexStride >= vertices &&
                      batch->getIndexCapacity() / batch->getIndexSize() >= 3 * triangles &&
                      vertices <= BATCH_MAX_VERTICES && primitives.PrimitiveType > EPT_LINES &&
                      (primitives.IndexType == EIT_16BIT || !primitives.Buffer) && keepsClientCopy(*streams);
    if (fits) {
        const u32 usedVertices = batch->VertexBytesUsed / batch->VertexStride;
        // The test above asked whether an empty buffer could hold the draw; this one asks about
        // the space left. With 16-bit indices, 65530 vertices used and 6 more make 65536, over the
        // limit of 65535, so the batch is drawn first.
        const bool room =
            (batch->getVertexCapacity() - batch->VertexBytesUsed) / batch->VertexStride >= vertices &&
            (batch->getIndexCapacity() - batch->IndexBytesUsed) / batch->getIndexSize() >= 3 * triangles &&
            usedVertices + vertices <= (batch->getIndexSize() == 2 ? 65535u : 0xFFFFFFFFu);
        if (!room) {
            drawPendingBatch();
            // drawPendingBatch has moved on to the next buffer, so the old pointer must not be
            // filled any further, and the new buffer may need laying out.
            batch = getDynamicBatch(m_currentBatch);
            beginBatchIfLayoutChanged();
        }
        SBatchSource source;
        source.streams = streams.get();
        mapStreamsOfAttributes(streams.get(), source.streamOfAttribute);
        source.firstVertex = primitives.FirstVertex;
        source.endVertex = primitives.EndVertex;
        source.material = m_batchMaterialInstance.get();
        source.technique = m_batchTechnique;
        source.indexStream = &primitives;
        source.firstPrimitive = 0;
        source.endPrimitive = primitiveCount;
        SBatchTarget target;
        target.streams = batch->getVertexStreams();
        mapStreamsOfAttributes(target.streams, target.streamOfAttribute);
        target.attributeMask = 0xFFFFFFFFu;
        // Appends behind what is used, counted in vertices and triangles: 96 bytes of 16-bit
        // indices are 48 indices, so the next triangle is number 16.
        target.firstVertex = batch->VertexBytesUsed / batch->VertexStride;
        target.indexBuffer = batch->getIndexBuffer();
        target.indexType = batch->getIndexStream().IndexType;
        target.firstTriangle = batch->IndexBytesUsed / batch->getIndexSize() / 3;
        const u32 endVertex = target.firstVertex + vertices;
        const u32 endTriangle = target.firstTriangle + triangles;
        // The world matrix goes in with each item because the batch as a whole is drawn with
        // identity. On false the used sizes stay as they were, and the draw goes out on its own
        // below.
        if (m_batcher->batchItem(source, target, m_transforms[ETS_WORLD])) {
            const u32 stride = batch->VertexStride;
            batch->VertexBytesUsed = std::max(batch->VertexBytesUsed, endVertex * stride);
            batch->IndexBytesUsed = std::max(batch->IndexBytesUsed, endTriangle * 3 * batch->getIndexSize());
            if (CVertexStreams* batchStreams = batch->getVertexStreams()) {
                batchStreams->setVertexCount(batch->VertexBytesUsed / stride);
            }
            m_isBatching = true;
            return true;
        }
    }
    // Drawing the pending batch first keeps the order of the draws. With the option on, this draw
    // overtakes the batch, and the batch material is bound again afterwards.
    if (!getOption(EDO_BATCH_AROUND_UNBATCHED)) {
        drawPendingBatch();
        beginBatchIfLayoutChanged();
    }
    setMaterialInternal(m_batchMaterialInstance, m_batchTechnique, m_currentAttributeMap);
    drawImpl(streams, primitives, argument);
    if (getOption(EDO_BATCH_AROUND_UNBATCHED)) {
        setMaterialInternal(m_batchMaterial, 0, m_currentAttributeMap);
    }
    return true;
}

bool IVideoDriver::drawPendingBatch()
{
    scene::CBatchMeshBuffer* batch = getDynamicBatch(m_currentBatch);
    if (batch == nullptr) {
        return false;
    }
    batch->resetPending();
    m_isBatching = false;
    // A stride of 0 means no layout; it counts as no vertices and avoids the division.
    const u32 vertices = batch->VertexStride != 0 ? batch->VertexBytesUsed / batch->VertexStride : 0;
    const u32 indices = batch->IndexBytesUsed / batch->getIndexSize();
    if (vertices == 0 || indices == 0) {
        return false;
    }
    {
        // The tools see the batch's one draw under a scope of its own.
        const debugger::CScopedProfileEvent scope("[Tessel] drawPendingBatch");
        SIndexStream& primitives = batch->getIndexStream();
        primitives.Offset = 0;
        primitives.FirstVertex = 0;
        primitives.EndVertex = vertices;
        primitives.IndexCount = indices;
        const core::matrix4 world = m_transforms[ETS_WORLD];
        // Items received their world matrices when they were batched, so applying one here would
        // transform them twice. The old matrix and attribute map return after the draw.
        setTransform(ETS_WORLD, core::matrix4());
        const boost::intrusive_ptr<CMaterialVertexAttributeMap> savedMap = m_currentAttributeMap;
        setDrawAttributeMap(m_batcher ? m_batcher->getBatchAttributeMap(nullptr) : nullptr);
        const boost::intrusive_ptr<CVertexStreams> streams = batch->getVertexStreams();
        drawImpl(streams, primitives, 0);
        setDrawAttributeMap(savedMap);
        setTransform(ETS_WORLD, world);
    }
    // The layout stays: the next batch of the same pass is laid out alike.
    batch->resetUsage();
    // Steps round the ring: with 3 buffers, 2 is followed by 0. If the next one is laid out
    // differently, the flag makes beginBatchIfLayoutChanged prepare it before it is filled.
    m_currentBatch = (m_currentBatch + 1) % static_cast<u32>(m_batches.size());
    if (!sameLayout(*getDynamicBatch(m_currentBatch), *batch)) {
        m_stateFlags |= EDSF_BATCH_LAYOUT_CHANGED;
    }
    return true;
}

bool IVideoDriver::drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                            u32 /*argument*/)
{
    // Returns false, with nothing counted, when no material, technique or streams are set.
    if (!m_currentMaterial || m_currentTechnique == 255 || !streams) {
        return false;
    }
    countDraw(primitives, false);
    return true;
}

void IVideoDriver::countDraw(const SIndexStream& primitives, bool twoD)
{
    const CMaterialRenderer* renderer = m_currentMaterial ? m_currentMaterial->getMaterialRenderer() : nullptr;
    // Blending in pass 0 decides for the whole technique; without a material the draw counts as
    // solid.
    const bool transparent = renderer != nullptr && renderer->getRenderState(m_currentTechnique, 0).getBlendEnable();
    if (twoD) {
        addFrameCount(transparent ? EFC_DRAW_CALLS_2D_TRANSPARENT : EFC_DRAW_CALLS_2D_SOLID, 1);
    } else {
        addFrameCount(transparent ? EFC_DRAW_CALLS_3D_TRANSPARENT : EFC_DRAW_CALLS_3D_SOLID, 1);
    }
    addFrameCount(EFC_PRIMITIVES, video::getPrimitiveCount(primitives.PrimitiveType, primitives.IndexCount));
    // Counted in addition to the draw call above, not instead of it.
    if (m_countingParticleDraws) {
        addFrameCount(EFC_PARTICLE_DRAW_CALLS, 1);
    }
}

}  // namespace tessel::video
