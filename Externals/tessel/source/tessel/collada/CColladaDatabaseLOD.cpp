// Level-of-detail mesh instances of a scene: the LOD mesh node with its
// selector and the meshes of each level.
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaLODSceneNode.h"
#include "tessel/collada/ILODSelector.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/IMesh.h"

namespace tessel::collada {

namespace {

// The instance: UID at 0, LOD data at 8, levels {count, array of counted
// instance-entry arrays} at 12, layer at 20, visible flag at 24.
constexpr u32 kLODMeshInstanceSize = 28;
constexpr u32 kLODMeshLevels = 12;
constexpr u32 kLODMeshLayer = 20;
constexpr u32 kLODMeshVisible = 24;
// A level entry has the same shape as the field at 12, a count followed by a reference to
// elements, so the loop below can pass the entry itself to getArrayElement to reach its meshes.
constexpr u32 kLODLevelEntrySize = 8;

}  // namespace

boost::intrusive_ptr<scene::ISceneNode> CColladaDatabase::constructLODMeshInstance(video::IVideoDriver* driver,
                                                                                   const u8* data, const u8* node,
                                                                                   CRootSceneNode* root) const
{
    // This one test covers each fixed-offset read from the record below, the last being the
    // visible flag at 24 to 28.
    if (!contains(data, kLODMeshInstanceSize)) {
        return nullptr;
    }
    const char* id = getString(data);
    const boost::intrusive_ptr<ILODSelector> selector = m_Factory->createLODSelector(*this, data);
    if (!selector) {
        os::Printer::logf(ELL_ERROR, "database %s: LOD mesh %s has no level selector", getFileName(),
                          id != nullptr ? id : "");
        return nullptr;
    }
    const u32 mask = m_Factory->getInstanceBinding(*this, node, data, true).mask;
    boost::intrusive_ptr<CColladaLODSceneNode> result(new CColladaLODSceneNode(selector.get()));
    result->setUID(id);
    const u32 levelCount = core::loadBytes<u32>(data + kLODMeshLevels);
    // Mask 5 (binary 101) builds levels 0 and 2 and skips 1. The mask has no bit for level 32 and
    // above, and shifting a u32 that far is undefined, so those levels are built whatever the mask
    // says.
    for (u32 level = 0; level < levelCount; ++level) {
        const u8* entry = getArrayElement(data + kLODMeshLevels, kLODLevelEntrySize, level);
        if (entry == nullptr) {
            os::Printer::logf(ELL_ERROR, "database %s: level %u of LOD mesh %s lies outside the file", getFileName(),
                              level, id != nullptr ? id : "");
            // Levels added before the bad entry are kept, and the node is still returned with its
            // layer and visibility set.
            break;
        }
        if (level < 32 && ((mask >> level) & 1u) == 0) {
            continue;
        }
        const u32 meshCount = core::loadBytes<u32>(entry);
        for (u32 m = 0; m < meshCount; ++m) {
            const u8* meshEntry = getArrayElement(entry, res::layout::InstanceEntrySize, m);
            if (meshEntry == nullptr) {
                os::Printer::logf(ELL_ERROR, "database %s: mesh %u of level %u of LOD mesh %s lies outside the file",
                                  getFileName(), m, level, id != nullptr ? id : "");
                break;
            }
            const auto type = core::loadBytes<s32>(meshEntry);
            const u8* meshData = getSelfRelative(meshEntry + 4, 28);
            boost::intrusive_ptr<scene::IMesh> mesh;
            // Type 3 is plain geometry and type 2 a controller, the same numbers constructInstance
            // uses. Another type, or a record that does not fit, leaves the mesh null and is
            // passed over without a message.
            if (meshData != nullptr && type == 3) {
                mesh = constructGeometry(driver, meshData, root);
            } else if (meshData != nullptr && type == 2) {
                mesh = constructControllerInstance(driver, meshData, root);
            }
            if (mesh) {
                // The mesh goes in under the level's index in the file, not its rank among the
                // selected levels: with mask 5 the second level built is still number 2.
                result->addMesh(level, mesh.get());
            }
        }
    }
    result->setRenderingLayer(core::loadBytes<s32>(data + kLODMeshLayer));
    result->setVisible(core::loadBytes<u32>(data + kLODMeshVisible) != 0);
    return result;
}

}  // namespace tessel::collada
