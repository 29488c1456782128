// The engine debugger's reports at a break or for every draw: the draw state
// and the attributes of the driver, the current technique and material and
// the lights. The render-target images are with the break itself.

#include <cstdio>
#include <cstring>
#include <map>

#include "tessel/IDevice.h"
#include "tessel/core/plane3d.h"
#include "tessel/debugger/CGPUDebugger.h"
#include "tessel/io/CAttributes.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/io/SAttributeReadWriteOptions.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/SCameraFrustum.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderPass.h"

namespace tessel::debugger {

namespace {

int32_t bitsOf(f32 value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Writes the sixteen elements in the matrix's own index order, with no transposing and no count in
// front, so the reader has to expect exactly sixteen values.
void writeMatrix(zkf::debugger::PacketWriter& packet, const core::matrix4& matrix)
{
    for (u32 i = 0; i < 16; ++i) {
        packet.WriteInt32(bitsOf(matrix[i]));
    }
}

void writePoint(zkf::debugger::PacketWriter& packet, const core::vector3df& point)
{
    packet.WriteInt32(bitsOf(point.X)).WriteInt32(bitsOf(point.Y)).WriteInt32(bitsOf(point.Z));
}

// The one point on three planes; (0, 0, 0) when they do not meet in one.
core::vector3df intersect(const core::plane3df& a, const core::plane3df& b, const core::plane3df& c)
{
    // Cramer's rule for planes of the form Normal · P + D = 0. The determinant is the triple
    // product of the normals, and the cross products weighted by -D give the point. For x = 2, y =
    // 3 and z = 4, the normals are the unit axes and D is -2, -3 and -4; the determinant is 1 and
    // the result (2, 3, 4).
    const core::vector3df bc = b.Normal.crossProduct(c.Normal);
    const f32 determinant = a.Normal.dotProduct(bc);
    // Written as a negated range test so that a NaN determinant is turned away too: both
    // comparisons are false for NaN, and the division below is never reached.
    if (!(determinant > 1e-12f || determinant < -1e-12f)) {
        return core::vector3df(0.0f, 0.0f, 0.0f);
    }
    const core::vector3df ca = c.Normal.crossProduct(a.Normal);
    const core::vector3df ab = a.Normal.crossProduct(b.Normal);
    return (bc * -a.D + ca * -b.D + ab * -c.D) / determinant;
}

// The scale and offset record of an attribute, when the streams carry one.
const video::CVertexStreams::SScaleOffset* valueRange(const video::CVertexStreams& streams, u32 attribute)
{
    // Record 0 belongs to the position; the texture coordinate sets follow from record 1.
    if (attribute == video::EVA_POSITION) {
        return (streams.getFlags() & video::CVertexStreams::EVSF_POSITION_SCALE_OFFSET) != 0
                   ? &streams.getScaleOffsets()[0]
                   : nullptr;
    }
    if (attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD13) {
        const u32 set = attribute - video::EVA_TEXCOORD0;
        // Set n has its flag at bit 3 + n and its record at index n + 1: EVA_TEXCOORD2 tests bit 5
        // and returns record 3. The count is checked first, so a set the streams don't have yields
        // null whatever the flags say.
        if (set < streams.getTexCoordSetCount() && (streams.getFlags() & (1u << (3 + set))) != 0) {
            return &streams.getScaleOffsets()[set + 1];
        }
    }
    return nullptr;
}

}  // namespace

void CGPUDebugger::sendDrawState(uint32_t recordIndex, const SDrawInfo& draw)
{
    SDebuggerLock lock;
    const int32_t recording = m_recording;
    // Recording stays at zero while the report is built and gets its former value back after the
    // send. A return added in between would leave it at zero.
    m_recording = 0;
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    scene::CSceneManager* scene = m_device != nullptr ? m_device->getSceneManager() : nullptr;

    m_packet.Begin(EOM_DRAW_STATE).WriteUInt32(recordIndex);
    scene::ICameraSceneNode* camera = scene != nullptr ? scene->getActiveCamera().get() : nullptr;
    m_packet.WriteUInt8(camera != nullptr ? 1 : 0);
    if (camera != nullptr) {
        m_packet.WriteInt32(bitsOf(camera->getNearValue()))
            .WriteInt32(bitsOf(camera->getFarValue()))
            .WriteInt32(bitsOf(camera->getAspectRatio()))
            .WriteInt32(bitsOf(camera->getFOV()))
            .WriteUInt8(camera->isOrthogonal() ? 1 : 0);
        writeMatrix(m_packet, camera->getAbsoluteTransformation());
        const scene::SCameraFrustum& frustum = camera->getViewFrustum();
        const core::plane3df* planes = frustum.planes;
        using F = scene::SViewFrustum;
        // The order of the rows is the order in which corners are sent: the four far ones, then
        // the four near ones, each group going left top, left bottom, right top, right bottom. A
        // row names one plane from each opposing pair, so the three meet in a single point for an
        // ordinary frustum.
        const u32 corners[8][3] = {
            {F::VF_FAR_PLANE, F::VF_TOP_PLANE, F::VF_LEFT_PLANE},
            {F::VF_FAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_LEFT_PLANE},
            {F::VF_FAR_PLANE, F::VF_TOP_PLANE, F::VF_RIGHT_PLANE},
            {F::VF_FAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_RIGHT_PLANE},
            {F::VF_NEAR_PLANE, F::VF_TOP_PLANE, F::VF_LEFT_PLANE},
            {F::VF_NEAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_LEFT_PLANE},
            {F::VF_NEAR_PLANE, F::VF_TOP_PLANE, F::VF_RIGHT_PLANE},
            {F::VF_NEAR_PLANE, F::VF_BOTTOM_PLANE, F::VF_RIGHT_PLANE},
        };
        // Every camera of this engine keeps a frustum.
        m_packet.WriteUInt8(1);
        for (const auto& corner : corners) {
            writePoint(m_packet, intersect(planes[corner[0]], planes[corner[1]], planes[corner[2]]));
        }
    }
    const core::matrix4 identity;
    // Projection, view, world is the order in the packet. Without a driver three identities are
    // written, so the layout stays the same.
    for (u32 slot : {video::ETS_PROJECTION, video::ETS_VIEW, video::ETS_WORLD}) {
        writeMatrix(m_packet, driver != nullptr ? driver->getTransform(static_cast<video::E_TRANSFORMATION_STATE>(slot))
                                                : identity);
    }

    const video::CVertexStreams* streams = draw.streams;
    // Turns stored positions into real ones: scale on the diagonal, offset in the translation
    // elements. With scale 0.5 and offset 10 on an axis, a stored 4 becomes 12. It stays the
    // identity when the positions are not packed this way.
    core::matrix4 decoding;
    if (streams != nullptr && (streams->getFlags() & video::CVertexStreams::EVSF_POSITION_SCALE_OFFSET) != 0) {
        const video::CVertexStreams::SScaleOffset& record = streams->getScaleOffsets()[0];
        decoding[0] = record.Scale.X;
        decoding[5] = record.Scale.Y;
        decoding[10] = record.Scale.Z;
        decoding[12] = record.Offset.X;
        decoding[13] = record.Offset.Y;
        decoding[14] = record.Offset.Z;
    }
    writeMatrix(m_packet, decoding);

    // Each buffer's record goes out once, with its contents; the streams
    // name it by its place among the records written.
    std::map<const video::IBuffer*, u32> written;
    // A count of zero for missing streams also keeps both loops below from dereferencing the null
    // pointer.
    const u32 count = streams != nullptr ? streams->getStreamCount() : 0;
    m_packet.WriteInt32(static_cast<int32_t>(count));
    for (u32 i = 0; i < count; ++i) {
        const video::IBuffer* buffer = streams->getStreams()[i].Buffer.get();
        // For streams on buffers A, A, B the first gets record 0, the second just a zero byte and
        // the third record 1; the loop further down then names them 0, 0 and 1. The index is read
        // before the insertion, while the map's size still equals the next free place.
        if (buffer != nullptr && written.find(buffer) == written.end()) {
            const u32 index = static_cast<u32>(written.size());
            written.emplace(buffer, index);
            writeBufferRecord(buffer, true);
        } else {
            m_packet.WriteUInt8(0);
        }
    }
    m_packet.WriteInt32(streams != nullptr ? static_cast<int32_t>(streams->getVertexCount()) : 0)
        .WriteInt32(streams != nullptr ? static_cast<int32_t>(streams->getTexCoordSetCount()) : 0)
        .WriteInt32(static_cast<int32_t>(count));
    for (u32 i = 0; i < count; ++i) {
        const video::SVertexStream& stream = streams->getStreams()[i];
        m_packet.WriteUInt32(static_cast<u32>(stream.Attribute))
            .WriteUInt32(static_cast<u32>(stream.ComponentType))
            .WriteInt16(static_cast<int16_t>(stream.ComponentCount))
            .WriteInt16(static_cast<int16_t>(stream.Stride))
            .WriteInt32(static_cast<int32_t>(stream.Offset));
        const auto found = written.find(stream.Buffer.get());
        // All bits set marks a stream without a buffer, since 0 is a valid record index.
        m_packet.WriteUInt32(stream.Buffer && found != written.end() ? found->second : 0xFFFFFFFFu);
        const video::CVertexStreams::SScaleOffset* range = valueRange(*streams, stream.Attribute);
        m_packet.WriteUInt8(range != nullptr ? 1 : 0);
        if (range != nullptr) {
            // Sent as two ends rather than as offset and scale: the decoded values of a stored 0
            // and a stored 1. Offset 10 with scale 4 gives 10 and 14.
            writePoint(m_packet, range->Offset);
            writePoint(m_packet, range->Offset + range->Scale);
        }
    }

    const video::SIndexStream* primitives = draw.primitives;
    const u32 vertexCount = streams != nullptr ? streams->getVertexCount() : 0;
    // A draw without an index buffer reports the number of vertices here.
    const u32 indexCount = primitives->Buffer ? primitives->IndexCount : vertexCount;
    m_packet.WriteUInt32(static_cast<u32>(primitives->PrimitiveType))
        .WriteUInt32(static_cast<u32>(primitives->IndexType))
        .WriteInt32(static_cast<int32_t>(primitives->Offset))
        .WriteInt32(static_cast<int32_t>(video::getPrimitiveCount(primitives->PrimitiveType, primitives->IndexCount)))
        .WriteInt32(static_cast<int32_t>(indexCount))
        .WriteInt32(static_cast<int32_t>(primitives->FirstVertex))
        .WriteInt32(static_cast<int32_t>(vertexCount));
    writeBufferRecord(primitives->Buffer.get(), true);
    Send(m_packet);
    m_recording = recording;
}

void CGPUDebugger::sendDriverAttributes()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    SDebuggerLock lock;
    sendAttributesXML(EOM_DRIVER, *driver);
}

// Sends the technique as nested groups: the technique's name outside, one "Pass n" group per pass
// inside, each holding that pass's render state. Nothing is sent when the driver, its current
// material or the material's renderer is missing.
void CGPUDebugger::sendTechniqueAttributes()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const video::CMaterial* material = driver != nullptr ? driver->getCurrentMaterial() : nullptr;
    const video::CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    SDebuggerLock lock;
    const u8 technique = driver->getCurrentTechnique();
    const video::CMaterialRenderer::STechniqueEntry* entry = renderer->getTechnique(technique);
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    // A technique without an entry or text still opens a group, with an empty name, so the
    // endGroup after the loop always has its partner.
    attributes->beginGroup(entry != nullptr && entry->text != nullptr ? entry->text : "");
    for (u8 pass = 0; pass < renderer->getPassCount(technique); ++pass) {
        char name[16];
        std::snprintf(name, sizeof name, "Pass %hhu", pass);
        attributes->beginGroup(name);
        // A missing pass leaves its group empty instead of dropping it, so the numbers of the
        // later passes still match their indices.
        if (const video::SRenderPass* state = renderer->getPass(technique, pass)) {
            state->renderState.serializeAttributes(attributes.get());
        }
        attributes->endGroup();
    }
    attributes->endGroup();
    sendAttributes(EOM_TECHNIQUE, *attributes);
}

void CGPUDebugger::sendMaterialAttributes()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    const video::CMaterial* material = driver != nullptr ? driver->getCurrentMaterial() : nullptr;
    if (material == nullptr) {
        return;
    }
    SDebuggerLock lock;
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    io::SAttributeReadWriteOptions options;
    // The debugger's own option flags go along to the material, which decides with them how it
    // writes its attributes.
    options.Flags = m_attributeOptions;
    material->serializeAttributes(attributes.get(), &options);
    sendAttributes(EOM_MATERIAL, *attributes);
}

// Gathers the bound dynamic lights into a single message, one group each. With no lights bound the
// message still goes out, without groups; only a missing driver suppresses it.
void CGPUDebugger::sendLightAttributes()
{
    video::IVideoDriver* driver = m_device != nullptr ? m_device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return;
    }
    SDebuggerLock lock;
    const boost::intrusive_ptr<io::CAttributes> attributes = new io::CAttributes(driver);
    io::SAttributeReadWriteOptions options;
    options.Flags = m_attributeOptions;
    for (u32 i = 0; i < driver->getBoundDynamicLightCount(); ++i) {
        video::CLight* light = driver->getDynamicLight(i);
        // An empty slot is skipped but keeps its number: with slots 0 and 2 filled, the groups are
        // "Light 0" and "Light 2".
        if (light == nullptr) {
            continue;
        }
        char name[24];
        std::snprintf(name, sizeof name, "Light %d", static_cast<int>(i));
        attributes->beginGroup(name);
        light->serializeAttributes(attributes.get(), &options);
        attributes->endGroup();
    }
    sendAttributes(EOM_LIGHTS, *attributes);
}

}  // namespace tessel::debugger
