/*
 * Serialises particle systems and morph or skin controllers into a Writer's output. Particle
 * records go straight into arrays the writer allocates. A controller instead has its payload built
 * in a local byte vector, with offsets relative to the field that holds them, and is then handed
 * to the writer as a tail block together with the list of fields needing relocation. The
 * ParticleSystem setters patch the raw description bytes that putParticleSystems later copies, so
 * they have to run before it.
 */
#include "bdae/ParticleRecords.h"

#include <algorithm>
#include <cstring>

#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace {

namespace lay = tessel::collada::res::layout;

constexpr uint32_t ParticleName = 4;
// Shape blocks of billboards and strips, and the billboards' normals byte.
constexpr uint32_t BillboardShapeSize = 28;
constexpr uint32_t StripShapeSize = 20;
constexpr uint32_t BillboardNormals = 2;

// Byte offsets inside the morph data block, not the controller record. MorphTargets and
// MorphWeights each start a pair: a count, then the self-relative offset four bytes later.
constexpr uint32_t MorphSource = 0;
constexpr uint32_t MorphMethod = 4;
constexpr uint32_t MorphTargets = 16;
constexpr uint32_t MorphWeights = 24;
constexpr uint32_t BlockRecordSize = 24;

// Little-endian whatever the host, as the rest of the writer stores words.
void storeU32(std::vector<uint8_t>& bytes, uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i) {
        bytes.at(size_t(at) + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

ParticleSystem& ParticleSystem::u8(uint32_t at, uint8_t value)
{
    description.at(at) = value;
    return *this;
}

ParticleSystem& ParticleSystem::u32(uint32_t at, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i) {
        description.at(size_t(at) + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    return *this;
}

// Copies the bit pattern instead of converting the number, so 1.0f is stored as the bytes 00 00 80
// 3F.
ParticleSystem& ParticleSystem::f32(uint32_t at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u32(at, bits);
}

void putParticleSystems(Writer& writer, const std::vector<ParticleSystem>& systems)
{
    // With no systems the root field is left untouched and nothing is allocated.
    if (systems.empty()) {
        return;
    }
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootParticleSystems,
                                                  static_cast<uint32_t>(systems.size()), lay::ParticleSystemSize);
    for (size_t i = 0; i < systems.size(); ++i) {
        const ParticleSystem& system = systems[i];
        const uint32_t record = records + static_cast<uint32_t>(i) * lay::ParticleSystemSize;
        // The first eight bytes are skipped because they hold the id and name references, which
        // are written separately below. The description must be at least ParticleSystemSize bytes
        // long.
        writer.putBytes(record + 8, system.description.data() + 8, lay::ParticleSystemSize - 8);
        // The copied description may hold values in the two offset fields. They are cleared here
        // so that a system without emission values or a shape block ends up with zero, and are set
        // again only once their target has been allocated.
        writer.putU32(record + ParticleSystem::EmissionField, 0);
        writer.putU32(record + lay::ParticleShape, 0);
        writer.putString(record, system.id);
        if (!system.name.empty()) {
            writer.putString(record + ParticleName, system.name);
        }
        writer.putU8(record + lay::ParticleShapeKind, system.shapeKind);
        if (!system.emission.empty()) {
            const uint32_t values = writer.allocate(static_cast<uint32_t>(4 * system.emission.size()));
            for (size_t v = 0; v < system.emission.size(); ++v) {
                writer.putF32(values + static_cast<uint32_t>(4 * v), system.emission[v]);
            }
            writer.putSelfRelative(record + ParticleSystem::EmissionField, values);
        }
        // Leaves the shape field at zero while the shape kind is still recorded.
        if (!system.shapeBlock) {
            continue;
        }
        // Kind 1 refers to a node by name: the shape field leads to a four-byte slot, and that
        // slot holds the string reference.
        if (system.shapeKind == 1) {
            const uint32_t slot = writer.allocate(4);
            writer.putString(slot, system.shapeNode);
            writer.putSelfRelative(record + lay::ParticleShape, slot);
        } else if (system.shapeKind == 0 || system.shapeKind == 2) {
            // The fixed size is a minimum. A billboard with 10 shape bytes still gets 28, while
            // one with 40 keeps all 40.
            const uint32_t size = std::max<uint32_t>(system.shapeKind == 0 ? BillboardShapeSize : StripShapeSize,
                                                     static_cast<uint32_t>(system.shape.size()));
            const uint32_t shape = writer.allocate(size);
            if (!system.shape.empty()) {
                writer.putBytes(shape, system.shape.data(), static_cast<uint32_t>(system.shape.size()));
            }
            // Written after the shape bytes so that the flag overrides whatever they hold at this
            // position. When normals is false, the copied byte stands.
            if (system.shapeKind == 0 && system.normals) {
                writer.putU8(shape + BillboardNormals, 1);
            }
            writer.putSelfRelative(record + lay::ParticleShape, shape);
        }
    }
}

// Fills one controller record, whose leading word 1 marks a morph (skins write 0), and builds its
// data block. With two weights, two targets and the source "base", weights start at 32, targets at
// 40 and the source at 48, and the block is 56 bytes long.
void putMorphController(Writer& writer, uint32_t record, const MorphController& controller)
{
    writer.putU32(record, 1);
    writer.putString(record + 4, controller.id);
    // The data: the header, the weights, the target entries, then the
    // source text; each array's count and self-relative offset in the header.
    const auto count = static_cast<uint32_t>(controller.weights.size());
    const auto targets = static_cast<uint32_t>(controller.targets.size());
    const uint32_t weightsAt = MorphWeights + 8;
    const uint32_t targetsAt = weightsAt + 4 * count;
    const uint32_t sourceAt = targetsAt + 4 * targets;
    // Rounding up from size + 4 leaves room for at least one terminating zero and keeps the block
    // a multiple of four: 3 characters take 4 bytes, 4 take 8.
    const uint32_t sourceSize =
        controller.source.empty() ? 0 : (static_cast<uint32_t>(controller.source.size()) + 4) & ~3u;
    std::vector<uint8_t> data(sourceAt + sourceSize, 0);
    std::vector<uint32_t> fixups;
    storeU32(data, MorphMethod, controller.method);
    storeU32(data, MorphWeights, count);
    // Offsets count from the field itself, so the weights at 32 seen from the field at 28 give 4.
    // Empty arrays keep offset zero and get no fixup.
    storeU32(data, MorphWeights + 4, count != 0 ? weightsAt - (MorphWeights + 4) : 0);
    if (count != 0) {
        std::memcpy(data.data() + weightsAt, controller.weights.data(), 4 * count);
        fixups.push_back(MorphWeights + 4);
    }
    storeU32(data, MorphTargets, targets);
    if (targets != 0) {
        storeU32(data, MorphTargets + 4, targetsAt - (MorphTargets + 4));
        std::memcpy(data.data() + targetsAt, controller.targets.data(), 4 * targets);
        fixups.push_back(MorphTargets + 4);
    }
    if (!controller.source.empty()) {
        storeU32(data, MorphSource, sourceAt - MorphSource);
        std::memcpy(data.data() + sourceAt, controller.source.data(), controller.source.size());
        fixups.push_back(MorphSource);
    }
    if (controller.packed) {
        // Packed blocks carry no relocation entries.
        fixups.clear();
    }
    const uint32_t block = writer.allocate(BlockRecordSize);
    writer.putSelfRelative(record + 8, block);
    writer.putTailBlock(block, data, fixups, controller.packed);
}

// Uses the same root field as putControllers, so a file with both skins and morphs has to go
// through that function instead.
void putMorphControllers(Writer& writer, const std::vector<MorphController>& controllers)
{
    if (controllers.empty()) {
        return;
    }
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootControllers,
                                                  static_cast<uint32_t>(controllers.size()), lay::ControllerSize);
    for (size_t i = 0; i < controllers.size(); ++i) {
        putMorphController(writer, records + static_cast<uint32_t>(i) * lay::ControllerSize, controllers[i]);
    }
}

// Builds a skin's data block: a 148-byte header, then matrices, joint name offsets and joint boxes
// at positions computed up front, then text appended behind them. Influences and the joint block
// travel as nested blocks.
void putSkinController(Writer& writer, uint32_t record, const SkinController& controller)
{
    writer.putU32(record, 0);
    writer.putString(record + 4, controller.id);
    constexpr uint32_t Header = 148;
    const auto joints = static_cast<uint32_t>(controller.joints.size());
    const auto boxes = static_cast<uint32_t>(controller.jointBoxes.size());
    const uint32_t matricesAt = Header;
    const uint32_t idsAt = matricesAt + 64 * static_cast<uint32_t>(controller.inverseBindMatrices.size());
    const uint32_t boxesAt = idsAt + 4 * joints;
    uint32_t textAt = boxesAt + 24 * boxes;
    std::vector<uint8_t> data(textAt, 0);
    std::vector<uint32_t> fixups;
    // Appends text at the current end and points the field at it, so the offset must be taken
    // before the insert. Padding adds one to four zero bytes, which terminates the string and
    // keeps the next one aligned. The vector may reallocate here, so no pointer into data can be
    // held across a call.
    const auto putText = [&](uint32_t field, const std::string& text) {
        storeU32(data, field, static_cast<uint32_t>(data.size()) - field);
        data.insert(data.end(), text.begin(), text.end());
        data.resize((data.size() + 4) & ~size_t{3}, 0);
        fixups.push_back(field);
    };
    const auto putArrayField = [&](uint32_t field, uint32_t at, bool any) {
        if (any) {
            storeU32(data, field, at - field);
            fixups.push_back(field);
        }
    };
    for (size_t j = 0; j < controller.inverseBindMatrices.size(); ++j) {
        std::memcpy(data.data() + matricesAt + 64 * j, controller.inverseBindMatrices[j].data(), 64);
    }
    putArrayField(4, matricesAt, !controller.inverseBindMatrices.empty());
    std::memcpy(data.data() + 8, controller.bindShape.data(), 64);
    // A negative jointCount means the number of listed joints is used; zero or more is written as
    // given, even if it differs from the list. The box count below follows the same rule.
    storeU32(data, uint32_t{76}, controller.jointCount >= 0 ? static_cast<uint32_t>(controller.jointCount) : joints);
    putArrayField(80, idsAt, joints != 0);
    storeU32(data, uint32_t{132}, controller.boxCount >= 0 ? static_cast<uint32_t>(controller.boxCount) : boxes);
    for (size_t b = 0; b < boxes; ++b) {
        std::memcpy(data.data() + boxesAt + 24 * b, controller.jointBoxes[b].data(), 24);
    }
    putArrayField(136, boxesAt, boxes != 0);
    data[144] = controller.influenceCount;
    if (!controller.source.empty()) {
        putText(72, controller.source);
    }
    // Each entry of the id array is itself a self-relative offset to its joint's name, so every
    // joint adds a fixup of its own.
    for (uint32_t j = 0; j < joints; ++j) {
        putText(idsAt + 4 * j, controller.joints[j]);
    }
    (void)textAt;
    // The influence records, one per vertex.
    const uint32_t recordSize = 4 + 4u * controller.influenceCount;
    std::vector<uint8_t> influences(recordSize * controller.influenceJoints.size(), 0);
    for (size_t v = 0; v < controller.influenceJoints.size(); ++v) {
        std::memcpy(influences.data() + recordSize * v, controller.influenceJoints[v].data(), 4);
        const std::vector<float>& weights =
            v < controller.influenceWeights.size() ? controller.influenceWeights[v] : std::vector<float>{};
        // Surplus weights are dropped, and missing ones stay zero from the initial fill.
        std::memcpy(influences.data() + recordSize * v + 4, weights.data(),
                    4 * std::min<size_t>(weights.size(), controller.influenceCount));
    }
    // As with morphs, a packed block is passed on without fixups.
    Writer::TailBlock block{data, controller.packed ? std::vector<uint32_t>{} : fixups, controller.packed, {}};
    if (!influences.empty()) {
        influences.resize((influences.size() + 3) & ~size_t{3}, 0);
        // The number paired with each nested block, 84 here and 108 below, lies within the
        // 148-byte header. Nothing above writes to either position.
        block.nested.push_back({84, {influences, {}, false, {}}});
    }
    if (!controller.jointBlock.empty()) {
        std::vector<uint8_t> joints = controller.jointBlock;
        joints.resize((joints.size() + 3) & ~size_t{3}, 0);
        block.nested.push_back({108, {joints, {}, false, {}}});
    }
    const uint32_t blockRecord = writer.allocate(BlockRecordSize);
    writer.putSelfRelative(record + 8, blockRecord);
    writer.putTailBlock(blockRecord, block);
}

// Writes both kinds into one shared array, skins first. With two skins, the first morph lands in
// record 2, so a controller's index depends on this order.
void putControllers(Writer& writer, const std::vector<SkinController>& skins,
                    const std::vector<MorphController>& morphs)
{
    const auto count = static_cast<uint32_t>(skins.size() + morphs.size());
    if (count == 0) {
        return;
    }
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootControllers, count, lay::ControllerSize);
    for (size_t i = 0; i < skins.size(); ++i) {
        putSkinController(writer, records + static_cast<uint32_t>(i) * lay::ControllerSize, skins[i]);
    }
    for (size_t i = 0; i < morphs.size(); ++i) {
        putMorphController(writer, records + static_cast<uint32_t>(skins.size() + i) * lay::ControllerSize, morphs[i]);
    }
}

}  // namespace bdae
