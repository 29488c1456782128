/*
 * Turns an in-memory Scene into the bytes of a resource file. buildResource creates one Writer,
 * fills the root's own fields and then runs one put function after another, each appending the
 * records of one kind. The usual pattern is to allocate a counted array of fixed-size records,
 * fill their fields at byte offsets, and put data of varying length in separate allocations linked
 * by self-relative references. Node records, instances and segment variants nest in each other, so
 * their functions are mutually recursive. Controllers have to be written before the node
 * libraries, because their positions go into a map that level-of-detail instances search.
 */
#include "bdae/Scene.h"

#include "bdae/AnimationRecords.h"

#include <cstring>
#include <map>

#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace lay = tessel::collada::res::layout;

namespace {

// Large enough for the widest layout that uses it: the last field is the 4-byte visible flag at
// offset 24, and 24 + 4 = 28.
constexpr uint32_t InstanceDataSize = 28;
// A joint record is nothing but the head of its axis array, which allocateArray is given as its
// field.
constexpr uint32_t IkJointSize = 8;
// The type takes bytes 0 to 3 and the three axis floats bytes 4 to 15; putIkRecords writes nothing
// to the remaining eight.
constexpr uint32_t IkAxisSize = 24;

// An empty text is a null reference, as readers expect of absent fields.
void putText(Writer& writer, uint32_t field, const std::string& text)
{
    if (!text.empty()) {
        writer.putString(field, text);
    }
}

// Writes into space the caller has already reserved, 4 bytes per value from `field` on. A count of
// zero touches nothing, so the data pointer of an empty vector may be passed.
void putFloats(Writer& writer, uint32_t field, const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        writer.putF32(field + 4 * static_cast<uint32_t>(i), values[i]);
    }
}

// Allocates an array whose head is a field of the root, given relative to the root, and returns
// the position of its first element. `size` is the stride in bytes. An empty list leaves the root
// field alone and returns 0, which callers may add offsets to only inside a loop over that same
// list, as it then never runs.
uint32_t rootArray(Writer& writer, uint32_t rootField, size_t count, uint32_t size)
{
    return count == 0 ? 0 : writer.allocateArray(Writer::Root + rootField, static_cast<uint32_t>(count), size);
}

// Same contract as rootArray, but `field` is a position in the output and not an offset from the
// root, so it serves arrays inside records.
uint32_t counted(Writer& writer, uint32_t field, size_t count, uint32_t size)
{
    return count == 0 ? 0 : writer.allocateArray(field, static_cast<uint32_t>(count), size);
}

// Fills a stage that is embedded in a pass record. Its two lists use the same record size with the
// symbol at 0, but differ in the value at 4: a 16-bit parameter for bindings, a 32-bit id for
// globals.
void putEffectStage(Writer& writer, uint32_t stage, const EffectStage& source)
{
    putText(writer, stage + lay::EffectStageFile, source.file);
    putText(writer, stage + lay::EffectStageDefines, source.defines);
    const uint32_t bindings =
        counted(writer, stage + lay::EffectStageBindings, source.bindings.size(), lay::EffectBindingSize);
    for (size_t i = 0; i < source.bindings.size(); ++i) {
        const uint32_t at = bindings + static_cast<uint32_t>(i) * lay::EffectBindingSize;
        putText(writer, at, source.bindings[i].symbol);
        // Only the low two bytes of the second word are written; widening this would change the
        // record for readers that take 16 bits.
        writer.putU16(at + 4, source.bindings[i].parameter);
    }
    const uint32_t globals =
        counted(writer, stage + lay::EffectStageGlobalBindings, source.globals.size(), lay::EffectBindingSize);
    for (size_t i = 0; i < source.globals.size(); ++i) {
        const uint32_t at = globals + static_cast<uint32_t>(i) * lay::EffectBindingSize;
        putText(writer, at, source.globals[i].symbol);
        writer.putU32(at + 4, source.globals[i].id);
    }
}

// Writes the parameter records as one array and appends each one's element count and values behind
// them, reached through references.
void putEffectParameters(Writer& writer, uint32_t record, const std::vector<EffectParameter>& parameters)
{
    const uint32_t first = counted(writer, record + lay::EffectParameters, parameters.size(), lay::EffectParameterSize);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const EffectParameter& p = parameters[i];
        const uint32_t at = first + static_cast<uint32_t>(i) * lay::EffectParameterSize;
        putText(writer, at, p.name);
        writer.putS32(at + lay::EffectParameterColladaType, p.colladaType);
        writer.putS32(at + lay::EffectParameterEngineType, p.engineType);
        writer.putS32(at + lay::EffectParameterDimensions, p.dimensions);
        // The record holds a reference to the element count and not the number itself, so each
        // count needs a 4-byte allocation of its own.
        const uint32_t count = writer.allocate(4);
        writer.putU32(count, p.elementCount);
        writer.putSelfRelative(at + lay::EffectParameterElementCount, count);
        // A parameter without values still gets its record and element count; only the reference
        // to the values stays unwritten.
        if (!p.values.empty()) {
            const uint32_t values = writer.allocate(static_cast<uint32_t>(p.values.size() * 4));
            for (size_t v = 0; v < p.values.size(); ++v) {
                // Values go out as 32-bit words without regard to the parameter's types, which are
                // merely recorded beside them.
                writer.putU32(values + static_cast<uint32_t>(v) * 4, p.values[v]);
            }
            writer.putSelfRelative(at + lay::EffectParameterValues, values);
        }
    }
}

// Builds three levels: the technique array, a pass array per technique, and two stages lying
// inside each pass record. A technique without passes keeps its record, so the indices of the
// later ones don't shift.
void putEffectTechniques(Writer& writer, uint32_t record, const std::vector<EffectTechnique>& techniques)
{
    const uint32_t first = counted(writer, record + lay::EffectTechniques, techniques.size(), lay::EffectTechniqueSize);
    for (size_t t = 0; t < techniques.size(); ++t) {
        const EffectTechnique& technique = techniques[t];
        const uint32_t at = first + static_cast<uint32_t>(t) * lay::EffectTechniqueSize;
        putText(writer, at, technique.name);
        writer.putU16(at + lay::EffectTechniqueCloseValue, technique.closeValue);
        const uint32_t passes =
            counted(writer, at + lay::EffectTechniquePasses, technique.passes.size(), lay::EffectPassSize);
        for (size_t p = 0; p < technique.passes.size(); ++p) {
            const uint32_t pass = passes + static_cast<uint32_t>(p) * lay::EffectPassSize;
            putEffectStage(writer, pass + lay::EffectPassStages[0], technique.passes[p].vertex);
            putEffectStage(writer, pass + lay::EffectPassStages[1], technique.passes[p].fragment);
            // The render state is copied as it lies in memory, which makes the layout of
            // SRenderState part of the file format. Changing its members, their order or their
            // padding changes the output, and sizeof has to fit the space the pass record keeps
            // for it.
            writer.putBytes(pass + lay::EffectPassRenderState, &technique.passes[p].renderState,
                            sizeof(tessel::video::SRenderState));
        }
    }
}

// Writes level texts, name texts and a byte matrix with one row per entry of `rows` and one column
// per name. Without names nothing is written, not even the levels, and the used flag stays unset.
void putTechniqueMap(Writer& writer, uint32_t block, const TechniqueMap& map)
{
    if (map.names.empty()) {
        return;
    }
    const uint32_t levels = counted(writer, block + lay::TechniqueMapLevels, map.levels.size(), 4);
    for (size_t i = 0; i < map.levels.size(); ++i) {
        putText(writer, levels + static_cast<uint32_t>(i) * 4, map.levels[i]);
    }
    const uint32_t names = counted(writer, block + lay::TechniqueMapNames, map.names.size(), 4);
    for (size_t i = 0; i < map.names.size(); ++i) {
        putText(writer, names + static_cast<uint32_t>(i) * 4, map.names[i]);
    }
    writer.putU32(block + lay::TechniqueMapUsed, 1);
    const uint32_t n = static_cast<uint32_t>(map.names.size());
    if (!map.rows.empty()) {
        // The rows form one flat block whose stride is the number of names. With 3 names and 2
        // rows it has 6 bytes, and row 1, column 2 lies at 1 * 3 + 2 = 5.
        const uint32_t rows = writer.allocate(n * static_cast<uint32_t>(map.rows.size()));
        for (size_t r = 0; r < map.rows.size(); ++r) {
            // The stride is fixed, so a row longer than the names is cut off at n, and a shorter
            // one leaves its last bytes unwritten without moving the next row.
            for (uint32_t k = 0; k < n && k < map.rows[r].size(); ++k) {
                writer.putU8(rows + static_cast<uint32_t>(r) * n + k, map.rows[r][k]);
            }
        }
        writer.putSelfRelative(block + lay::TechniqueMapRows, rows);
    }
}

// Appends one modifier record and returns its position. The two stages come first and the override
// bytes form a tail of varying length, so records differ in size and can't be reached by index;
// the callers collect the positions for putRecordTable instead.
uint32_t putModifierRecord(Writer& writer, const Modifier& modifier)
{
    const uint32_t record = writer.allocate(lay::ModifierOverrides + static_cast<uint32_t>(modifier.overrides.size()));
    const ModifierStage* stages[2] = {&modifier.vertex, &modifier.fragment};
    for (uint32_t s = 0; s < 2; ++s) {
        const uint32_t stage = record + s * lay::ModifierStageSize;
        putText(writer, stage, stages[s]->file);
        const uint32_t defines =
            counted(writer, stage + lay::ModifierStageDefines, stages[s]->defines.size(), lay::ModifierDefineSize);
        for (size_t d = 0; d < stages[s]->defines.size(); ++d) {
            const uint32_t at = defines + static_cast<uint32_t>(d) * lay::ModifierDefineSize;
            putText(writer, at, stages[s]->defines[d].first);
            putText(writer, at + 4, stages[s]->defines[d].second);
        }
        // The flags of both stages lie side by side after the stage blocks: vertex at
        // ModifierDropDefines, fragment one byte later.
        writer.putU8(record + lay::ModifierDropDefines + s, stages[s]->dropDefines ? 1 : 0);
    }
    if (!modifier.overrides.empty()) {
        writer.putBytes(record + lay::ModifierOverrides, modifier.overrides.data(),
                        static_cast<uint32_t>(modifier.overrides.size()));
    }
    return record;
}

// A table of self-relative pointers, one per record.
void putRecordTable(Writer& writer, uint32_t field, const std::vector<uint32_t>& records)
{
    if (records.empty()) {
        return;
    }
    // The table carries no length of its own. putModifiers stores the counts in the modifier
    // block, beside the references to the tables.
    const uint32_t table = writer.allocate(static_cast<uint32_t>(records.size() * 4));
    for (size_t i = 0; i < records.size(); ++i) {
        writer.putSelfRelative(table + static_cast<uint32_t>(i) * 4, records[i]);
    }
    writer.putSelfRelative(field, table);
}

// Fills the modifier block inside an effect record: names, one record per modifier, then the
// optional combinations. Names decide whether the block exists at all; without them modifiers and
// combinations are skipped too.
void putModifiers(Writer& writer, uint32_t block, const Effect& effect)
{
    if (effect.modifierNames.empty()) {
        return;
    }
    // This count comes from the names while the record table has one entry per modifier, so a
    // reader going by the count needs both lists to have the same length. It is stored in one
    // byte, which can express at most 255.
    writer.putU8(block + lay::ModifierBlockCount, static_cast<uint8_t>(effect.modifierNames.size()));
    const uint32_t names = writer.allocate(static_cast<uint32_t>(effect.modifierNames.size() * 4));
    for (size_t i = 0; i < effect.modifierNames.size(); ++i) {
        putText(writer, names + static_cast<uint32_t>(i) * 4, effect.modifierNames[i]);
    }
    writer.putSelfRelative(block + lay::ModifierBlockNames, names);
    writer.putU32(block + lay::ModifierBlockPresent, 1);
    std::vector<uint32_t> records;
    for (const Modifier& modifier : effect.modifiers) {
        records.push_back(putModifierRecord(writer, modifier));
    }
    putRecordTable(writer, block + lay::ModifierBlockRecords, records);
    if (effect.combinations.empty()) {
        return;
    }
    writer.putU32(block + lay::ModifierBlockCombinationCount, static_cast<uint32_t>(effect.combinations.size()));
    // Masks and combination records are parallel: byte i here belongs to entry i of the table
    // written below. Both are filled in the same loop to keep them in step.
    const uint32_t masks = writer.allocate(static_cast<uint32_t>(effect.combinations.size()));
    std::vector<uint32_t> combinations;
    for (size_t i = 0; i < effect.combinations.size(); ++i) {
        writer.putU8(masks + static_cast<uint32_t>(i), effect.combinations[i].first);
        combinations.push_back(putModifierRecord(writer, effect.combinations[i].second));
    }
    writer.putSelfRelative(block + lay::ModifierBlockCombinationMasks, masks);
    putRecordTable(writer, block + lay::ModifierBlockCombinations, combinations);
}

// Uses the same record size, element count offset and values offset as effect parameters, but has
// its own offset for the type and can hold texts as values.
void putMaterialParameters(Writer& writer, uint32_t record, const std::vector<MaterialParameter>& parameters)
{
    const uint32_t first =
        counted(writer, record + lay::MaterialParameters, parameters.size(), lay::EffectParameterSize);
    for (size_t i = 0; i < parameters.size(); ++i) {
        const MaterialParameter& p = parameters[i];
        const uint32_t at = first + static_cast<uint32_t>(i) * lay::EffectParameterSize;
        putText(writer, at, p.name);
        writer.putS32(at + lay::MaterialParameterColladaType, p.colladaType);
        const uint32_t count = writer.allocate(4);
        writer.putU32(count, p.elementCount);
        writer.putSelfRelative(at + lay::EffectParameterElementCount, count);
        // Strings win when a parameter has both kinds. Either kind takes one 4-byte word per
        // value, a number or a text reference, so two strings need 8 bytes just as two numbers do.
        const size_t words = p.strings.empty() ? p.values.size() : p.strings.size();
        if (words == 0) {
            continue;
        }
        const uint32_t values = writer.allocate(static_cast<uint32_t>(words * 4));
        for (size_t v = 0; v < words; ++v) {
            if (p.strings.empty()) {
                writer.putU32(values + static_cast<uint32_t>(v) * 4, p.values[v]);
            } else {
                // An empty string leaves its word as a null reference but still occupies it, so
                // the strings after it keep their index.
                putText(writer, values + static_cast<uint32_t>(v) * 4, p.strings[v]);
            }
        }
        writer.putSelfRelative(at + lay::EffectParameterValues, values);
    }
}

// Fills the parts of an effect record that follow its ids. Each part has its own offset in the
// record, so the order of the calls affects only where the appended data lands.
void putEffectBody(Writer& writer, uint32_t record, const Effect& effect)
{
    putEffectParameters(writer, record, effect.parameters);
    putEffectTechniques(writer, record, effect.techniques);
    putTechniqueMap(writer, record + lay::EffectTechniqueMap, effect.techniqueMap);
    putModifiers(writer, record + lay::EffectModifiers, effect);
    writer.putU8(record + lay::EffectCloseValue, effect.closeValue);
}

// Controller records of this file by id, for level-of-detail instances that
// name one of them (the engine reads a self-relative offset to it).
using ControllerPositions = std::map<std::string, uint32_t>;

// Declared ahead because of the cycle: a node record holds instances, and a level-of-detail
// instance holds node records in turn.
void putNodeArray(Writer& writer, uint32_t field, const std::vector<Node>& nodes,
                  const ControllerPositions& controllers);
void putInstances(Writer& writer, uint32_t field, const std::vector<Instance>& instances,
                  const ControllerPositions& controllers);

// Wraps plain material indices into bindings with two empty texts so that putMaterialBindings can
// write them. An empty list leaves the field untouched.
void putBindingIndices(Writer& writer, uint32_t field, const std::vector<int32_t>& materials)
{
    std::vector<MaterialBinding> bindings;
    for (const int32_t index : materials) {
        bindings.emplace_back(std::string(), std::string(), index);
    }
    if (!bindings.empty()) {
        putMaterialBindings(writer, field, bindings);
    }
}

// Fills a record that the caller has already allocated: an element of a node array, or the node
// embedded in level-of-detail data. Children and instances are appended recursively, with the
// controller positions passed down to every depth.
void putNodeRecord(Writer& writer, uint32_t record, const Node& node, const ControllerPositions& controllers)
{
    putText(writer, record, node.id);
    putText(writer, record + 4, node.name);
    // The transform is packed without gaps: three position floats fill bytes 12 to 23, four
    // rotation floats 24 to 39, three scale floats 40 to 51, and the visible word follows at 52.
    putFloats(writer, record + 12, node.position.data(), 3);
    putFloats(writer, record + 24, node.rotation.data(), 4);
    putFloats(writer, record + 40, node.scale.data(), 3);
    writer.putU32(record + 52, node.visible ? 1 : 0);
    putNodeArray(writer, record + lay::NodeChildren, node.children, controllers);
    putInstances(writer, record + lay::NodeInstances, node.instances, controllers);
    if (!node.scope.empty()) {
        putText(writer, record + 8, node.scope);
    }
    // The extra words are stored without their number, so a reader has to know it from elsewhere.
    if (!node.extra.empty()) {
        const uint32_t extra = writer.allocate(static_cast<uint32_t>(node.extra.size()) * 4);
        for (size_t i = 0; i < node.extra.size(); ++i) {
            writer.putU32(extra + static_cast<uint32_t>(i) * 4, node.extra[i]);
        }
        writer.putSelfRelative(record + 72, extra);
    }
    if (node.billboard) {
        // The block is two words followed by two vectors of three floats: 8 + 12 + 12 = 32 bytes,
        // with the vectors at 8 and 20. A node that is no billboard leaves the reference
        // unwritten.
        const uint32_t block = writer.allocate(32);
        writer.putU32(block, node.billboardKind);
        writer.putU32(block + 4, node.billboardFacing);
        putFloats(writer, block + 8, node.billboardUp.data(), 3);
        putFloats(writer, block + 20, node.billboardAxis.data(), 3);
        writer.putSelfRelative(record + 76, block);
    }
}

// Declared ahead because segment variants are complete instances: putMeshSegments calls this
// function, and this function calls putMeshSegments for segmented meshes.
uint32_t putInstanceData(Writer& writer, const Instance& instance, const ControllerPositions& controllers);

// The segment records of a segmented mesh at `data`: 16 bytes per segment
// (key, name, counted variant array), 8 per variant (the instance type, then
// a self-relative reference to the instance record; type 0 leaves it null).
void putMeshSegments(Writer& writer, uint32_t data, const Instance& instance, const ControllerPositions& controllers)
{
    const auto& segments = instance.meshSegments;
    if (!segments.empty()) {
        const uint32_t first = writer.allocateArray(data, static_cast<uint32_t>(segments.size()), 16);
        for (size_t i = 0; i < segments.size(); ++i) {
            const MeshSegment& segment = segments[i];
            const uint32_t record = first + static_cast<uint32_t>(i) * 16;
            writer.putS32(record, segment.key);
            putText(writer, record + 4, segment.name);
            if (!segment.variants.empty()) {
                const uint32_t variants =
                    writer.allocateArray(record + 8, static_cast<uint32_t>(segment.variants.size()), 8);
                for (size_t v = 0; v < segment.variants.size(); ++v) {
                    const Instance& variant = segment.variants[v];
                    const uint32_t entry = variants + static_cast<uint32_t>(v) * 8;
                    writer.putS32(entry, variant.type);
                    if (variant.type != 0) {
                        writer.putSelfRelative(entry + 4, putInstanceData(writer, variant, controllers));
                    }
                }
            }
            // Writes over the field that allocateArray was given above, so it has to come after
            // that call. It lets the stored count differ from the number of variants present; -1
            // keeps the real one.
            if (segment.declaredVariants != -1) {
                writer.putS32(record + 8, segment.declaredVariants);
            }
        }
    }
    // The same override for the segment count. It also applies when there are no segments, so a
    // count can be stored without an array behind it.
    if (instance.declaredSegments != -1) {
        writer.putS32(data, instance.declaredSegments);
    }
    writer.putS32(data + 8, instance.emptySlots);
}

// The data of one instance; its body position.
uint32_t putInstanceData(Writer& writer, const Instance& instance, const ControllerPositions& controllers)
{
    // The type selects the layout of the body. It isn't stored in the body, so each caller writes
    // it next to the reference. Offsets differ between layouts: the layer lies at 8 for type 4, at
    // 16 for type 13, and at 20 for type 17 and the default.
    switch (instance.type) {
    case 4: {
        const uint32_t data = writer.allocate(InstanceDataSize);
        putText(writer, data + 4, instance.ref);
        writer.putS32(data + 8, instance.layer);
        return data;
    }
    case 12: {
        const uint32_t data = writer.allocate(4);
        putText(writer, data, instance.ref);
        return data;
    }
    case 13: {
        const uint32_t data = writer.allocate(InstanceDataSize);
        // Type 13 has two forms that share the same first bytes. The segmented form puts the
        // segment array at 0 and the empty slots at 8, where the plain form has file and reference
        // at 0 and 4, so file and reference are not written for it. A declared segment count alone
        // does not select the segmented form.
        if (!instance.meshSegments.empty() || instance.emptySlots != 0) {
            putMeshSegments(writer, data, instance, controllers);
            writer.putS32(data + 16, instance.layer);
            return data;
        }
        putText(writer, data, instance.file);
        putText(writer, data + 4, instance.ref);
        writer.putS32(data + 16, instance.layer);
        return data;
    }
    case 14: {
        const uint32_t data = writer.allocate(12);
        putText(writer, data, instance.ref);
        // The count is written even when it is zero; the reference at 8 only when there are
        // entries.
        writer.putS32(data + 4, static_cast<int32_t>(instance.segments.size()));
        if (!instance.segments.empty()) {
            // Each entry pairs a type with a reference to a body, as in putInstances, and a
            // segment may itself be of type 14 and nest further.
            const uint32_t entries =
                writer.allocate(static_cast<uint32_t>(instance.segments.size()) * lay::InstanceEntrySize);
            writer.putSelfRelative(data + 8, entries);
            for (size_t i = 0; i < instance.segments.size(); ++i) {
                const uint32_t entry = entries + static_cast<uint32_t>(i) * lay::InstanceEntrySize;
                writer.putS32(entry, instance.segments[i].type);
                writer.putSelfRelative(entry + 4, putInstanceData(writer, instance.segments[i], controllers));
            }
        }
        return data;
    }
    case 15: {
        const uint32_t data = writer.allocate(lay::LevelOfDetailSize);
        putText(writer, data, instance.file);
        putText(writer, data + 4, instance.ref);
        // The list serves as an optional value: only its first node is used, and its record lies
        // inside this data instead of behind a reference.
        if (!instance.levelNode.empty()) {
            putNodeRecord(writer, data + lay::LevelOfDetailNode, instance.levelNode.front(), controllers);
        }
        putNodeArray(writer, data + lay::LevelOfDetailNodes, instance.levelNodes, controllers);
        putInstances(writer, data + lay::LevelOfDetailInstances, instance.levels, controllers);
        // A controller of another file is linked when the file is loaded.
        const auto controller = controllers.find(instance.ref.empty() ? std::string() : instance.ref.substr(1));
        // The map holds bare ids, so the lookup drops the first character of the reference: "#arm"
        // is searched as "arm". An empty reference is looked up as it is, because substr(1) on an
        // empty string throws. A controller not found leaves its field unwritten.
        if (instance.file.empty() && controller != controllers.end()) {
            writer.putSelfRelative(data + lay::LevelOfDetailController, controller->second);
        }
        return data;
    }
    case 16: {
        const uint32_t data = writer.allocate(4);
        writer.putS32(data, instance.index);
        return data;
    }
    // Type 17 reaches its numbers through a chain: the data refers to a 12-byte block with kind,
    // level count and a reference, which leads to a 16-byte block that refers to the thresholds at
    // 4 and the hysteresis at 12. The meshes hang directly on the data at 12.
    case 17: {
        const uint32_t data = writer.allocate(InstanceDataSize);
        putText(writer, data, instance.ref);
        const uint32_t lod = writer.allocate(12);
        writer.putU32(lod, instance.lodKind);
        // A count of zero or more is stored as given even if it differs from the meshes present; a
        // negative one stands for their number. With three meshes, -1 stores 3 and 0 stores 0.
        writer.putU32(lod + 4, instance.lodLevelCount >= 0 ? static_cast<uint32_t>(instance.lodLevelCount)
                                                           : static_cast<uint32_t>(instance.lodMeshes.size()));
        // Allocated and linked even when both lists are empty, so the chain is complete down to
        // this block. Its words at 0 and 8 are not written here.
        const uint32_t arrays = writer.allocate(16);
        if (!instance.thresholds.empty()) {
            const uint32_t values = writer.allocate(static_cast<uint32_t>(instance.thresholds.size()) * 4);
            putFloats(writer, values, instance.thresholds.data(), instance.thresholds.size());
            writer.putSelfRelative(arrays + 4, values);
        }
        if (!instance.hysteresis.empty()) {
            const uint32_t values = writer.allocate(static_cast<uint32_t>(instance.hysteresis.size()) * 4);
            putFloats(writer, values, instance.hysteresis.data(), instance.hysteresis.size());
            writer.putSelfRelative(arrays + 12, values);
        }
        writer.putSelfRelative(lod + 8, arrays);
        writer.putSelfRelative(data + 8, lod);
        // Each level is an 8-byte array head of its own, so one level can hold several instances.
        // A level without any keeps its head, and the levels after it keep their index.
        if (!instance.lodMeshes.empty()) {
            const uint32_t levels =
                writer.allocateArray(data + 12, static_cast<uint32_t>(instance.lodMeshes.size()), 8);
            for (size_t i = 0; i < instance.lodMeshes.size(); ++i) {
                putInstances(writer, levels + static_cast<uint32_t>(i) * 8, instance.lodMeshes[i], controllers);
            }
        }
        writer.putS32(data + 20, instance.layer);
        writer.putU32(data + 24, instance.visible ? 1 : 0);
        return data;
    }
    default: {
        // Geometry, controller and particle instances keep their layer and
        // visible flag after their material bindings.
        const bool forceList = instance.type == 9 && !instance.forces.empty();
        // An array head takes 8 bytes. Starting at 24 it ends at 32, 4 bytes beyond the usual
        // size, hence the larger allocation when there are forces.
        const uint32_t data = writer.allocate(forceList ? InstanceDataSize + 4 : InstanceDataSize);
        putText(writer, data, instance.file);
        putText(writer, data + 4, instance.ref);
        putBindingIndices(writer, data + 12, instance.materials);
        writer.putS32(data + 20, instance.layer);
        writer.putU32(data + 24, instance.visible ? 1 : 0);
        if (forceList) {
            // The list's head starts at 24, where the visible flag has just been written, and
            // takes its place. This has to stay after the flag is written, or the flag would
            // overwrite the head.
            const uint32_t first = writer.allocateArray(data + 24, static_cast<uint32_t>(instance.forces.size()), 4);
            for (size_t i = 0; i < instance.forces.size(); ++i) {
                putText(writer, first + 4 * static_cast<uint32_t>(i), instance.forces[i]);
            }
        }
        // The parameters are stored as bare 32-bit words without their number.
        if (!instance.parameters.empty()) {
            const uint32_t parameters = writer.allocate(4 * static_cast<uint32_t>(instance.parameters.size()));
            for (size_t i = 0; i < instance.parameters.size(); ++i) {
                writer.putU32(parameters + 4 * static_cast<uint32_t>(i), instance.parameters[i]);
            }
            writer.putSelfRelative(data + 8, parameters);
        }
        return data;
    }
    }
}

// Writes an array of uniform entries, each a type and a reference to a body whose size depends on
// that type. All entries are allocated before the first body, so they stay contiguous however much
// the recursion appends.
void putInstances(Writer& writer, uint32_t field, const std::vector<Instance>& instances,
                  const ControllerPositions& controllers)
{
    if (instances.empty()) {
        return;
    }
    const uint32_t entries =
        writer.allocateArray(field, static_cast<uint32_t>(instances.size()), lay::InstanceEntrySize);
    for (size_t i = 0; i < instances.size(); ++i) {
        const uint32_t entry = entries + static_cast<uint32_t>(i) * lay::InstanceEntrySize;
        writer.putS32(entry, instances[i].type);
        writer.putSelfRelative(entry + 4, putInstanceData(writer, instances[i], controllers));
    }
}

// All siblings are allocated together before any of them is filled. Filling a record appends its
// texts, children and instances, so allocating the nodes one by one would put that data between
// siblings and break the fixed stride.
void putNodeArray(Writer& writer, uint32_t field, const std::vector<Node>& nodes,
                  const ControllerPositions& controllers)
{
    if (nodes.empty()) {
        return;
    }
    const uint32_t first = writer.allocateArray(field, static_cast<uint32_t>(nodes.size()), lay::NodeSize);
    for (size_t i = 0; i < nodes.size(); ++i) {
        putNodeRecord(writer, first + static_cast<uint32_t>(i) * lay::NodeSize, nodes[i], controllers);
    }
}

void putLibraries(Writer& writer, const std::vector<NodeLibrary>& libraries, const ControllerPositions& controllers)
{
    const uint32_t first = rootArray(writer, lay::RootNodeLibraries, libraries.size(), lay::NodeLibrarySize);
    for (size_t i = 0; i < libraries.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::NodeLibrarySize;
        putText(writer, record, libraries[i].id);
        putText(writer, record + 4, libraries[i].name);
        putNodeArray(writer, record + 8, libraries[i].nodes, controllers);
    }
}

ControllerPositions writeSharedControllers(Writer& writer, const std::vector<SharedController>& controllers,
                                           const std::vector<MorphController>& morphs,
                                           const std::vector<SkinController>& skins);

}  // namespace

// Writes nodes without known controllers. With an empty map no lookup succeeds, so level-of-detail
// instances written this way get no controller reference.
void putNodes(Writer& writer, uint32_t field, const std::vector<Node>& nodes)
{
    putNodeArray(writer, field, nodes, {});
}

// Has the same limit as putNodes. buildResource calls putLibraries itself in order to pass the
// real controller positions.
void putNodeLibraries(Writer& writer, const std::vector<NodeLibrary>& libraries)
{
    putLibraries(writer, libraries, {});
}

// Fields are addressed by offset, so the order of the writes carries no meaning. The up vector
// fills bytes 24 to 35 and the direction 36 to 47.
void putCameras(Writer& writer, const std::vector<Camera>& cameras)
{
    const uint32_t first = rootArray(writer, lay::RootCameras, cameras.size(), lay::CameraSize);
    for (size_t i = 0; i < cameras.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::CameraSize;
        putText(writer, record, cameras[i].id);
        writer.putF32(record + 8, cameras[i].fov);
        writer.putF32(record + 16, cameras[i].nearPlane);
        writer.putF32(record + 20, cameras[i].farPlane);
        putText(writer, record + lay::CameraTarget, cameras[i].target);
        writer.putU32(record + 4, cameras[i].projection);
        writer.putF32(record + 12, cameras[i].aspect);
        putFloats(writer, record + 24, cameras[i].up.data(), 3);
        putFloats(writer, record + 36, cameras[i].direction.data(), 3);
    }
}

// Small fields are packed tightly here: three color bytes at 12 with alpha at 15, the intensity at
// 16, a 16-bit word at 20 with two bytes at 22, then five floats from 24 to 43, right before the
// reference to the factors at 44.
void putLights(Writer& writer, const std::vector<Light>& lights)
{
    const uint32_t first = rootArray(writer, lay::RootLights, lights.size(), lay::LightSize);
    for (size_t i = 0; i < lights.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::LightSize;
        putText(writer, record, lights[i].id);
        writer.putBytes(record + 12, lights[i].color.data(), 3);
        writer.putF32(record + 16, lights[i].intensity);
        writer.putU32(record + 8, lights[i].kind);
        writer.putU8(record + 15, lights[i].alpha);
        writer.putU16(record + 20, lights[i].word);
        writer.putBytes(record + 22, lights[i].bytes.data(), 2);
        putFloats(writer, record + 24, lights[i].floats.data(), 5);
        // The factors vary in number, so they lie outside the record. Their number isn't stored
        // with them.
        if (!lights[i].factors.empty()) {
            const uint32_t factors = writer.allocate(static_cast<uint32_t>(lights[i].factors.size()) * 4);
            putFloats(writer, factors, lights[i].factors.data(), lights[i].factors.size());
            writer.putSelfRelative(record + 44, factors);
        }
    }
}

void putImages(Writer& writer, const std::vector<Image>& images)
{
    const uint32_t first = rootArray(writer, lay::RootImages, images.size(), lay::ImageSize);
    for (size_t i = 0; i < images.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::ImageSize;
        putText(writer, record, images[i].id);
        putText(writer, record + 4, images[i].name);
        putText(writer, record + 8, images[i].path);
    }
}

void putEffects(Writer& writer, const std::vector<Effect>& effects)
{
    const uint32_t first = rootArray(writer, lay::RootEffects, effects.size(), lay::EffectSize);
    for (size_t i = 0; i < effects.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::EffectSize;
        // Lookups read the id at 0; the effect table reads the copy at 4.
        putText(writer, record, effects[i].id);
        putText(writer, record + lay::EffectId, effects[i].id);
        putEffectBody(writer, record, effects[i]);
    }
}

void putMaterials(Writer& writer, const std::vector<Material>& materials)
{
    const uint32_t first = rootArray(writer, lay::RootMaterials, materials.size(), lay::MaterialSize);
    for (size_t i = 0; i < materials.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::MaterialSize;
        putText(writer, record, materials[i].id);
        putText(writer, record + 8, materials[i].file);
        putText(writer, record + 12, materials[i].effect);
        // The effect is stored twice, by text at 12 and by index here. Nothing in this function
        // derives one from the other, so the caller keeps them in step.
        writer.putS32(record + 24, materials[i].effectIndex);
        putMaterialParameters(writer, record, materials[i].parameters);
        writer.putU8(record + lay::MaterialGroup, materials[i].group);
    }
}

namespace {

// Puts three kinds of controller into one root array and returns the record position of each id.
// The array order is shared, morph, skin: with 2 shared, 3 morph and 1 skin controller, they take
// indices 0 to 1, 2 to 4, and 5. The bodies are written in the opposite order, so positions have
// to be computed from the list sizes.
ControllerPositions writeSharedControllers(Writer& writer, const std::vector<SharedController>& controllers,
                                           const std::vector<MorphController>& morphs,
                                           const std::vector<SkinController>& skins)
{
    ControllerPositions positions;
    const uint32_t first =
        rootArray(writer, lay::RootControllers, controllers.size() + morphs.size() + skins.size(), lay::ControllerSize);
    for (size_t i = 0; i < skins.size(); ++i) {
        const uint32_t record =
            first + static_cast<uint32_t>(controllers.size() + morphs.size() + i) * lay::ControllerSize;
        // emplace keeps the first position entered for an id. If kinds share an id, a skin
        // therefore wins over a morph, and a morph over a shared controller; within one list the
        // earlier entry wins.
        positions.emplace(skins[i].id, record);
        putSkinController(writer, record, skins[i]);
    }
    for (size_t i = 0; i < morphs.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(controllers.size() + i) * lay::ControllerSize;
        positions.emplace(morphs[i].id, record);
        putMorphController(writer, record, morphs[i]);
    }
    for (size_t i = 0; i < controllers.size(); ++i) {
        const SharedController& controller = controllers[i];
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::ControllerSize;
        positions.emplace(controller.id, record);
        writer.putU32(record, 3);
        putText(writer, record + 4, controller.id);
        const uint32_t data = writer.allocate(12);
        writer.putSelfRelative(record + 8, data);
        // The stored count is the length of the first list. The second list is allocated by its
        // own length, but that length is not written.
        const auto count = static_cast<uint32_t>(controller.first.size());
        writer.putS32(data, controller.kind);
        writer.putU32(data + 4, count);
        // Same shape as the array block of a type 17 instance: references at 4 and 12, with the
        // words at 0 and 8 not written here.
        const uint32_t arrays = writer.allocate(16);
        writer.putSelfRelative(data + 8, arrays);
        const uint32_t firstArray = writer.allocate(4 * count);
        const uint32_t secondArray = writer.allocate(4 * static_cast<uint32_t>(controller.second.size()));
        putFloats(writer, firstArray, controller.first.data(), controller.first.size());
        putFloats(writer, secondArray, controller.second.data(), controller.second.size());
        // Both references are set without checking for empty lists, unlike the optional lists
        // elsewhere, which leave theirs null.
        writer.putSelfRelative(arrays + 4, firstArray);
        writer.putSelfRelative(arrays + 12, secondArray);
    }
    return positions;
}

}  // namespace

// Writes a root controller array with this one kind only, and drops the positions. Since it claims
// the root's controller field, it is not meant to be combined with buildResource on the same
// writer.
void putSharedControllers(Writer& writer, const std::vector<SharedController>& controllers)
{
    writeSharedControllers(writer, controllers, {}, {});
}

// Nests three arrays: IK records at the root, joints at offset 8 of a record, and axes in the 8
// bytes of each joint.
void putIkRecords(Writer& writer, const std::vector<IkRecord>& records)
{
    const uint32_t first = rootArray(writer, lay::RootIkRecords, records.size(), lay::IkRecordSize);
    for (size_t i = 0; i < records.size(); ++i) {
        const IkRecord& ik = records[i];
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::IkRecordSize;
        putText(writer, record, ik.id);
        if (ik.joints.empty()) {
            continue;
        }
        const uint32_t joints = writer.allocateArray(record + 8, static_cast<uint32_t>(ik.joints.size()), IkJointSize);
        for (size_t j = 0; j < ik.joints.size(); ++j) {
            const auto& axes = ik.joints[j];
            // A joint without axes keeps its entry in the joint array, so the joints after it keep
            // their index.
            if (axes.empty()) {
                continue;
            }
            const uint32_t items = writer.allocateArray(joints + static_cast<uint32_t>(j) * IkJointSize,
                                                        static_cast<uint32_t>(axes.size()), IkAxisSize);
            for (size_t a = 0; a < axes.size(); ++a) {
                const uint32_t item = items + static_cast<uint32_t>(a) * IkAxisSize;
                writer.putS32(item, axes[a].type);
                putFloats(writer, item + 4, axes[a].axis.data(), 3);
            }
        }
    }
}

void putExternalFiles(Writer& writer, const std::vector<std::string>& files)
{
    const uint32_t first = rootArray(writer, lay::RootExternalFiles, files.size(), lay::ExternalFileSize);
    for (size_t i = 0; i < files.size(); ++i) {
        putText(writer, first + static_cast<uint32_t>(i) * lay::ExternalFileSize, files[i]);
    }
}

void putNodeBindings(Writer& writer, const std::vector<std::pair<std::string, std::string>>& bindings)
{
    const uint32_t first = rootArray(writer, lay::RootNodeBindings, bindings.size(), lay::NodeBindingSize);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::NodeBindingSize;
        putText(writer, record, bindings[i].first);
        putText(writer, record + 4, bindings[i].second);
    }
}

// A channel's target record, its one float sampler and default components
// (an axis rotation reads them; the others ignore them).
void putChannelTarget(Writer& writer, uint32_t channel, const std::string& id, const ChannelTarget& target,
                      const AnimationSampler& sampler)
{
    const uint32_t record = writer.allocate(12);
    writer.putSelfRelative(channel + 16, record);
    putText(writer, record, id);
    writer.putS32(record + 4, target.type);
    // The word at 8 has two meanings. For types 114 to 119, both included, it refers to the
    // parameter's name; for other types it holds the sub-index as a number. A reader has to look
    // at the type first.
    if (target.type >= 114 && target.type <= 119) {
        putText(writer, record + 8, target.parameter);
    } else {
        writer.putU32(record + 8, target.subIndex);
    }
    putSamplers(writer, channel, {sampler});
    const uint32_t params = writer.allocate(12);
    writer.putSelfRelative(channel + 24, params);
    writer.putS32(params, 15);
    writer.putS32(params + 4, 4);
    // The block is linked but no component is set here, so its content stays as allocated.
    const uint32_t defaults = writer.allocate(32);
    writer.putSelfRelative(params + 8, defaults);
}

// Appends a channel that has a name and a target type but no sampler or quantization of its own.
void addNamedCurve(Animation& animation, const std::string& name, int32_t type)
{
    // Targets are matched to channels by index, so the list is first brought to the channels'
    // length. With 3 channels and 1 target, two default targets are added and the new pair gets
    // index 3 in both lists. After the channel is pushed, this would create one target too many.
    animation.targets.resize(animation.channels.size());
    animation.channels.push_back(name);
    ChannelTarget target;
    target.type = type;
    animation.targets.push_back(target);
}

// Writes the channels with what belongs to them, then the time range, clips, events and finally
// the key blocks. Targets, samplers and quantizations are matched to channels by index and may be
// shorter than the channel list.
void putAnimation(Writer& writer, const Animation& animation)
{
    const uint32_t channels = rootArray(writer, lay::RootChannels, animation.channels.size(), lay::ChannelSize);
    for (size_t i = 0; i < animation.channels.size(); ++i) {
        const uint32_t channel = channels + static_cast<uint32_t>(i) * lay::ChannelSize;
        putText(writer, channel, animation.channels[i]);
        if (i < animation.targets.size()) {
            // A channel with a target but no sampler gets a default one, because putChannelTarget
            // writes exactly one sampler per target.
            putChannelTarget(writer, channel, animation.channels[i], animation.targets[i],
                             i < animation.samplers.size() ? animation.samplers[i] : AnimationSampler{});
        }
        if (i < animation.quantizations.size()) {
            const KeyQuantization& quantization = animation.quantizations[i];
            // Encoding 2 without scale and bias is taken as the default and not written. Any other
            // encoding, or either list being filled, makes it explicit.
            if (quantization.encoding != 2 || !quantization.scale.empty() || !quantization.bias.empty()) {
                putKeyQuantization(writer, channel, quantization);
            }
        }
    }
    // Only the two words after the start of the whole range are written; its first word is left
    // alone.
    writer.putS32(Writer::Root + lay::RootWholeRange + 4, animation.range.start);
    writer.putS32(Writer::Root + lay::RootWholeRange + 8, animation.range.end);
    if (!animation.clips.empty()) {
        std::vector<AnimationClip> clips;
        for (const AnimationClipRange& clip : animation.clips) {
            // The clip's start is passed twice: as the beginning of the range and again as the
            // fourth value.
            clips.push_back({clip.name, clip.start, clip.end, clip.start});
        }
        putClips(writer, clips);
    }
    if (!animation.events.empty()) {
        putEventTrack(writer, animation.eventEncoding, animation.events);
    }
    if (animation.sharedKeyTimes) {
        putSharedKeyTimes(writer, true);
    }
    // Returns before the block table is created, so the root gets no table reference. Steps that
    // don't depend on blocks have to stay above this line.
    if (animation.blocks.empty()) {
        return;
    }
    // Built once before the loop, since the same bytes serve every block. It stays empty without
    // key buffers, and the blocks' own words are used then.
    const std::vector<uint8_t> keyData =
        animation.keyBuffers.empty() ? std::vector<uint8_t>{} : keyDataBlock(animation.keyBuffers);
    // These 8 bytes are just the head of the entry array; the root refers to the head and the head
    // to the entries.
    const uint32_t table = writer.allocate(8);
    writer.putSelfRelative(Writer::Root + lay::RootBlockTable, table);
    const uint32_t entries =
        writer.allocateArray(table, static_cast<uint32_t>(animation.blocks.size()), lay::BlockTableEntrySize);
    for (size_t i = 0; i < animation.blocks.size(); ++i) {
        const KeyBlock& block = animation.blocks[i];
        const uint32_t entry = entries + static_cast<uint32_t>(i) * lay::BlockTableEntrySize;
        writer.putS32(entry, block.start);
        writer.putS32(entry + 4, block.end);
        auto size = static_cast<uint32_t>(4 * block.words.size());
        std::vector<uint8_t> bytes(size);
        for (size_t w = 0; w < block.words.size(); ++w) {
            for (int b = 0; b < 4; ++b) {
                // Splits each word with the lowest byte first, whatever the byte order of the
                // machine running this: 0x11223344 becomes 44 33 22 11.
                bytes[4 * w + static_cast<size_t>(b)] = static_cast<uint8_t>(block.words[w] >> (8 * b));
            }
        }
        // Key buffers replace the block's words entirely. Each block keeps its own start and end
        // but carries the full shared data, and the size has to follow the new bytes.
        if (!keyData.empty()) {
            bytes = keyData;
            size = static_cast<uint32_t>(bytes.size());
        }
        // Streamed blocks stay in the package whatever the storage says: the
        // engine reads every block of a streamed file from there.
        if (animation.storage == BlockStorage::Inline && !animation.streamed) {
            const uint32_t data = writer.allocate(size);
            writer.putBytes(data, bytes.data(), size);
            writer.putInlineBlock(entry + 8, data, size);
            continue;
        }
        // The last argument is true for packed storage and also for a streamed animation, whatever
        // its storage says.
        writer.putTailBlock(entry + 8, bytes, {}, animation.storage == BlockStorage::Packed || animation.streamed);
    }
}

// Cuts each clip into blocks of at most `blockLength` frames and asks `words` for the content of
// each. Both ends are inclusive and no block spans two clips. A clip from 0 to 25 with length 10
// gives 0-9, 10-19 and 20-25.
std::vector<KeyBlock> cutClipBlocks(const std::vector<AnimationClipRange>& clips, int32_t blockLength,
                                    const std::function<std::vector<uint32_t>(int32_t, int32_t)>& words)
{
    std::vector<KeyBlock> blocks;
    // A length of zero would give an end of start - 1, so the next start would equal the current
    // one and the loop would not advance.
    const int32_t length = blockLength > 0 ? blockLength : 1;
    for (const AnimationClipRange& clip : clips) {
        // The loop has no condition because a clip yields at least one block, even if it is a
        // single frame long.
        for (int32_t start = clip.start;;) {
            // Compares the frames that remain, so the last block ends exactly at the clip's end.
            // With length 10, a clip from 0 to 9 fits in one block as 9 < 10, while 0 to 10 gives
            // 0-9 and 10-10.
            const int32_t end = clip.end - start < length ? clip.end : start + length - 1;
            blocks.push_back({start, end, words(start, end)});
            if (end >= clip.end) {
                break;
            }
            start = end + 1;
        }
    }
    return blocks;
}

void putSceneInstances(Writer& writer, const std::vector<SceneInstance>& scenes)
{
    const uint32_t first = rootArray(writer, lay::RootSceneInstances, scenes.size(), lay::SceneInstanceSize);
    for (size_t i = 0; i < scenes.size(); ++i) {
        const uint32_t entry = first + static_cast<uint32_t>(i) * lay::SceneInstanceSize;
        writer.putS32(entry, scenes[i].type);
        // The data's word at 0 is not read; the library's reference follows.
        const uint32_t data = writer.allocate(8);
        writer.putSelfRelative(entry + 4, data);
        putText(writer, data + 4, scenes[i].ref);
    }
}

// Writes one record per node, with the parameters as an opaque byte block outside the record.
void putBlendedNodes(Writer& writer, const std::vector<BlendedNode>& nodes)
{
    const uint32_t first = rootArray(writer, lay::RootBlendedNodes, nodes.size(), lay::BlendedNodeSize);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::BlendedNodeSize;
        putText(writer, record, nodes[i].id);
        writer.putU8(record + lay::BlendedNodeKind, nodes[i].kind);
        if (!nodes[i].uid.empty()) {
            putText(writer, record + 4, nodes[i].uid);
        }
        writer.putU8(record + 9, nodes[i].absolute ? 1 : 0);
        // The block is copied unchanged and its length isn't stored here, so the bytes must
        // already have the layout that the node's kind calls for.
        const std::vector<uint8_t>& block = nodes[i].parameters;
        if (!block.empty()) {
            const uint32_t at = writer.allocate(static_cast<uint32_t>(block.size()));
            writer.putBytes(at, block.data(), static_cast<uint32_t>(block.size()));
            writer.putSelfRelative(record + 12, at);
        }
    }
}

// Takes the float's bit pattern through memcpy, as reading it through a cast pointer would be
// undefined behavior, and leaves the byte order to s32. 1.0f has the bits 0x3F800000 and is
// appended as 00 00 80 3F.
ForceBlock& ForceBlock::f32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return s32(static_cast<int32_t>(bits));
}

// Appends four bytes, lowest first, on any machine. The value is made unsigned so that shifting a
// negative one is well defined: -2 becomes FE FF FF FF. Returning the block lets calls be chained.
ForceBlock& ForceBlock::s32(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    return *this;
}

// Appends a single byte with no padding after it. A following s32 starts at the very next byte, so
// a layout with aligned words needs its filler bytes added explicitly.
ForceBlock& ForceBlock::u8(uint8_t value)
{
    bytes.push_back(value);
    return *this;
}

void putControllerSceneNodes(Writer& writer, const std::vector<ControllerSceneNode>& nodes)
{
    const uint32_t first = rootArray(writer, lay::RootControllerSceneNodes, nodes.size(), lay::ControllerSceneNodeSize);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::ControllerSceneNodeSize;
        const ControllerSceneNode& node = nodes[i];
        putText(writer, record, node.id);
        putText(writer, record + lay::ControllerSceneNodeName, node.name);
        writer.putF32(record + lay::ControllerSceneNodeWidth, node.width);
        writer.putF32(record + lay::ControllerSceneNodeHeight, node.height);
        writer.putF32(record + lay::ControllerSceneNodeRotationScale, node.rotationScale);
        writer.putF32(record + lay::ControllerSceneNodeRotationOffset, node.rotationOffset);
    }
}

// Writes the whole scene with one Writer and returns the finished bytes. Apart from the
// controllers, which have to precede the node libraries, the order of the calls decides where data
// lies in the output.
std::vector<uint8_t> buildResource(const Scene& scene)
{
    Writer writer(0);
    if (!scene.dependency.empty()) {
        writer.setDependency(scene.dependency);
    }
    putText(writer, Writer::Root + lay::RootVersion, scene.version);
    // Bit 2 of the scene's flags is ignored and derived anew from the animation. Flags of 7 become
    // 5 for inline blocks and stay 7 for streamed ones.
    uint32_t flags = scene.flags & ~2u;
    // This is the exact opposite of the condition under which putAnimation writes a block inline.
    // The two have to change together, or the flag would send readers to the wrong place for the
    // blocks.
    if (scene.animation.storage != BlockStorage::Inline || scene.animation.streamed) {
        flags |= 2;  // blocks are read from the package
    }
    writer.putU32(Writer::Root + lay::RootFlags, flags);
    writer.putU32(Writer::Root + lay::RootUpAxis, scene.upAxis);
    // Controllers first: level-of-detail instances point at them.
    const ControllerPositions controllers =
        writeSharedControllers(writer, scene.controllers, scene.morphControllers, scene.skinControllers);
    // Calls putLibraries and not putNodeLibraries, because only the former takes the controller
    // positions gathered above.
    putLibraries(writer, scene.nodeLibraries, controllers);
    putCameras(writer, scene.cameras);
    putLights(writer, scene.lights);
    putImages(writer, scene.images);
    putEffects(writer, scene.effects);
    putMaterials(writer, scene.materials);
    putIkRecords(writer, scene.ikRecords);
    putExternalFiles(writer, scene.externalFiles);
    putNodeBindings(writer, scene.nodeBindings);
    putAnimation(writer, scene.animation);
    putSceneInstances(writer, scene.scenes);
    if (!scene.geometries.empty()) {
        putGeometries(writer, scene.geometries);
    }
    putBlendedNodes(writer, scene.blendedNodes);
    putControllerSceneNodes(writer, scene.controllerSceneNodes);
    putNamedMeshNodes(writer, scene.namedMeshNodes);
    putParticleSystems(writer, scene.particleSystems);
    putAnimationPackages(writer, scene.packages);
    return writer.finish();
}

}  // namespace bdae
