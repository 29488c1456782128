#include "bdae/Scene.h"

#include "bdae/Writer.h"
#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace lay = tessel::collada::res::layout;

namespace {

constexpr uint32_t InstanceDataSize = 28;
constexpr uint32_t IkJointSize = 8;
constexpr uint32_t IkAxisSize = 24;

// An empty text is a null reference, as readers expect of absent fields.
void putText(Writer& writer, uint32_t field, const std::string& text)
{
    if (!text.empty()) {
        writer.putString(field, text);
    }
}

void putFloats(Writer& writer, uint32_t field, const float* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        writer.putF32(field + 4 * static_cast<uint32_t>(i), values[i]);
    }
}

uint32_t rootArray(Writer& writer, uint32_t rootField, size_t count, uint32_t size)
{
    return count == 0 ? 0 : writer.allocateArray(Writer::Root + rootField, static_cast<uint32_t>(count), size);
}

void putInstances(Writer& writer, uint32_t field, const std::vector<Instance>& instances)
{
    if (instances.empty()) {
        return;
    }
    const uint32_t entries =
        writer.allocateArray(field, static_cast<uint32_t>(instances.size()), lay::InstanceEntrySize);
    for (size_t i = 0; i < instances.size(); ++i) {
        const Instance& instance = instances[i];
        const uint32_t entry = entries + static_cast<uint32_t>(i) * lay::InstanceEntrySize;
        const bool levelOfDetail = instance.type == static_cast<int32_t>(lay::LevelOfDetailInstance);
        const uint32_t data = writer.allocate(levelOfDetail ? lay::LevelOfDetailSize : InstanceDataSize);
        writer.putS32(entry, instance.type);
        writer.putSelfRelative(entry + 4, data);
        putText(writer, data, instance.file);
        putText(writer, data + 4, instance.ref);
        if (levelOfDetail) {
            continue;
        }
        // Lights keep their layer right after the reference; geometry,
        // controller and particle instances after their material bindings.
        if (instance.type == 4) {
            writer.putS32(data + 8, instance.layer);
        } else {
            writer.putS32(data + 20, instance.layer);
            writer.putU32(data + 24, 1);
        }
    }
}

}  // namespace

void putNodes(Writer& writer, uint32_t field, const std::vector<Node>& nodes)
{
    if (nodes.empty()) {
        return;
    }
    const uint32_t first = writer.allocateArray(field, static_cast<uint32_t>(nodes.size()), lay::NodeSize);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& node = nodes[i];
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::NodeSize;
        putText(writer, record, node.id);
        putText(writer, record + 4, node.name);
        putFloats(writer, record + 12, node.position.data(), 3);
        putFloats(writer, record + 24, node.rotation.data(), 4);
        putFloats(writer, record + 40, node.scale.data(), 3);
        writer.putU32(record + 52, node.visible ? 1 : 0);
        putNodes(writer, record + lay::NodeChildren, node.children);
        putInstances(writer, record + lay::NodeInstances, node.instances);
    }
}

void putNodeLibraries(Writer& writer, const std::vector<NodeLibrary>& libraries)
{
    const uint32_t first = rootArray(writer, lay::RootNodeLibraries, libraries.size(), lay::NodeLibrarySize);
    for (size_t i = 0; i < libraries.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::NodeLibrarySize;
        putText(writer, record, libraries[i].id);
        putText(writer, record + 4, libraries[i].name);
        putNodes(writer, record + 8, libraries[i].nodes);
    }
}

void putCameras(Writer& writer, const std::vector<Camera>& cameras)
{
    const uint32_t first = rootArray(writer, lay::RootCameras, cameras.size(), lay::CameraSize);
    for (size_t i = 0; i < cameras.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::CameraSize;
        putText(writer, record, cameras[i].id);
        writer.putF32(record + 8, cameras[i].fov);
        writer.putF32(record + 16, cameras[i].nearPlane);
        writer.putF32(record + 20, cameras[i].farPlane);
        putText(writer, record + 48, cameras[i].target);
    }
}

void putLights(Writer& writer, const std::vector<Light>& lights)
{
    const uint32_t first = rootArray(writer, lay::RootLights, lights.size(), lay::LightSize);
    for (size_t i = 0; i < lights.size(); ++i) {
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::LightSize;
        putText(writer, record, lights[i].id);
        writer.putBytes(record + 12, lights[i].color.data(), 3);
        writer.putF32(record + 16, lights[i].intensity);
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
        putText(writer, record + 4, effects[i].id);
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
        writer.putS32(record + 24, materials[i].effectIndex);
    }
}

void putSharedControllers(Writer& writer, const std::vector<SharedController>& controllers)
{
    const uint32_t first = rootArray(writer, lay::RootControllers, controllers.size(), lay::ControllerSize);
    for (size_t i = 0; i < controllers.size(); ++i) {
        const SharedController& controller = controllers[i];
        const uint32_t record = first + static_cast<uint32_t>(i) * lay::ControllerSize;
        writer.putU32(record, 3);
        putText(writer, record + 4, controller.id);
        const uint32_t data = writer.allocate(12);
        writer.putSelfRelative(record + 8, data);
        const auto count = static_cast<uint32_t>(controller.first.size());
        writer.putS32(data, controller.kind);
        writer.putU32(data + 4, count);
        const uint32_t arrays = writer.allocate(16);
        writer.putSelfRelative(data + 8, arrays);
        const uint32_t firstArray = writer.allocate(4 * count);
        const uint32_t secondArray = writer.allocate(4 * static_cast<uint32_t>(controller.second.size()));
        putFloats(writer, firstArray, controller.first.data(), controller.first.size());
        putFloats(writer, secondArray, controller.second.data(), controller.second.size());
        writer.putSelfRelative(arrays + 4, firstArray);
        writer.putSelfRelative(arrays + 12, secondArray);
    }
}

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

void putAnimation(Writer& writer, const Animation& animation)
{
    const uint32_t channels = rootArray(writer, lay::RootChannels, animation.channels.size(), lay::ChannelSize);
    for (size_t i = 0; i < animation.channels.size(); ++i) {
        putText(writer, channels + static_cast<uint32_t>(i) * lay::ChannelSize, animation.channels[i]);
    }
    if (animation.blocks.empty()) {
        return;
    }
    const uint32_t table = writer.allocate(8);
    writer.putSelfRelative(Writer::Root + lay::RootBlockTable, table);
    const uint32_t entries =
        writer.allocateArray(table, static_cast<uint32_t>(animation.blocks.size()), lay::BlockTableEntrySize);
    for (size_t i = 0; i < animation.blocks.size(); ++i) {
        const KeyBlock& block = animation.blocks[i];
        const uint32_t entry = entries + static_cast<uint32_t>(i) * lay::BlockTableEntrySize;
        writer.putS32(entry, block.start);
        writer.putS32(entry + 4, block.end);
        const auto size = static_cast<uint32_t>(4 * block.words.size());
        std::vector<uint8_t> bytes(size);
        for (size_t w = 0; w < block.words.size(); ++w) {
            for (int b = 0; b < 4; ++b) {
                bytes[4 * w + static_cast<size_t>(b)] = static_cast<uint8_t>(block.words[w] >> (8 * b));
            }
        }
        if (animation.storage == BlockStorage::Inline) {
            const uint32_t data = writer.allocate(size);
            writer.putBytes(data, bytes.data(), size);
            writer.putInlineBlock(entry + 8, data, size);
            continue;
        }
        writer.putTailBlock(entry + 8, bytes, {}, animation.storage == BlockStorage::Packed);
    }
}

std::vector<uint8_t> buildResource(const Scene& scene)
{
    Writer writer(0);
    if (!scene.dependency.empty()) {
        writer.setDependency(scene.dependency);
    }
    putText(writer, Writer::Root + lay::RootVersion, scene.version);
    uint32_t flags = scene.flags & ~2u;
    if (scene.animation.storage != BlockStorage::Inline) {
        flags |= 2;  // blocks are read from the package
    }
    writer.putU32(Writer::Root + lay::RootFlags, flags);
    putNodeLibraries(writer, scene.nodeLibraries);
    putCameras(writer, scene.cameras);
    putLights(writer, scene.lights);
    putImages(writer, scene.images);
    putEffects(writer, scene.effects);
    putMaterials(writer, scene.materials);
    putSharedControllers(writer, scene.controllers);
    putIkRecords(writer, scene.ikRecords);
    putExternalFiles(writer, scene.externalFiles);
    putNodeBindings(writer, scene.nodeBindings);
    putAnimation(writer, scene.animation);
    return writer.finish();
}

}  // namespace bdae
