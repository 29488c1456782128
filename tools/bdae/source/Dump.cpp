/*
 * Turns a BRES resource, bare or inside a ZIP package, into text: either a JSON tree of its nodes,
 * instances and scenes, or a plain summary of header, relocations and root counts. The bytes pass
 * from resourceOf into a View, whose checked reads feed the two text builders. In the tree, nodes
 * and instances call each other recursively and pass a depth along. A bad offset ends the dump
 * with a std::runtime_error from refuse instead of partial text.
 */
#include "bdae/Dump.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <json/json.h>

#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CZipReader.h"

namespace bdae {

namespace lay = tessel::collada::res::layout;

namespace {

[[noreturn]] void refuse(const std::string& why)
{
    throw std::runtime_error(why);
}

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

std::string format(const char* pattern, ...)
{
    // Longer results are cut to 511 characters, since vsnprintf stops at the buffer's size and
    // still writes the final zero. The version string that summaryText passes through here is
    // subject to that cut.
    char line[512];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(line, sizeof line, pattern, arguments);
    va_end(arguments);
    return line;
}

// The resource as stored: every read is checked against its size, and
// stored references are resolved by hand (nothing is relocated).
class View {
public:
    // Keeps a reference to the bytes, not a copy, so the vector must outlive the View. The size is
    // tested before the magic, because memcmp would otherwise read past a short file.
    explicit View(const std::vector<uint8_t>& bytes) : m_Bytes(bytes)
    {
        if (bytes.size() < lay::HeaderSize || std::memcmp(bytes.data(), lay::Magic, 4) != 0) {
            refuse("not a BRES resource");
        }
        m_Base = u32(lay::HeaderBase);
        // Summed in 64 bits: a relocation count of 0x40000000 times 4 is 0x100000000, which would
        // wrap to 0 in 32 bits and pass the test below.
        const uint64_t tableEnd =
            u32(lay::HeaderHeaderSize) + 4 * static_cast<uint64_t>(u32(lay::HeaderRelocationCount));
        if (tableEnd > size()) {
            refuse(format("%u relocation entries leave the file", u32(lay::HeaderRelocationCount)));
        }
    }

    uint32_t size() const { return static_cast<uint32_t>(m_Bytes.size()); }
    uint32_t base() const { return m_Base; }

    uint32_t u32(uint32_t offset) const
    {
        // The first test keeps the subtraction from wrapping. In a 100-byte file offset 96 passes,
        // as 100 - 96 is 4, and 97 is refused.
        if (offset > size() || size() - offset < 4) {
            refuse(format("a read at 0x%x leaves the file (%u bytes)", offset, size()));
        }
        const uint8_t* at = m_Bytes.data() + offset;
        // Little-endian whatever the host's order. The top byte is made unsigned first, since 0x80
        // or more shifted by 24 would not fit a signed int.
        return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
    }
    float f32(uint32_t offset) const
    {
        const uint32_t bits = u32(offset);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }

    // A reference belongs to the dependency when its DependencyBit differs from the base's, so the
    // test works whether the base has that bit set or clear.
    bool inDependency(uint32_t stored) const { return ((stored ^ m_Base) & lay::DependencyBit) != 0; }

    // The file offset a stored reference names; refused when it lies in the
    // dependency or outside the file.
    uint32_t resolve(uint32_t stored) const
    {
        if (inDependency(stored)) {
            refuse(format("reference 0x%08x lies in the dependency", stored));
        }
        // The subtraction wraps for a reference below the base: base 0x1000 and stored 0x0ff0 give
        // 0xfffffff0, which the size test then refuses.
        const uint32_t offset = stored - m_Base;
        if (offset >= size()) {
            refuse(format("reference 0x%08x leaves the file", stored));
        }
        return offset;
    }

    // The string at the reference stored at `field`; empty for none.
    std::string string(uint32_t field) const
    {
        const uint32_t stored = u32(field);
        if (stored == 0) {
            return {};
        }
        // Strings in the dependency appear as a placeholder with their offset. This has to come
        // before resolve, which would refuse them and end the dump.
        if (inDependency(stored)) {
            return format("<dependency+0x%x>", stored & ~lay::DependencyBit);
        }
        const uint32_t offset = resolve(stored);
        // The terminator is looked for within the file first, because the std::string constructor
        // below reads on until it meets a zero byte.
        const void* end = std::memchr(m_Bytes.data() + offset, 0, size() - offset);
        if (end == nullptr) {
            refuse(format("string at 0x%x has no end", offset));
        }
        return std::string(reinterpret_cast<const char*>(m_Bytes.data() + offset));
    }

    // A counted array at `field` of `elementSize`-byte elements: the count
    // and the offset of element 0, checked to lie inside the file.
    std::pair<uint32_t, uint32_t> array(uint32_t field, uint32_t elementSize) const
    {
        // A count of zero returns before the offset word is read, so the offset of an empty array
        // does not matter.
        const uint32_t count = u32(field);
        if (count == 0) {
            return {0, 0};
        }
        // The offset is signed and counted from its own word at field + 4: field 0x40 with 0x1c
        // stored gives 0x40 + 4 + 0x1c = 0x60. The sum is made in 64 bits so that a negative
        // result or a huge count cannot wrap into range.
        const int64_t first = static_cast<int64_t>(field) + 4 + static_cast<int32_t>(u32(field + 4));
        if (first < 0 || static_cast<uint64_t>(first) + static_cast<uint64_t>(count) * elementSize > size()) {
            refuse(format("array at 0x%x (%u elements of %u bytes) leaves the file", field, count, elementSize));
        }
        return {count, static_cast<uint32_t>(first)};
    }

    uint32_t root() const { return resolve(u32(lay::HeaderRoot)); }

private:
    const std::vector<uint8_t>& m_Bytes;
    uint32_t m_Base = 0;
};

// One line of the summary's count list: the printed name, the offset of the array field from the
// root record, and the element size that View::array needs for its bounds check.
struct RootArray {
    const char* name;
    uint32_t field;
    uint32_t size;
};

constexpr RootArray RootArrays[] = {
    {"channels", lay::RootChannels, lay::ChannelSize},
    {"cameras", lay::RootCameras, lay::CameraSize},
    {"ikRecords", lay::RootIkRecords, lay::IkRecordSize},
    {"lights", lay::RootLights, lay::LightSize},
    {"images", lay::RootImages, lay::ImageSize},
    {"effects", lay::RootEffects, lay::EffectSize},
    {"materials", lay::RootMaterials, lay::MaterialSize},
    {"geometries", lay::RootGeometries, lay::GeometrySize},
    {"controllers", lay::RootControllers, lay::ControllerSize},
    {"nodeLibraries", lay::RootNodeLibraries, lay::NodeLibrarySize},
    {"externalFiles", lay::RootExternalFiles, lay::ExternalFileSize},
    {"nodeBindings", lay::RootNodeBindings, lay::NodeBindingSize},
};

// Offsets may point backwards, so stored nodes can form a loop; the limit turns that endless
// recursion into a refusal. The messages below spell out 256 and have to change with it.
constexpr uint32_t MaxDepth = 256;

void putText(Json::Value& json, const char* key, const std::string& text)
{
    if (!text.empty()) {
        json[key] = text;
    }
}

// A vector member, left out when it holds the default value.
void putFloats(Json::Value& json, const char* key, const View& view, uint32_t at, const std::vector<float>& fallback)
{
    // The fallback sets how many floats are read as well as what counts as default. One differing
    // component writes the whole vector: a position of (0, 2.5, 0) gives [0, 2.5, 0].
    Json::Value values(Json::arrayValue);
    bool isDefault = true;
    for (uint32_t i = 0; i < fallback.size(); ++i) {
        const float value = view.f32(at + 4 * i);
        isDefault = isDefault && value == fallback[i];
        // Whole numbers print without a fraction, as people write them.
        if (value == static_cast<float>(static_cast<int32_t>(value))) {
            values.append(static_cast<int32_t>(value));
        } else {
            values.append(value);
        }
    }
    if (!isDefault) {
        json[key] = values;
    }
}

// Declared ahead because nodes hold instances, and an instance of type 15 holds nodes again.
Json::Value nodesJson(const View& view, uint32_t field, uint32_t depth);
Json::Value nodeJson(const View& view, uint32_t record, uint32_t depth);

// The data an instance entry points at.
uint32_t instanceData(const View& view, uint32_t entry)
{
    // An entry is a type word followed by a signed offset counted from that second word: entry
    // 0x100 with 0x3c stored leads to 0x140. Just the start is checked here; later reads are
    // checked by View.
    const int64_t data = static_cast<int64_t>(entry) + 4 + static_cast<int32_t>(view.u32(entry + 4));
    if (data <= 0 || data >= view.size()) {
        refuse(format("instance at 0x%x points outside the file", entry));
    }
    return static_cast<uint32_t>(data);
}

Json::Value instancesJson(const View& view, uint32_t field, uint32_t depth);

// Picks the record layout by type, as the same member sits at different offsets from case to case.
// Defaults are left out, so a missing layer or index means 0 and a missing visible means true.
// Nested content recurses with depth + 1.
Json::Value instanceJson(const View& view, int32_t type, uint32_t at, uint32_t depth)
{
    if (depth > MaxDepth) {
        refuse("the node tree is deeper than 256 levels");
    }
    Json::Value instance(Json::objectValue);
    instance["type"] = type;
    switch (type) {
    case 4:
        putText(instance, "ref", view.string(at + 4));
        if (const auto layer = static_cast<int32_t>(view.u32(at + 8)); layer != 0) {
            instance["layer"] = layer;
        }
        return instance;
    case 12:
        putText(instance, "ref", view.string(at));
        return instance;
    case 13:
        putText(instance, "file", view.string(at));
        putText(instance, "ref", view.string(at + 4));
        if (const auto layer = static_cast<int32_t>(view.u32(at + 16)); layer != 0) {
            instance["layer"] = layer;
        }
        return instance;
    case 14: {
        putText(instance, "ref", view.string(at));
        const uint32_t count = view.u32(at + 4);
        if (count > 1024) {
            refuse(format("segmented instance at 0x%x claims %u segments", at, count));
        }
        if (count != 0) {
            // The count and the offset after it have the same shape as a type and its offset, so
            // instanceData resolves them too.
            const uint32_t entries = instanceData(view, at + 4);
            if (static_cast<uint64_t>(entries) + 8ull * count > view.size()) {
                refuse(format("segments of the instance at 0x%x leave the file", at));
            }
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t entry = entries + 8 * i;
                instance["segments"].append(
                    instanceJson(view, static_cast<int32_t>(view.u32(entry)), instanceData(view, entry), depth + 1));
            }
        }
        return instance;
    }
    case 15: {
        putText(instance, "file", view.string(at));
        putText(instance, "ref", view.string(at + 4));
        // The node record is embedded at + 8, which puts its child count at + 64 and its instance
        // count at + 72. It is written when it has an id, instances or children; a transform alone
        // does not bring it in.
        if (view.string(at + 8) != "" || view.u32(at + 8 + 64) != 0 || view.u32(at + 8 + 56) != 0) {
            instance["levelNode"] = nodeJson(view, at + 8, depth + 1);
        }
        Json::Value further = nodesJson(view, at + 88, depth + 1);
        if (!further.empty()) {
            instance["levelNodes"] = further;
        }
        Json::Value levels = instancesJson(view, at + 96, depth + 1);
        if (!levels.empty()) {
            instance["levels"] = levels;
        }
        return instance;
    }
    case 16:
        if (const auto index = static_cast<int32_t>(view.u32(at)); index != 0) {
            instance["index"] = index;
        }
        return instance;
    default:
        break;
    }
    putText(instance, "file", view.string(at));
    putText(instance, "ref", view.string(at + 4));
    if (const auto layer = static_cast<int32_t>(view.u32(at + 20)); layer != 0) {
        instance["layer"] = layer;
    }
    if (view.u32(at + 24) == 0) {
        instance["visible"] = false;
    }
    // Bindings are 60 bytes apart and the word at + 8 of each is listed, so binding 2 is read at
    // bindings + 128.
    const auto [bindingCount, bindings] = view.array(at + 12, 60);
    for (uint32_t b = 0; b < bindingCount; ++b) {
        instance["materials"].append(static_cast<int32_t>(view.u32(bindings + 60 * b + 8)));
    }
    return instance;
}

Json::Value instancesJson(const View& view, uint32_t field, uint32_t depth)
{
    Json::Value instances(Json::arrayValue);
    const auto [count, first] = view.array(field, 8);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t entry = first + 8 * k;
        instances.append(instanceJson(view, static_cast<int32_t>(view.u32(entry)), instanceData(view, entry), depth));
    }
    return instances;
}

Json::Value nodeJson(const View& view, uint32_t record, uint32_t depth)
{
    // Depth is not checked here: nodesJson and instanceJson do that with the depth + 1 they are
    // passed.
    Json::Value node(Json::objectValue);
    putText(node, "id", view.string(record));
    putText(node, "name", view.string(record + 4));
    putFloats(node, "position", view, record + 12, {0, 0, 0});
    putFloats(node, "rotation", view, record + 24, {0, 0, 0, 1});
    putFloats(node, "scale", view, record + 40, {1, 1, 1});
    if (view.u32(record + 52) == 0) {
        node["visible"] = false;
    }
    Json::Value children = nodesJson(view, record + 56, depth + 1);
    if (!children.empty()) {
        node["children"] = children;
    }
    Json::Value instances = instancesJson(view, record + 64, depth + 1);
    if (!instances.empty()) {
        node["instances"] = instances;
    }
    return node;
}

Json::Value nodesJson(const View& view, uint32_t field, uint32_t depth)
{
    if (depth > MaxDepth) {
        refuse("the node tree is deeper than 256 levels");
    }
    Json::Value nodes(Json::arrayValue);
    const auto [count, first] = view.array(field, lay::NodeSize);
    for (uint32_t i = 0; i < count; ++i) {
        nodes.append(nodeJson(view, first + i * lay::NodeSize, depth));
    }
    return nodes;
}

std::string treeText(const View& view)
{
    const uint32_t root = view.root();
    Json::Value libraries(Json::arrayValue);
    const auto [count, first] = view.array(root + lay::RootNodeLibraries, lay::NodeLibrarySize);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = first + i * lay::NodeLibrarySize;
        Json::Value library(Json::objectValue);
        putText(library, "id", view.string(record));
        putText(library, "name", view.string(record + 4));
        library["nodes"] = nodesJson(view, record + 8, 0);
        libraries.append(library);
    }
    Json::Value tree(Json::objectValue);
    tree["nodeLibraries"] = libraries;
    const auto [sceneCount, scenes] = view.array(root + lay::RootSceneInstances, lay::SceneInstanceSize);
    for (uint32_t i = 0; i < sceneCount; ++i) {
        const uint32_t entry = scenes + i * lay::SceneInstanceSize;
        Json::Value scene(Json::objectValue);
        scene["type"] = static_cast<int32_t>(view.u32(entry));
        // The ref is taken from the second word of the instance data, where type 4 keeps it,
        // without a look at the stored type.
        putText(scene, "ref", view.string(instanceData(view, entry) + 4));
        tree["scenes"].append(scene);
    }
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    return Json::writeString(builder, tree) + "\n";
}

std::string summaryText(const View& view)
{
    std::string out;
    const uint32_t headerSize = view.u32(lay::HeaderHeaderSize);
    const uint32_t count = view.u32(lay::HeaderRelocationCount);
    // The flags are the upper 16 bits of the word at 4: 0x00020001 prints as 0x0002.
    const uint32_t flags = view.u32(4) >> 16;
    out += format("header\n  flags 0x%04x\n  header size %u\n  total size %u\n  relocations %u\n  base 0x%08x\n", flags,
                  headerSize, view.u32(lay::HeaderTotalSize), count, view.base());
    out += format("  strings 0x%x\n  root 0x%08x\n  tail size %u\n", view.u32(lay::HeaderStringsStart),
                  view.u32(lay::HeaderRoot), view.u32(lay::HeaderTailSize));
    const uint32_t nameAt = view.u32(lay::HeaderDependencyName);
    const uint32_t nameLength = view.u32(nameAt);
    // A length of 0 or 1 leaves no room for a character besides the terminator, so no dependency
    // line is printed. The length is bounded before the string is allocated.
    if (nameLength > 1) {
        if (nameLength > lay::MaxDependencyName || nameAt + 4 + static_cast<uint64_t>(nameLength) > view.size()) {
            refuse(format("dependency name of %u bytes leaves the file", nameLength));
        }
        std::string name(nameLength, '\0');
        for (uint32_t i = 0; i < nameLength; ++i) {
            // Bytes are picked out of whole-word reads: for i = 6 the word starts at nameAt + 8
            // and the shift is 16.
            name[i] = static_cast<char>(view.u32(nameAt + 4 + i - i % 4) >> (8 * (i % 4)));
        }
        out += "  dependency \"" + std::string(name.c_str()) + "\"\n";
    }
    out += "relocations\n";
    for (uint32_t i = 0; i < count; ++i) {
        // Table entries name the places that hold references, not their targets. The slot has to
        // resolve inside the file, while the value found there may point into the dependency.
        const uint32_t slot = view.u32(headerSize + 4 * i);
        const uint32_t stored = view.u32(view.resolve(slot));
        out += format("  0x%08x -> 0x%08x%s\n", slot, stored, view.inDependency(stored) ? " (dependency)" : "");
    }
    const uint32_t root = view.root();
    out += format("root at 0x%x\n  version \"%s\"\n  flags 0x%x\n", root, view.string(root + lay::RootVersion).c_str(),
                  view.u32(root + lay::RootFlags));
    for (const RootArray& entry : RootArrays) {
        // The count alone is printed, but array checks the extent too, so an array that leaves the
        // file ends the summary.
        out += format("  %-14s %u\n", entry.name, view.array(root + entry.field, entry.size).first);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> resourceOf(const std::vector<uint8_t>& file)
{
    // These four bytes open a ZIP local file header. Other input is returned as it is and left for
    // View to judge.
    if (file.size() < 4 || file[0] != 0x50 || file[1] != 0x4b || file[2] != 3 || file[3] != 4) {
        return file;
    }
    auto memory =
        tessel::io::createMemoryReadFile(file.data(), static_cast<tessel::s32>(file.size()), "package", false);
    tessel::io::CZipReader zip(memory, true, true, 0, true);
    // The names are tried in order and the first one found wins, so the unquantized entry is
    // preferred when both are there.
    for (const char* name : {lay::EntryNotQuantized, lay::EntryQuantized}) {
        auto entry = zip.createAndOpenFile(name);
        if (!entry) {
            continue;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(entry->getSize()));
        if (entry->read(bytes.data(), static_cast<tessel::u32>(bytes.size())) != entry->getSize()) {
            refuse(std::string("cannot read the package entry ") + name);
        }
        return bytes;
    }
    refuse("the package holds no resource entry");
}

std::string dumpFile(const std::vector<uint8_t>& file, bool tree)
{
    // Held in a variable of its own because View refers to these bytes until the text is built.
    const std::vector<uint8_t> resource = resourceOf(file);
    const View view(resource);
    return tree ? treeText(view) : summaryText(view);
}

}  // namespace bdae
