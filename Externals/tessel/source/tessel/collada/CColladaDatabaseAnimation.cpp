// The Collada database's lookups for the animation binding: the channel
// animating a target, and the target's value in the file.
#include <cstring>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/animation/SAnimationTargetDescription.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

constexpr s32 RestMaterialParameterType = 114;
constexpr u32 RestChannelTargetField = 16;
// A target record holds the id at 0, the type at 4, and at 8 either a parameter name or a one-byte
// sub-index, depending on the type.
constexpr u32 RestTargetSize = 12;
// Records read for rest values.
constexpr u32 RestNodeTranslation = 12;
// The node's values follow one another: translation is three floats, so rotation starts at 12 + 12
// = 24; its four floats put scale at 40, and three more put visibility at 52.
constexpr u32 RestNodeRotation = 24;
constexpr u32 RestNodeScale = 40;
constexpr u32 RestNodeVisibility = 52;
constexpr u32 RestMaterialParameters = 16;
constexpr u32 RestMaterialParameterSize = 24;
// Holds a self-relative distance to the value, not the value itself.
constexpr u32 RestMaterialParameterValue = 20;
// Counted within the unpacked block, not the file's image: the weight count at 24, the distance to
// the weights at 28.
constexpr u32 RestMorphWeights = 24;
// Node trees are walked with bounds on depth and on the records visited, so
// that offsets forming a loop end the walk.
constexpr u32 MaxTargetNodeDepth = 256;

// Types in one group stand for the same value, whole or in part, so wanting 2 matches a channel of
// type 4. The types outside the groups give false here, even when equal; findAnimationChannel
// compares those itself.
bool sameTargetGroup(s32 wanted, s32 type)
{
    auto within = [](s32 t, s32 first, s32 last) { return t >= first && t <= last; };
    if (within(wanted, 1, 4)) {
        return within(type, 1, 4);
    }
    if (wanted == 5 || wanted == 9) {
        return type == 5 || type == 9;
    }
    if (within(wanted, 115, 119)) {
        return within(type, 115, 119);
    }
    return false;
}

// The rest value of the node the game's motion extraction adds when a file
// has none: no translation, no rotation, and a scale of 0 as the files of
// that node expect.
struct SMotionNodeRest {
    f32 Translation[3] = {0.0f, 0.0f, 0.0f};
    f32 Rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    f32 Scale[3] = {0.0f, 0.0f, 0.0f};
};

// Expects the types 1 to 13, split at 4 and 9 just as for real nodes in getTargetRestValue. The
// values are static because callers keep the address.
const void* motionNodeRest(s32 type)
{
    static const SMotionNodeRest rest;
    if (type <= 4) {
        return rest.Translation;
    }
    return type <= 9 ? static_cast<const void*>(rest.Rotation) : static_cast<const void*>(rest.Scale);
}

}  // namespace

// Returns the first channel, in file order, that matches the target's id and type. Channels whose
// target record or id cannot be read are skipped; the search ends when getArrayElement runs out of
// channels.
u8* CColladaDatabase::findAnimationChannel(const SAnimationTargetDescription* target) const
{
    if (target == nullptr || target->Id == nullptr || !m_File) {
        return nullptr;
    }
    u8* root = getRoot();
    if (root == nullptr) {
        return nullptr;
    }
    for (u32 c = 0;; ++c) {
        u8* channel = getArrayElement(root + lay::RootChannels, lay::ChannelSize, c);
        if (channel == nullptr) {
            return nullptr;
        }
        const u8* record = getSelfRelative(channel + RestChannelTargetField, RestTargetSize);
        const char* id = record != nullptr ? getString(record) : nullptr;
        if (id == nullptr || std::strcmp(id, target->Id) != 0) {
            continue;
        }
        const s32 type = animation::load<s32>(record + 4);
        if (target->Type == RestMaterialParameterType) {
            const char* name = getString(record + 8);
            if (type == RestMaterialParameterType && name != nullptr && target->ParameterName != nullptr &&
                std::strcmp(name, target->ParameterName) == 0) {
                return channel;
            }
            // Material parameters are told apart by name alone, so they must not fall through to
            // the comparison of types below.
            continue;
        }
        // A group match ignores the sub-index. Outside the groups both type and sub-index must
        // agree: type 7 with sub-index 1 does not match type 7 with sub-index 0.
        if (sameTargetGroup(target->Type, type) || (type == target->Type && record[8] == target->SubIndex)) {
            return channel;
        }
    }
}

// Compares the id alone, so for a target with several channels the first one is returned, whatever
// its type.
u8* CColladaDatabase::findAnimationTrack(const char* name) const
{
    u8* root = name != nullptr && m_File ? getRoot() : nullptr;
    if (root == nullptr) {
        return nullptr;
    }
    for (u32 c = 0;; ++c) {
        u8* channel = getArrayElement(root + lay::RootChannels, lay::ChannelSize, c);
        if (channel == nullptr) {
            return nullptr;
        }
        const u8* record = getSelfRelative(channel + RestChannelTargetField, RestTargetSize);
        const char* id = record != nullptr ? getString(record) : nullptr;
        if (id != nullptr && std::strcmp(id, name) == 0) {
            return channel;
        }
    }
}

namespace {

// Depth first, the node before its children; the first node whose id is `id`.
const u8* findTargetNode(const CColladaDatabase& database, const u8* field, const char* id, u32 depth, u32& budget)
{
    for (u32 n = 0; depth < MaxTargetNodeDepth && budget > 0; ++n, --budget) {
        const u8* node = database.getArrayElement(field, lay::NodeSize, n);
        if (node == nullptr) {
            return nullptr;
        }
        const char* nodeId = database.getString(node);
        if (nodeId != nullptr && std::strcmp(nodeId, id) == 0) {
            return node;
        }
        // The children field is a counted array like the one at the top, so the same function
        // handles every level.
        if (const u8* found = findTargetNode(database, node + lay::NodeChildren, id, depth + 1, budget)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

// Gives the address of the value where it is stored, not a copy, so it holds only as long as the
// file or unpacked block behind it. The target's type selects the kind of record: nodes, cameras,
// lights, a morph weight or a material parameter.
bool CColladaDatabase::getTargetRestValue(const SAnimationTargetDescription* target, const void*& out) const
{
    out = nullptr;
    if (target == nullptr || target->Id == nullptr || !m_File) {
        return false;
    }
    const s32 type = target->Type;
    if ((type >= 1 && type <= 13) || type == 24) {
        const u8* library = getNodeLibrary(0);
        u32 budget = m_File->getImage().LoadedSize / 8;
        const u8* node = library != nullptr ? findTargetNode(*this, library + 8, target->Id, 0, budget) : nullptr;
        if (node == nullptr) {
            if (type != 24 && std::strcmp(target->Id, "Tessel_MotionNode-node") == 0) {
                out = motionNodeRest(type);
            }
            return out != nullptr;
        }
        out = node + (type == 24  ? RestNodeVisibility
                      : type <= 4 ? RestNodeTranslation
                      : type <= 9 ? RestNodeRotation
                                  : RestNodeScale);
        return true;
    }
    if (type >= 14 && type <= 17) {
        const u8* camera = getCamera(target->Id);
        // Types 14 and 15 share the value at 8; 16 and 17 have their own at 16 and 20.
        out = camera == nullptr ? nullptr : camera + (type <= 15 ? 8 : type == 16 ? 16 : 20);
        return out != nullptr;
    }
    if (type == 19 || type == 20) {
        const u8* light = getLight(target->Id);
        out = light == nullptr ? nullptr : light + (type == 19 ? 12 : 16);
        return out != nullptr;
    }
    if (type == 18) {
        // Weights are in a separately loaded block. The controller's field at 8 leads to the
        // block's header in the image, and the header's offset is the key for the unpacked data.
        u8* controller = getController(target->Id);
        u8* block = controller != nullptr ? getSelfRelative(controller + 8, lay::BlockSize) : nullptr;
        if (block == nullptr) {
            return false;
        }
        // Kept loaded: the binding holds the weight's address while it lives.
        const u32 record = getOffset(block);
        const u32* data = res::onDemandBlock::get(*m_File, record);
        if (data == nullptr) {
            CColladaOnDemandReader reader(m_File.get());
            data = res::onDemandBlock::load(*m_File, record, reader, true);
        }
        // At least 24 + 8 = 32 bytes are needed before the count and the distance may be read.
        const u32 size = res::onDemandBlock::unpackedSize(block);
        if (data == nullptr || size < RestMorphWeights + 8) {
            return false;
        }
        const u32 count = data[RestMorphWeights / 4];
        // The distance counts from its own position at 28. A distance of 4 puts the first weight
        // at 32, so sub-index 2 is at 32 + 8 = 40 and needs 44 unpacked bytes. The sums use 64
        // bits so that bad values fail the test below and do not wrap.
        const s64 first = RestMorphWeights + 4 + static_cast<s64>(static_cast<s32>(data[RestMorphWeights / 4 + 1]));
        const s64 weight = first + 4 * static_cast<s64>(target->SubIndex);
        if (target->SubIndex >= count || first < 0 || weight + 4 > size) {
            return false;
        }
        out = reinterpret_cast<const u8*>(data) + weight;
        return true;
    }
    if (type == RestMaterialParameterType) {
        u8* material = getMaterial(target->Id);
        if (material == nullptr) {
            os::Printer::logf(ELL_WARNING, "database %s: material \"%s\" not found", getFileName(), target->Id);
            return false;
        }
        // Runs until the name matches or the array ends. A target without a parameter name skips
        // the loop and gets false.
        for (u32 p = 0; target->ParameterName != nullptr; ++p) {
            u8* entry = getArrayElement(material + RestMaterialParameters, RestMaterialParameterSize, p);
            if (entry == nullptr) {
                return false;
            }
            const char* name = getString(entry);
            if (name != nullptr && std::strcmp(name, target->ParameterName) == 0) {
                out = getSelfRelative(entry + RestMaterialParameterValue, 4);
                return true;
            }
        }
        return false;
    }
    return false;
}

}  // namespace tessel::collada
