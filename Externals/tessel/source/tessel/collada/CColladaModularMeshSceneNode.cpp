/*
 * Adds segments with interchangeable variants to the skinned mesh node. The node can be queued as
 * one whole entry, which render expands into draws of all its buffers. Override buffers for each
 * segment's variant materials are created ahead of use and handed to the segmented mesh, which is
 * then refreshed. The variant shown per segment is saved and restored as an attribute named by the
 * segment's key, so a saved choice doesn't depend on segment order.
 */
#include "tessel/collada/CColladaModularMeshSceneNode.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessel/collada/CSegmentedMesh.h"
#include "tessel/io/IAttributes.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::collada {

namespace {

// The attribute of segment `segment`: its key as text.
std::string segmentAttributeName(const CSegmentedMesh& mesh, s32 segment)
{
    // Saving and loading both build the name here, so they must keep agreeing on it.
    return std::to_string(mesh.getSegmentKey(segment));
}

}  // namespace

// Null when the node holds no mesh or one of another kind; callers have to check.
CSegmentedMesh* CColladaModularMeshSceneNode::getSegmentedMesh() const
{
    return dynamic_cast<CSegmentedMesh*>(getMesh().get());
}

bool CColladaModularMeshSceneNode::registerWholeNode(u32 context)
{
    scene::CSceneManager* manager = getSceneManager();
    if (manager == nullptr) {
        return false;
    }
    // No material is given, because the single entry covers buffers with different ones. WholeNode
    // tells render to draw them all.
    manager->registerNodeForRendering(this, context, nullptr, WholeNode, scene::ESNRP_AUTOMATIC);
    return true;
}

void CColladaModularMeshSceneNode::render(u32 part)
{
    if (part != WholeNode) {
        CColladaSkinnedMeshSceneNode::render(part);
        return;
    }
    // Holding a reference keeps the mesh alive until the last buffer is drawn.
    const boost::intrusive_ptr<scene::IMesh> mesh = getMesh();
    if (!mesh) {
        return;
    }
    if (auto* colladaMesh = dynamic_cast<IColladaMesh*>(mesh.get())) {
        // Whole-node registration doesn't prepare the mesh, so it happens here, before
        // renderBuffer asks for buffer states.
        colladaMesh->onPrepareRegister();
    }
    for (u32 i = 0; i < mesh->getMeshBufferCount(); ++i) {
        renderBuffer(i);
    }
}

// Creates one vertex and index buffer pair per segment and variant material group, sized by the
// group's counts. A group whose streams or buffers can't be created is skipped and the others go
// on. Needs a segmented mesh and a driver.
void CColladaModularMeshSceneNode::prepareSegmentOverrides()
{
    CSegmentedMesh* mesh = getSegmentedMesh();
    scene::CSceneManager* manager = getSceneManager();
    video::IVideoDriver* driver = manager != nullptr ? manager->getVideoDriver() : nullptr;
    if (mesh == nullptr || driver == nullptr) {
        return;
    }
    for (s32 s = 0; s < mesh->getSegmentCount(); ++s) {
        std::vector<SVariantMaterialGroup> groups;
        mesh->collectVariantMaterialGroups(s, groups);
        for (const SVariantMaterialGroup& group : groups) {
            u32 mask = getTechniqueAttributes(group.material.get());
            // A material that names no attributes still gets positions, so the vertex layout is
            // never empty.
            if (mask == 0) {
                mask = 1u << video::EVA_POSITION;
            }
            boost::intrusive_ptr<video::CVertexStreams> streams;
            if (!video::createVertexStreams(streams, mask)) {
                continue;
            }
            // Created with size 0 because the stride is known only after the streams have been
            // laid out over this buffer; reset then gives it its real size.
            boost::intrusive_ptr<video::IBuffer> vertices =
                driver->createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
            if (!vertices) {
                continue;
            }
            const u32 stride = streams->setInterleavedStreams(vertices, mask, false, false);
            // A stride of 32 and 100 vertices give 3200 bytes. An empty group still gets 1 byte,
            // so the size is never zero.
            const u32 vertexBytes = std::max<u32>(stride * group.vertexCount, 1);
            vertices->reset(vertexBytes, new u8[vertexBytes](), true);
            // Indices take 2 bytes each, so 300 of them need 600 bytes; the minimum is one index.
            const u32 indexBytes = std::max<u32>(2 * group.indexCount, 2);
            boost::intrusive_ptr<video::IBuffer> indices = driver->createBuffer(
                video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, indexBytes, new u8[indexBytes](), true));
            if (!indices) {
                continue;
            }
            // The full count is needed for the draw below and goes back to 0 afterwards, so the
            // override starts out with no vertices.
            streams->setVertexCount(group.vertexCount);
            boost::intrusive_ptr<scene::CMeshBuffer> buffer(
                new scene::CMeshBuffer(streams,
                                       video::SIndexStream(indices, 0, group.indexCount, 0, group.vertexCount,
                                                           video::EIT_16BIT, video::EPT_TRIANGLES),
                                       0));
            // One draw has the driver set up what it keeps for the buffer.
            driver->setMaterial(group.material);
            // All indices are still zero, so each triangle collapses to a single point and nothing
            // shows.
            driver->drawMeshBuffer(buffer);
            streams->setVertexCount(0);
            mesh->setSegmentOverride(s, group.material, buffer);
        }
    }
    // Runs once, after all overrides have been handed over.
    mesh->refreshSegmentOverrides();
}

void CColladaModularMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                       io::SAttributeReadWriteOptions* options) const
{
    CColladaSkinnedMeshSceneNode::serializeAttributes(out, options);
    const CSegmentedMesh* mesh = getSegmentedMesh();
    if (mesh == nullptr || out == nullptr) {
        return;
    }
    for (s32 s = 0; s < mesh->getSegmentCount(); ++s) {
        std::vector<const char*> literals;
        for (s32 v = 0; v < mesh->getVariantCount(s); ++v) {
            const char* name = mesh->getVariantName(s, v);
            // A null pointer ends the literal list, so a missing name becomes an empty string
            // instead of cutting the list short.
            literals.push_back(name != nullptr ? name : "");
        }
        // Variants come first, so a variant's number is also its place in the list. Two variants
        // give four entries: both names, NotUsed and the terminating null.
        literals.push_back(NotUsed);
        literals.push_back(nullptr);
        const s32 shown = mesh->getSegmentVariant(s);
        // A segment showing no variant, or a number out of range, is saved as NotUsed.
        const char* value = shown >= 0 && shown < mesh->getVariantCount(s) ? literals[shown] : NotUsed;
        out->addEnum(segmentAttributeName(*mesh, s).c_str(), value, literals.data());
    }
}

void CColladaModularMeshSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    CColladaSkinnedMeshSceneNode::deserializeAttributes(in, options);
    CSegmentedMesh* mesh = getSegmentedMesh();
    if (mesh == nullptr || in == nullptr) {
        return;
    }
    for (s32 s = 0; s < mesh->getSegmentCount(); ++s) {
        const std::string name = segmentAttributeName(*mesh, s);
        // A segment without a saved attribute keeps the variant it has.
        if (!in->existsAttribute(name.c_str())) {
            continue;
        }
        const std::string text = in->getString(name.c_str());
        // The variant is looked up by name, so a choice survives reordering of the variants.
        mesh->setSegmentVariant(s, mesh->findVariant(s, text.c_str()), true);
    }
}

}  // namespace tessel::collada
