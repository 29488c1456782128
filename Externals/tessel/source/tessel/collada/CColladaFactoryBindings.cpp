// The Collada factory's meshes, the vertex-attribute maps of their material
// bindings, shared controller data, light nodes and scene roots.
#include <vector>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaLightSceneNode.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CControllerData.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexAttributeMap.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/SpinLock.h"

namespace tessel::collada {

namespace {

// Constant-initialised: it exists before any engine thread.
zkf::SpinLock VertexAttributeMapLock;

// Material binding records: the input block of each driver family.
constexpr u32 BindingInputsFixed = 28;
// All four offsets count from the start of the binding record and are non-zero, which lets
// inputBlockField use 0 to mean that there is no block. Each leads to a u32 technique count
// followed by the reference to the technique entries.
constexpr u32 BindingInputsProgrammable = 36;
constexpr u32 BindingInputsFamily60 = 20;
constexpr u32 BindingInputsFamily100 = 44;
// Technique entries {name, pass count, passes}; pass descriptions {unused,
// pair count, pairs}; pairs {attribute index, vertex attribute}.
constexpr u32 BindingTechniqueSize = 12;
constexpr u32 BindingPassSize = 12;
// Technique entries and pass descriptions both start with one 4-byte field, so the same offset
// reaches the counted array in either.
constexpr u32 BindingCountedField = 4;
constexpr u32 BindingPairSize = 2;

// Shared controller records: the data block at 8 {kind, count, arrays};
// the arrays record holds the two arrays' self-relative offsets at 4 and 12.
constexpr u32 ControllerData = 8;
constexpr u32 ControllerDataSize = 12;
constexpr u32 ControllerDataCount = 4;
constexpr u32 ControllerDataArrays = 8;
// Sixteen bytes reach just past the second array's offset, which takes bytes 12 to 15.
constexpr u32 ControllerArraysSize = 16;
constexpr u32 ControllerFirstArray = 4;
constexpr u32 ControllerSecondArray = 12;

// The record field of the input block for the renderer's driver family, or
// 0 when the record has none for it.
u32 inputBlockField(const video::CMaterialRenderer& renderer)
{
    // A renderer without a driver gets type 0, which matches no mask below and so ends in the "no
    // block" result.
    const video::IVideoDriver* driver = renderer.getVideoDriver();
    const u32 type = driver != nullptr ? driver->getDriverType() : 0;
    // The masks are tested from the low bits up and the first match wins. Type 0x10, for example,
    // misses 0x07, matches 0x18 and yields offset 36; type 0x20 goes one test further and yields
    // 20.
    if ((type & 0x07) != 0) {
        return BindingInputsFixed;
    }
    if ((type & 0x18) != 0) {
        return BindingInputsProgrammable;
    }
    if ((type & 0x60) != 0) {
        return BindingInputsFamily60;
    }
    if ((type & 0x100) != 0) {
        return BindingInputsFamily100;
    }
    return 0;
}

// The pairs of one pass description whose attribute index fits the map;
// the others are reported and left out.
std::vector<u8> passPairs(const CColladaDatabase& db, const u8* pass)
{
    // Flat list of two bytes per pair, so the number of pairs is half its size. Three pairs in the
    // file of which one has an index out of range leave four bytes, that is two pairs.
    std::vector<u8> pairs;
    const u32 count = core::loadBytes<u32>(pass + BindingCountedField);
    for (u32 i = 0; i < count; ++i) {
        // The count is read from the file, so each element is resolved through the database. The
        // first one it refuses ends the loop, and the pairs gathered so far are still used.
        const u8* pair = db.getArrayElement(pass + BindingCountedField, BindingPairSize, i);
        if (pair == nullptr) {
            break;
        }
        if (pair[0] >= video::EVA_COUNT) {
            os::Printer::logf(ELL_WARNING, "database %s: vertex attribute index %u out of range, ignored",
                              db.getFileName(), static_cast<unsigned>(pair[0]));
            continue;
        }
        pairs.push_back(pair[0]);
        pairs.push_back(pair[1]);
    }
    return pairs;
}

}  // namespace

// Builds the map from a material's techniques and passes to vertex attributes, and keeps the first
// one made for a binding record in the resource file. Techniques are matched by name against the
// material's renderer; passes the record does not describe are filled in at the end. Returns null
// without a file, binding, material, renderer or input block for the driver.
boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CColladaFactory::createVertexAttributeMap(
    const CColladaDatabase& db, const u8* binding, scene::IMesh* mesh, video::CMaterial* material, u32 bufferIndex,
    bool rebuild)
{
    // Held until return, because a new map is stored in the file before its passes are filled.
    // Without the lock a second caller could pick up the half-built map.
    zkf::SpinLock::ScopedLock lock(VertexAttributeMapLock);
    CColladaResFile* file = db.getResFile().get();
    if (file == nullptr || binding == nullptr || material == nullptr) {
        return nullptr;
    }
    // The key is the record's offset alone; mesh, buffer index and material take no part in it. A
    // caller whose vertex streams differ gets the first map unless it asks for a rebuild.
    const u32 offset = db.getOffset(binding);
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> cached = file->getBindingMap(offset);
    if (cached && !rebuild) {
        return cached;
    }
    video::CMaterialRenderer* renderer = material->getMaterialRenderer();
    // Zero also covers a missing renderer, so the early return below is what makes the later uses
    // of the renderer valid.
    const u32 inputs = renderer != nullptr ? inputBlockField(*renderer) : 0;
    if (inputs == 0) {
        return nullptr;
    }
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> result =
        video::CMaterialVertexAttributeMap::allocate(renderer);
    if (!result) {
        return nullptr;
    }
    // A rebuild leaves a map that is already cached in place and hands the new one to its caller
    // only.
    if (!cached) {
        file->setBindingMap(offset, result);
    }
    // The mesh is optional. Without one, or with an index past its last buffer, the maps are built
    // with null streams.
    const scene::CMeshBuffer* buffer =
        mesh != nullptr && bufferIndex < mesh->getMeshBufferCount() ? mesh->getMeshBuffer(bufferIndex) : nullptr;
    const video::CVertexStreams* streams = buffer != nullptr ? buffer->getVertexStreams() : nullptr;
    const u32 techniques = core::loadBytes<u32>(binding + inputs);
    for (u32 t = 0; t < techniques; ++t) {
        const u8* entry = db.getArrayElement(binding + inputs, BindingTechniqueSize, t);
        if (entry == nullptr) {
            break;
        }
        const char* name = db.getString(entry);
        const u8 technique =
            name != nullptr ? renderer->getTechniqueID(name) : video::CMaterialRenderer::INVALID_TECHNIQUE;
        // A technique the renderer does not know is skipped, not treated as an error, so one
        // record can list more techniques than this renderer has.
        if (technique == video::CMaterialRenderer::INVALID_TECHNIQUE) {
            continue;
        }
        const u32 passes = core::loadBytes<u32>(entry + BindingCountedField);
        // Pass numbers are stored as u8. Without the limit of 256, pass 256 would wrap to 0 and
        // replace the first pass's map.
        for (u32 p = 0; p < passes && p < 256; ++p) {
            const u8* pass = db.getArrayElement(entry + BindingCountedField, BindingPassSize, p);
            if (pass == nullptr) {
                break;
            }
            const std::vector<u8> pairs = passPairs(db, pass);
            result->setPassMap(
                technique, static_cast<u8>(p),
                new video::CVertexAttributeMap(streams, static_cast<u32>(pairs.size() / 2), pairs.data(), false));
        }
    }
    // One empty map, made on first need, is shared by the passes that got none above, so callers
    // find a map for each pass of the renderer.
    boost::intrusive_ptr<video::CVertexAttributeMap> unlisted;
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t) {
        for (u8 p = 0; p < renderer->getPassCount(t); ++p) {
            if (result->getPassMap(t, p) == nullptr) {
                if (!unlisted) {
                    unlisted = new video::CVertexAttributeMap(streams, 0, nullptr, false);
                }
                result->setPassMap(t, p, unlisted);
            }
        }
    }
    return result;
}

// Sharing flag and buffer descriptors are asked of the database's factory, which need not be this
// object, and must be known before the mesh is constructed.
boost::intrusive_ptr<scene::IMesh> CColladaFactory::createMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                               const u8* geometry)
{
    CColladaFactory& factory = db.getFactory();
    const bool sharing = factory.getMeshSharingFlag(db, geometry);
    const SBufferDescriptor indexBuffer = factory.getIndexBufferDescriptor(db, geometry);
    const SBufferDescriptor vertexBuffer = factory.getVertexBufferDescriptor(db, geometry);
    boost::intrusive_ptr<CColladaMesh> mesh(
        new CColladaMesh(db, driver, geometry, vertexBuffer, indexBuffer, sharing, 0));
    // A malformed geometry block builds no mesh (the mesh reported why).
    return mesh->isValid() ? mesh : nullptr;
}

// Follows the record to its data block, then to the arrays record, then to the two arrays. Each
// step is resolved through the database with the size it needs, so a null at one step ends in a
// null result.
boost::intrusive_ptr<IReferenceCounted> CColladaFactory::createControllerData(const CColladaDatabase& db,
                                                                              const u8* controller,
                                                                              CRootSceneNode* /*root*/)
{
    const u8* data =
        controller != nullptr ? db.getSelfRelative(controller + ControllerData, ControllerDataSize) : nullptr;
    if (data == nullptr) {
        return nullptr;
    }
    const s32 kind = core::loadBytes<s32>(data);
    const u32 count = core::loadBytes<u32>(data + ControllerDataCount);
    if (kind != 0 && kind != 1) {
        return nullptr;
    }
    const u8* arrays = db.getSelfRelative(data + ControllerDataArrays, ControllerArraysSize);
    // The largest accepted count, 0x3FFFFFFF, gives 0xFFFFFFFC bytes; one more would wrap to 0 in
    // 32 bits. A count of zero also gives 0 bytes, and both cases end in the error below.
    const u32 bytes = count <= 0x3FFFFFFF ? count * 4 : 0;
    const u8* first =
        arrays != nullptr && bytes != 0 ? db.getSelfRelative(arrays + ControllerFirstArray, bytes) : nullptr;
    const u8* second =
        arrays != nullptr && bytes != 0 ? db.getSelfRelative(arrays + ControllerSecondArray, bytes) : nullptr;
    if (first == nullptr || second == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: controller %s: data outside the file", db.getFileName(),
                          db.getString(controller + 4) != nullptr ? db.getString(controller + 4) : "");
        return nullptr;
    }
    // The last argument is the last valid index, not the count: 5 entries pass 4. It can't be
    // negative, as a count of zero has been refused. The pointers lead into the database's own
    // bytes, not into copies.
    return new CControllerData(kind, reinterpret_cast<const f32*>(first), reinterpret_cast<const f32*>(second),
                               static_cast<s32>(count) - 1);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createLightSceneNode(const CColladaDatabase& db,
                                                                              const u8* light)
{
    return light != nullptr ? new CColladaLightSceneNode(db, light) : nullptr;
}

boost::intrusive_ptr<CRootSceneNode> CColladaFactory::createRootSceneNode(const CColladaDatabase& db)
{
    return new CRootSceneNode(db);
}

}  // namespace tessel::collada
