// The preload of a freshly read resource file: references between records
// resolved, and the on-demand blocks the load asked for read and published.
#include <cstring>
#include <string>

#include "ResourcePaths.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

// Stores the low byte first whatever the host's order, and needs no alignment: 0x01020304 becomes
// 04 03 02 01. An offset that at() refuses is passed over silently.
void writeU32(const SResFileImage& image, u32 offset, u32 value)
{
    if (u8* bytes = image.at(offset, 4)) {
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<u8>(value >> (8 * i));
        }
    }
}

// The target of the self-relative offset at `field`, or 0 for none or one
// that leaves the image.
u32 selfRelative(const SResFileImage& image, u32 field)
{
    // Distances may be negative: a field at 100 holding -20 points at 80. The sum is made in 64
    // bits, so it cannot wrap around to a plausible offset.
    const s32 distance = static_cast<s32>(image.readU32(field));
    const s64 target = static_cast<s64>(field) + distance;
    return distance == 0 || target < 0 || target >= image.LoadedSize ? 0 : static_cast<u32>(target);
}

// A counted array at `field`: its element count and the offset of element 0,
// or a count of 0 when the elements do not lie inside the image.
struct SArray {
    u32 count = 0;
    u32 first = 0;
};

// The count stands at field and the self-relative offset of the elements right after it. The
// product is taken in 64 bits: 0x40000000 elements of 4 bytes make 2^32, which 32 bits would turn
// into 0 and let through. first is below LoadedSize, so the subtraction cannot go under 0.
SArray countedArray(const SResFileImage& image, u32 field, u32 elementSize)
{
    const u32 count = image.readU32(field);
    if (count == 0) {
        return {};
    }
    const u32 first = selfRelative(image, field + 4);
    if (first == 0 || static_cast<u64>(count) * elementSize > image.LoadedSize - first) {
        return {};
    }
    return {count, first};
}

const char* idAt(const SResFileImage& image, u32 field)
{
    const u32 stored = image.readU32(field);
    return stored != 0 ? image.resolveString(stored) : nullptr;
}

// A counted array inside a block's data: element offsets in the data.
SArray dataArray(const u32* data, u32 size, u32 field, u32 elementSize)
{
    if (field % 4 != 0 || field + 8 > size) {
        return {};
    }
    const u32 count = data[field / 4];
    // The distance counts from its own word, 4 bytes after the count: with field 16 and a stored
    // 12, the elements start at 16 + 4 + 12 = 32.
    const s64 first = static_cast<s64>(field) + 4 + static_cast<s32>(data[field / 4 + 1]);
    if (count == 0 || first < 0 || first % 4 != 0 ||
        static_cast<u64>(first) + static_cast<u64>(count) * elementSize > size) {
        return {};
    }
    return {count, static_cast<u32>(first)};
}

constexpr u32 SkinBlocks[] = {lay::SkinFirstBlock, lay::SkinSecondBlock};
// Node trees are walked with a bound on depth and on the records visited, so
// that offsets forming a loop end the walk instead of the process.
constexpr u32 MaxNodeDepth = 256;

// Depth-first search of a node tree for the node with id `id`: the image
// offset of its record, or 0.
u32 findNode(const SResFileImage& image, u32 field, const char* id, u32 depth, u32& budget)
{
    // A node is compared before its children, so the first match in depth-first order wins. depth
    // belongs to one branch, while budget is shared by reference across the whole search; when it
    // reaches 0, the levels above stop too and the result is 0, as for an unknown id. No real node
    // has offset 0, since countedArray rejects that start.
    const SArray nodes = countedArray(image, field, lay::NodeSize);
    for (u32 n = 0; n < nodes.count && depth < MaxNodeDepth && budget > 0; ++n, --budget) {
        const u32 node = nodes.first + n * lay::NodeSize;
        const char* nodeId = idAt(image, node);
        if (nodeId != nullptr && std::strcmp(nodeId, id) == 0) {
            return node;
        }
        if (const u32 found = findNode(image, node + lay::NodeChildren, id, depth + 1, budget)) {
            return found;
        }
    }
    return 0;
}

}  // namespace

// The callers check fileId for null beforehand. A name is first tried as it stands and then in the
// folder of the referring file. The flags passed on are 0, so no block loading is requested for a
// referenced file. This load is nested in the one that runs the preload; null is returned after an
// error has been logged.
boost::intrusive_ptr<CColladaResFile> CColladaResFileManager::openReferencedFile(const CColladaResFile& file,
                                                                                 const char* fileId, const char* what)
{
    if (!staysInFolder(fileId)) {
        os::Printer::logf(ELL_ERROR, "database %s: %s names a file outside its folder: %s", file.getName().c_str(),
                          what, fileId);
        return nullptr;
    }
    boost::intrusive_ptr<CColladaResFile> other = get(fileId, 0);
    if (!other && getFileSystem() != nullptr) {
        const std::string nearby = getFileSystem()->getFileDir(file.getName().c_str()) + "/" + fileId;
        other = get(nearby.c_str(), 0);
    }
    if (!other) {
        os::Printer::logf(ELL_ERROR, "File : [%s] not found", fileId);
    }
    return other;
}

// Hands the instances of each node to linkInstanceControllers, which calls back here for the nodes
// inside a level-of-detail instance. depth and budget pass through both, so a loop that crosses
// from one to the other also ends.
void CColladaResFileManager::linkControllers(CColladaResFile& file, u32 field, u32 depth, u32& budget)
{
    const SResFileImage& image = file.getImage();
    const SArray nodes = countedArray(image, field, lay::NodeSize);
    for (u32 n = 0; n < nodes.count && depth < MaxNodeDepth && budget > 0; ++n, --budget) {
        const u32 node = nodes.first + n * lay::NodeSize;
        linkInstanceControllers(file, node + lay::NodeInstances, depth + 1, budget);
        linkControllers(file, node + lay::NodeChildren, depth + 1, budget);
    }
}

void CColladaResFileManager::linkInstanceControllers(CColladaResFile& file, u32 field, u32 depth, u32& budget)
{
    const SResFileImage& image = file.getImage();
    const SArray instances = countedArray(image, field, lay::InstanceEntrySize);
    for (u32 i = 0; i < instances.count && depth < MaxNodeDepth && budget > 0; ++i, --budget) {
        const u32 entry = instances.first + i * lay::InstanceEntrySize;
        const u32 data = selfRelative(image, entry + 4);
        if (image.readU32(entry) != lay::LevelOfDetailInstance || data == 0 ||
            image.at(data, lay::LevelOfDetailSize) == nullptr) {
            continue;
        }
        const char* fileId = idAt(image, data);
        if (fileId != nullptr && fileId[0] != 0) {
            // Cleared first, so that without a match the field says none rather than what the file
            // held. A match goes into the link table under this field's offset, where getLink
            // finds it.
            writeU32(image, data + lay::LevelOfDetailController, 0);
            if (boost::intrusive_ptr<CColladaResFile> other =
                    openReferencedFile(file, fileId, "level-of-detail instance")) {
                file.addDependency(other);
                const char* controllerId = idAt(image, data + 4);
                const SResFileImage& otherImage = other->getImage();
                const SArray controllers =
                    countedArray(otherImage, other->getRootOffset() + lay::RootControllers, lay::ControllerSize);
                // The test for a non-empty id also keeps controllerId + 1 within the string. The
                // first character of the reference is not compared: "#arm" finds the controller
                // "arm".
                for (u32 c = 0; controllerId != nullptr && controllerId[0] != 0 && c < controllers.count; ++c) {
                    const u32 controller = controllers.first + c * lay::ControllerSize;
                    const char* id = idAt(otherImage, controller + 4);
                    if (id != nullptr && std::strcmp(id, controllerId + 1) == 0) {
                        file.setLink(data + lay::LevelOfDetailController, other.get(), controller);
                        break;
                    }
                }
            }
        }
        // The embedded level node, then the further levels.
        linkInstanceControllers(file, data + lay::LevelOfDetailNode + lay::NodeInstances, depth + 1, budget);
        linkControllers(file, data + lay::LevelOfDetailNode + lay::NodeChildren, depth + 1, budget);
        linkControllers(file, data + lay::LevelOfDetailNodes, depth + 1, budget);
        linkInstanceControllers(file, data + lay::LevelOfDetailInstances, depth + 1, budget);
    }
}

// Called from load with the manager's write lock held and the file already cached. It rewrites
// fields of the image in place, going through channels, material effects, particle shapes and
// controller links, and then turns to the blocks, part of which depend on flags.
void CColladaResFileManager::preload(CColladaResFile& file, u32 flags, io::IReadFile* packageFile)
{
    const SResFileImage& image = file.getImage();
    const u32 root = file.getRootOffset();
    if (root == 0 || image.readU32(root + lay::RootPreloaded) != 0) {
        return;
    }
    const char* version = idAt(image, root + lay::RootVersion);
    if (version == nullptr || std::strcmp(version, lay::VersionText) != 0) {
        ZKF_ASSERT_MSG(
            false, "Error: Collada binary version check failed\nExpected version: 0,0,0,893\n\nFile: %s\nVersion: %s\n",
            file.getName().c_str(), version != nullptr ? version : "");
    }

    // Every channel gets the handle of its track handler, whatever the file
    // holds in that field; one that fits no handler keeps 0.
    const SArray channelRecords = countedArray(image, root + lay::RootChannels, lay::ChannelSize);
    for (u32 c = 0; c < channelRecords.count; ++c) {
        const u32 channel = channelRecords.first + c * lay::ChannelSize;
        const ETrackHandler kind =
            bindTrackHandler(image.at(channel, lay::ChannelSize), image.Image.get(), image.LoadedSize);
        writeU32(image, channel + 20, static_cast<u32>(kind));
    }

    const SArray effects = countedArray(image, root + lay::RootEffects, lay::EffectSize);
    const SArray materials = countedArray(image, root + lay::RootMaterials, lay::MaterialSize);
    for (u32 m = 0; m < materials.count; ++m) {
        const u32 material = materials.first + m * lay::MaterialSize;
        // Before the preload the field holds an effect index, afterwards a distance that
        // selfRelative can follow. With effects starting at 400, a record size of 16 and the field
        // at 124, index 2 becomes 400 + 32 - 124 = 308, and 124 + 308 leads to 432. Effects that
        // lie before the field give a negative distance through unsigned wrap-around.
        const u32 field = material + 24;
        const s32 index = static_cast<s32>(image.readU32(field));
        if (index >= 0 && static_cast<u32>(index) < effects.count) {
            writeU32(image, field, effects.first + static_cast<u32>(index) * lay::EffectSize - field);
            continue;
        }
        // Index -1 means the effect is named by file and id. Another index outside the table ends
        // with a field of 0 and no link, and so does a file or effect that cannot be found.
        writeU32(image, field, 0);
        const char* fileId = index == -1 ? idAt(image, material + 8) : nullptr;
        if (fileId == nullptr) {
            continue;
        }
        boost::intrusive_ptr<CColladaResFile> other = openReferencedFile(file, fileId, "material effect");
        if (!other) {
            continue;
        }
        // The link stores a plain pointer, so this dependency is what keeps the other file alive
        // for it.
        file.addDependency(other);
        const char* effectId = idAt(image, material + 12);
        const SResFileImage& otherImage = other->getImage();
        const u32 otherRoot = other->getRootOffset();
        const SArray otherEffects = countedArray(otherImage, otherRoot + lay::RootEffects, lay::EffectSize);
        for (u32 e = 0; effectId != nullptr && effectId[0] != 0 && e < otherEffects.count; ++e) {
            const u32 effect = otherEffects.first + e * lay::EffectSize;
            const char* id = idAt(otherImage, effect);
            if (id != nullptr && std::strcmp(id, effectId + 1) == 0) {
                file.setLink(field, other.get(), effect);
                break;
            }
        }
    }

    // Particle emitters shaped like a mesh node name the node; they get the
    // geometry of its first instance.
    const SArray libraries = countedArray(image, root + lay::RootNodeLibraries, lay::NodeLibrarySize);
    const SArray particles = countedArray(image, root + lay::RootParticleSystems, lay::ParticleSystemSize);
    for (u32 p = 0; p < particles.count && libraries.count > 0; ++p) {
        const u32 system = particles.first + p * lay::ParticleSystemSize;
        const u32 slot = selfRelative(image, system + lay::ParticleShape);
        const char* reference =
            image.at(system + lay::ParticleShapeKind, 1)[0] == 1 && slot != 0 ? idAt(image, slot) : nullptr;
        if (reference == nullptr || reference[0] == 0) {
            continue;
        }
        // A search may visit one node for every 8 bytes of image, so 8000 bytes allow 1000 visits.
        // Only the first library is searched; its node array stands 8 bytes into the record.
        u32 budget = image.LoadedSize / 8;
        const u32 node = findNode(image, libraries.first + 8, reference + 1, 0, budget);
        const SArray instances =
            node != 0 ? countedArray(image, node + lay::NodeInstances, lay::InstanceEntrySize) : SArray{};
        const u32 data = instances.count > 0 ? selfRelative(image, instances.first + 4) : 0;
        if (data != 0 && image.at(data + 4, 4) != nullptr) {
            // Overwrites the reference that was just followed, so the node's name can no longer be
            // read from the slot. If no node or instance is found, the slot keeps the reference.
            writeU32(image, slot, image.readU32(data + 4));
        }
    }

    // Level-of-detail instances naming a controller of another file.
    for (u32 l = 0; l < libraries.count; ++l) {
        // Each library starts with a full budget, so a looping tree in one does not use up the
        // visits of the next.
        u32 budget = image.LoadedSize / 8;
        linkControllers(file, libraries.first + l * lay::NodeLibrarySize + 8, 0, budget);
    }

    const u32 rootFlags = image.readU32(root + lay::RootFlags);
    const u32 channels = image.readU32(root + lay::RootChannels);
    const u32 blockTable = selfRelative(image, root + lay::RootBlockTable);
    const SArray blocks =
        blockTable != 0 ? SArray{image.readU32(blockTable), selfRelative(image, blockTable + 4)} : SArray{};
    // The block table does not come from countedArray, so its bounds are tested here, and both
    // loops over it below depend on the result.
    const bool blocksInside = blocks.first != 0 && static_cast<u64>(blocks.count) * lay::BlockTableEntrySize <=
                                                       image.LoadedSize - blocks.first;
    if ((flags & (LOAD_ANIMATION_BLOCKS | LOAD_MESH_BLOCKS | LOAD_SKIN_BLOCKS | LOAD_MORPH_BLOCKS)) != 0) {
        CColladaOnDemandReader reader(&file, packageFile);
        // With bit value 2 set in the root flags, these blocks are loaded only when asked for;
        // with it clear, the loop at the end publishes them whatever flags says. The block record
        // starts 8 bytes into its table entry.
        if ((flags & LOAD_ANIMATION_BLOCKS) != 0 && (rootFlags & 2) != 0 && channels > 0 && blocksInside) {
            for (u32 b = 0; b < blocks.count; ++b) {
                res::onDemandBlock::load(file, blocks.first + b * lay::BlockTableEntrySize + 8, reader, true);
            }
        }
        if ((flags & LOAD_MESH_BLOCKS) != 0) {
            const SArray geometries = countedArray(image, root + lay::RootGeometries, lay::GeometrySize);
            for (u32 g = 0; g < geometries.count; ++g) {
                const u32 geometry = geometries.first + g * lay::GeometrySize;
                if (image.readU32(geometry + 8) != 0) {
                    continue;
                }
                const u32 block = selfRelative(image, geometry + 12);
                const u32* mesh = block != 0 ? res::onDemandBlock::load(file, block, reader, false) : nullptr;
                if (mesh == nullptr) {
                    const char* id = idAt(image, geometry);
                    ZKF_ASSERT_MSG(false, "something is corrupt (be it code logic or data) when preloading mesh \"%s\"",
                                   id != nullptr ? id : "");
                    continue;
                }
                // Offsets inside a mesh count from the start of its unpacked data, not of the
                // image, so dataArray and loadNested are given this size. The outer block has to
                // be loaded before the nested ones, because their records lie in its data.
                const u32 size = res::onDemandBlock::unpackedSize(file.blockFields(block));
                res::onDemandBlock::loadNested(file, mesh, size, lay::MeshInnerBlock, reader, true);
                const SArray parts = dataArray(mesh, size, lay::MeshParts, lay::MeshPartSize);
                for (u32 part = 0; part < parts.count; ++part) {
                    res::onDemandBlock::loadNested(
                        file, mesh, size, parts.first + part * lay::MeshPartSize + lay::MeshPartBlock, reader, true);
                }
            }
        }
        const SArray controllers = countedArray(image, root + lay::RootControllers, lay::ControllerSize);
        for (u32 c = 0; c < controllers.count; ++c) {
            const u32 controller = controllers.first + c * lay::ControllerSize;
            const u32 type = image.readU32(controller);
            // Type 0 is loaded as a skin and type 1 as a morph. The loop runs for any block flag,
            // so a load that asked only for meshes skips every controller here.
            const bool wanted =
                (type == 0 && (flags & LOAD_SKIN_BLOCKS) != 0) || (type == 1 && (flags & LOAD_MORPH_BLOCKS) != 0);
            if (!wanted) {
                continue;
            }
            const u32 block = selfRelative(image, controller + 8);
            const u32* data = block != 0 ? res::onDemandBlock::load(file, block, reader, false) : nullptr;
            // No nested blocks are followed for a morph controller, so it ends here, and a morph
            // block that failed to load passes without the assertion a skin gets.
            if (type != 0) {
                continue;
            }
            if (data == nullptr) {
                const char* id = idAt(image, controller + 4);
                ZKF_ASSERT_MSG(false,
                               "something is corrupt (be it code logic or data) when preloading skin controller \"%s\"",
                               id != nullptr ? id : "");
                continue;
            }
            const u32 size = res::onDemandBlock::unpackedSize(file.blockFields(block));
            for (u32 offset : SkinBlocks) {
                res::onDemandBlock::loadNested(file, data, size, offset, reader, true);
            }
        }
    }
    // The inline case needs no reader and does not depend on flags. A block that already has data
    // is left alone.
    if ((rootFlags & 2) == 0 && channels > 0 && blocksInside) {
        for (u32 b = 0; b < blocks.count; ++b) {
            const u32 block = blocks.first + b * lay::BlockTableEntrySize + 8;
            if (res::onDemandBlock::get(file, block) == nullptr) {
                res::onDemandBlock::publishInline(file, block);
            }
        }
    }
    // Set last, and the test at the start relies on it: a second pass would take the distances now
    // in the material fields for effect indices, and the geometry words in the particle slots for
    // string references.
    writeU32(image, root + lay::RootPreloaded, 1);
}

}  // namespace tessel::collada
