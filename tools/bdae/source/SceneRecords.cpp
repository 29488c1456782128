/*
 * Writes scene records into a Writer's body: material bindings with nested input tables,
 * geometries, named mesh nodes and geometry instances. Space is reserved zero-filled and then
 * filled field by field, so a field nobody writes reads as zero, and an empty list leaves its
 * count and reference at zero. Records are addressed by body position, not by pointer, because
 * adding nested arrays grows the body and may move its storage.
 */
#include "bdae/SceneRecords.h"

#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace {

namespace lay = tessel::collada::res::layout;

constexpr uint32_t BindingSize = 60;

// Builds three levels: techniques, their passes, and byte pairs. A technique entry has its name at
// 0, the pass count at 4 and the pass reference at 8. A pass keeps its first word zero, with the
// pair count at 4 and the reference at 8.
void putBindingInputs(Writer& writer, uint32_t field, const std::vector<BindingTechnique>& techniques)
{
    if (techniques.empty()) {
        return;
    }
    const uint32_t entries = writer.allocateArray(field, static_cast<uint32_t>(techniques.size()), 12);
    for (size_t t = 0; t < techniques.size(); ++t) {
        const uint32_t entry = entries + static_cast<uint32_t>(t) * 12;
        const BindingTechnique& technique = techniques[t];
        writer.putString(entry, technique.name);
        if (technique.passes.empty()) {
            continue;
        }
        const uint32_t passes = writer.allocateArray(entry + 4, static_cast<uint32_t>(technique.passes.size()), 12);
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const uint32_t pass = passes + static_cast<uint32_t>(p) * 12;
            const auto& pairs = technique.passes[p];
            if (pairs.empty()) {
                continue;
            }
            // Only the whole array is padded, not each pair: three pairs use 6 bytes and occupy 8.
            const uint32_t bytes = writer.allocateArray(pass + 4, static_cast<uint32_t>(pairs.size()), 2);
            for (size_t i = 0; i < pairs.size(); ++i) {
                writer.putU8(bytes + static_cast<uint32_t>(i) * 2, pairs[i].first);
                writer.putU8(bytes + static_cast<uint32_t>(i) * 2 + 1, pairs[i].second);
            }
        }
    }
}

}  // namespace

// Returns the position of the first record, or 0 for an empty list. The root is allocated at
// position 0, so no array starts there.
uint32_t putMaterialBindings(Writer& writer, uint32_t field, const std::vector<MaterialBinding>& bindings)
{
    if (bindings.empty()) {
        return 0;
    }
    const uint32_t records = writer.allocateArray(field, static_cast<uint32_t>(bindings.size()), BindingSize);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const uint32_t record = records + static_cast<uint32_t>(i) * BindingSize;
        const MaterialBinding& binding = bindings[i];
        // putString would store a reference even for empty text, so a missing file has to skip it
        // to stay zero.
        if (!binding.file.empty()) {
            writer.putString(record, binding.file);
        }
        writer.putString(record + 4, binding.material);
        writer.putS32(record + 8, binding.index);
        // Each table takes 8 bytes, a count and a reference, hence the steps from 20 to 44. Bytes
        // 12 to 19 and 52 to 59 stay zero.
        putBindingInputs(writer, record + 20, binding.family60Inputs);
        putBindingInputs(writer, record + 28, binding.fixedInputs);
        putBindingInputs(writer, record + 36, binding.programmableInputs);
        putBindingInputs(writer, record + 44, binding.family100Inputs);
    }
    return records;
}

void putBareGeometries(Writer& writer, const std::vector<BareGeometry>& geometries)
{
    if (geometries.empty()) {
        return;
    }
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootGeometries,
                                                  static_cast<uint32_t>(geometries.size()), lay::GeometrySize);
    for (size_t i = 0; i < geometries.size(); ++i) {
        const uint32_t record = records + static_cast<uint32_t>(i) * lay::GeometrySize;
        writer.putString(record, geometries[i].id);
        writer.putU32(record + 8, geometries[i].kind);
    }
}

void putNamedMeshNodes(Writer& writer, const std::vector<NamedMeshNode>& nodes)
{
    if (nodes.empty()) {
        return;
    }
    const uint32_t records = writer.allocateArray(Writer::Root + lay::RootNamedMeshNodes,
                                                  static_cast<uint32_t>(nodes.size()), lay::NamedMeshNodeSize);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t record = records + static_cast<uint32_t>(i) * lay::NamedMeshNodeSize;
        writer.putString(record, nodes[i].id);
        writer.putString(record + lay::NamedMeshNodeGeometry, nodes[i].geometry);
        writer.putString(record + lay::NamedMeshNodeFirstName, nodes[i].firstName);
        writer.putString(record + lay::NamedMeshNodeSecondName, nodes[i].secondName);
    }
}

// Nothing in the body refers to the new record yet; the caller has to link the returned position.
uint32_t putGeometryInstance(Writer& writer, const GeometryInstance& instance)
{
    const uint32_t record = writer.allocate(20);
    if (!instance.file.empty()) {
        writer.putString(record, instance.file);
    }
    writer.putString(record + 4, instance.geometry);
    putMaterialBindings(writer, record + 12, instance.bindings);
    return record;
}

}  // namespace bdae
