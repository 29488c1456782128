/*
 * Presents several exchangeable segment meshes as one skinned mesh whose buffers are groups of the
 * segments' buffers. The constructor checks the file record once, fills a slot for each segment
 * with its named variant and rebuilds the groups; later changes set a rebuild bit that is acted on
 * when the mesh registers or a buffer's state is asked for. While animating, the skinning state is
 * handed down to the segments. For groups skinned on the processor, the driver then lends memory
 * and each member writes its vertices into its own stretch of it. Group indices are therefore
 * valid only until the next rebuild.
 */
#include "tessel/collada/CSegmentedMesh.h"

#include <algorithm>
#include <cstring>

#include "tessel/collada/CDelegatingColladaFactory.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

namespace {

// Position, Normal, Tangent0-3 and Binormal0-3: what skinning rewrites.
constexpr u32 SkinnableAttributes = 0x03FC8001u;
// The segment count lies at 0, the reference to the segments at 4 and the number of empty slots at
// 8.
constexpr u32 RecordSize = 12;
// The key lies at 0, the name of the starting variant at 4, the variant count at 8 and the
// reference to the variants at 12.
constexpr u32 SegmentRecordSize = 16;
// The reference to the instance record lies at 4.
constexpr u32 VariantRecordSize = 8;
// The variant's name lies at 4.
constexpr u32 InstanceRecordSize = 28;
// Beyond this many empty slots a record is taken as damaged.
constexpr s32 MaxExtraSlots = 1024;

// Variant meshes are built with the buffer and stream policies of their
// own, so that every variant can be copied into combined buffers; the rest
// is the database factory's.
class CSegmentFactory : public CDelegatingColladaFactory {
public:
    using CDelegatingColladaFactory::CDelegatingColladaFactory;

    // The answer does not depend on the geometry, since buffers of different variants must be able
    // to lie side by side in one combined buffer.
    SBufferDescriptor getVertexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override
    {
        return {4, false, 6};
    }
    SBufferDescriptor getIndexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override
    {
        return {4, false, 6};
    }
    SStreamDescriptor getControllerVertexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                          const u8* /*controller*/) override
    {
        return {4, 2, false};
    }
    SStreamDescriptor getControllerIndexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                         const u8* /*controller*/) override
    {
        return {4, 2, false};
    }
    // These three answers ignore the record as well, so each variant is built under the same
    // sharing rule.
    bool getMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override { return true; }
    bool isSharingProcessBuffer(const CColladaDatabase& /*db*/, const u8* /*controller*/) override { return true; }
    bool getSegmentedMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*instance*/) override { return true; }
};

}  // namespace

// A record that fails the check leaves the mesh without segments and not valid; the queries then
// answer null, zero or -1 instead of reading the file.
CSegmentedMesh::CSegmentedMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* instance,
                               CRootSceneNode* root, bool sharing, const SStreamDescriptor& streams, bool group)
    : ISkinnedMesh(
          core::aabbox3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f)),
      m_Database(database),
      m_Driver(driver),
      m_Record(instance),
      m_Owner(root),
      m_ProcessDescriptor(streams)
{
    m_SegmentBox = CMeshBase::getBoundingBox();
    if (!checkRecord()) {
        return;
    }
    // Has to be set, along with the segment count, before the loop below: segmentRecord returns
    // null until both are in place.
    m_Valid = true;
    m_DescribedSegments = core::loadBytes<s32>(m_Record);
    // Three described segments and two empty slots make five. The extra slots come last and have
    // no record, so no variant can be built for them from the file.
    setSegmentCount(static_cast<u32>(m_DescribedSegments + core::loadBytes<s32>(m_Record + 8)), false);
    for (s32 i = 0; i < m_DescribedSegments; ++i) {
        const char* name = m_Database.getString(segmentRecord(i) + 4);
        // A missing or unknown name gives -1 and leaves the slot empty. Notification is off so
        // that the groups are rebuilt once after the loop, not once for each segment.
        setSegmentVariant(i, name != nullptr ? findVariant(i, name) : -1, false);
    }
    // Replaces just the group and shared bits and keeps the rest. The rebuild and box bits mark
    // everything as out of date before the first rebuild.
    m_SkinFlags = (m_SkinFlags & ~(ESMF_GROUP | ESMF_SHARED)) | (group ? ESMF_GROUP : 0u) |
                  (sharing ? ESMF_SHARED : 0u) | ESMF_REBUILD | ESMF_BOX_DIRTY;
    rebuild(sharing);
}

CSegmentedMesh::~CSegmentedMesh()
{
    releaseLayoutKey();
}

// Every count and reference the mesh will follow is checked once here, so
// that the queries below only index what lies in the file.
bool CSegmentedMesh::checkRecord()
{
    const char* file = m_Database.getFileName();
    if (m_Record == nullptr || !m_Database.contains(m_Record, RecordSize)) {
        os::Printer::logf(ELL_ERROR, "database %s: segmented mesh record lies outside the file", file);
        return false;
    }
    const s32 described = core::loadBytes<s32>(m_Record);
    const s32 extra = core::loadBytes<s32>(m_Record + 8);
    // Negative counts must be refused before the casts below, where -1 would become 4294967295.
    if (described < 0 || extra < 0 || extra > MaxExtraSlots) {
        os::Printer::logf(ELL_ERROR, "database %s: segmented mesh with %d segments and %d empty slots", file, described,
                          extra);
        return false;
    }
    // With no segments the reference is not looked at, so it may hold anything.
    if (described > 0 &&
        m_Database.getSelfRelative(m_Record + 4, static_cast<u32>(described) * SegmentRecordSize) == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: the %d segments of a segmented mesh lie outside the file", file,
                          described);
        return false;
    }
    for (s32 i = 0; i < described; ++i) {
        // The array helper is given the address of the count, with the reference right behind it:
        // the record itself for segments, and the segment plus 8 for variants.
        const u8* segment = m_Database.getArrayElement(m_Record, SegmentRecordSize, static_cast<u32>(i));
        // An unreachable segment counts as -1 variants and so takes the same error path as a
        // damaged count.
        const s32 variants = segment != nullptr ? core::loadBytes<s32>(segment + 8) : -1;
        if (variants < 0 ||
            (variants > 0 &&
             m_Database.getSelfRelative(segment + 12, static_cast<u32>(variants) * VariantRecordSize) == nullptr)) {
            os::Printer::logf(ELL_ERROR, "database %s: segment %d of a segmented mesh has %d variants outside the file",
                              file, i, variants);
            return false;
        }
        for (s32 v = 0; v < variants; ++v) {
            const u8* variant = m_Database.getArrayElement(segment + 8, VariantRecordSize, static_cast<u32>(v));
            // The instance record is tested over its full 28 bytes, so that reading a variant's
            // name later stays inside the file.
            if (variant == nullptr || m_Database.getSelfRelative(variant + 4, InstanceRecordSize) == nullptr) {
                os::Printer::logf(ELL_ERROR,
                                  "database %s: variant %d of segment %d of a segmented mesh has no instance record",
                                  file, v, i);
                return false;
            }
        }
    }
    return true;
}

// The limit is the number of segments in the file, not the number of slots: an empty slot is a
// valid slot without a record.
const u8* CSegmentedMesh::segmentRecord(s32 segment) const
{
    if (!m_Valid || segment < 0 || segment >= m_DescribedSegments) {
        return nullptr;
    }
    return m_Database.getArrayElement(m_Record, SegmentRecordSize, static_cast<u32>(segment));
}

// Both indices are checked here, so callers may pass any number, -1 included, and need only test
// for null.
const u8* CSegmentedMesh::variantInstance(s32 segment, s32 variant) const
{
    const u8* record = segmentRecord(segment);
    if (record == nullptr || variant < 0 || variant >= core::loadBytes<s32>(record + 8)) {
        return nullptr;
    }
    const u8* entry = m_Database.getArrayElement(record + 8, VariantRecordSize, static_cast<u32>(variant));
    return entry != nullptr ? m_Database.getSelfRelative(entry + 4, InstanceRecordSize) : nullptr;
}

// Without a record the key is 0, which cannot be told apart from a stored key of 0.
s32 CSegmentedMesh::getSegmentKey(s32 segment) const
{
    const u8* record = segmentRecord(segment);
    return record != nullptr ? core::loadBytes<s32>(record) : 0;
}

s32 CSegmentedMesh::getVariantCount(s32 segment) const
{
    const u8* record = segmentRecord(segment);
    return record != nullptr ? core::loadBytes<s32>(record + 8) : 0;
}

const char* CSegmentedMesh::getVariantName(s32 segment, s32 variant) const
{
    const u8* instance = variantInstance(segment, variant);
    return instance != nullptr ? m_Database.getString(instance + 4) : nullptr;
}

// Compares exactly, case included, and returns the first match when names repeat. Variants without
// a name are passed over.
s32 CSegmentedMesh::findVariant(s32 segment, const char* name) const
{
    if (name == nullptr) {
        return -1;
    }
    const s32 count = getVariantCount(segment);
    for (s32 v = 0; v < count; ++v) {
        const char* text = getVariantName(segment, v);
        if (text != nullptr && std::strcmp(text, name) == 0) {
            return v;
        }
    }
    return -1;
}

s32 CSegmentedMesh::getSegmentVariant(s32 segment) const
{
    return segment >= 0 && static_cast<u32>(segment) < m_Segments.size() ? m_Segments[segment].variant : -1;
}

// Builds the mesh without touching the slot, which lets the material survey build variants that
// are not in use. The database is opened a second time over the same file with the segment factory
// in front, so these policies do not affect other meshes of the file.
boost::intrusive_ptr<scene::IMesh> CSegmentedMesh::buildVariant(s32 segment, s32 variant) const
{
    const u8* instance = variantInstance(segment, variant);
    if (instance == nullptr) {
        return nullptr;
    }
    CSegmentFactory factory(&m_Database.getFactory());
    const CColladaDatabase view(m_Database.getResFile(), &factory);
    return view.constructMeshInstance(m_Driver, instance, m_Owner);
}

// Empties the slot and then fills it with the new variant; -1 just empties it. Asking for the
// current variant does nothing, not even mark a rebuild.
void CSegmentedMesh::setSegmentVariant(s32 segment, s32 variant, bool notify)
{
    if (segment < 0 || static_cast<u32>(segment) >= m_Segments.size()) {
        return;
    }
    SMeshSegment& slot = m_Segments[segment];
    if (variant == slot.variant) {
        return;
    }
    if (slot.mesh) {
        slot.clear();
    }
    // Set before building, so a variant that cannot be built leaves the slot at -1 and a later
    // request for it tries again.
    slot.variant = -1;
    if (variant != -1) {
        if (boost::intrusive_ptr<scene::IMesh> mesh = buildVariant(segment, variant)) {
            slot.mesh = mesh;
            slot.variant = variant;
            // The override is chosen by the material of the mesh's first buffer; further buffers
            // play no part in the choice.
            const boost::intrusive_ptr<video::CMaterial> material =
                mesh->getMeshBufferCount() > 0 ? mesh->getMaterial(0) : nullptr;
            const auto found = slot.overrides.find(material.get());
            slot.override = found != slot.overrides.end() ? found->second.second : nullptr;
        }
    }
    // Without notification the change waits behind this bit until the mesh next registers or a
    // buffer's state is asked for.
    m_SkinFlags |= ESMF_REBUILD;
    if (notify) {
        onPrepareRegister();
    }
    // The new mesh knows nothing of the current skinning state, which is otherwise handed down
    // only while animating.
    if (ISkinnedMesh* skinned = segmentMesh(static_cast<u32>(segment))) {
        skinned->setSkinningActive((m_SkinFlags & ESF_ACTIVE) != 0);
    }
}

// Only stores the pair, replacing an earlier one for the same material. It takes effect when the
// overrides are refreshed or the slot changes its variant.
void CSegmentedMesh::setSegmentOverride(s32 segment, const boost::intrusive_ptr<video::CMaterial>& material,
                                        const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    if (segment < 0 || static_cast<u32>(segment) >= m_Segments.size()) {
        return;
    }
    // The entry holds a reference to the material, so the raw pointer used as key cannot be reused
    // by another material while the entry exists.
    m_Segments[segment].overrides[material.get()] = {material, buffer};
}

// Picks the override again for each described segment, by the material its mesh has now. The
// rebuild bit is set but the rebuild itself is left for later.
void CSegmentedMesh::refreshSegmentOverrides()
{
    m_SkinFlags |= ESMF_REBUILD;
    for (s32 i = 0; i < m_DescribedSegments && static_cast<u32>(i) < m_Segments.size(); ++i) {
        SMeshSegment& slot = m_Segments[i];
        const boost::intrusive_ptr<video::CMaterial> material =
            slot.mesh && slot.mesh->getMeshBufferCount() > 0 ? slot.mesh->getMaterial(0) : nullptr;
        // A slot without a mesh gets no override, even if one is stored under the null material.
        const auto found = slot.mesh ? slot.overrides.find(material.get()) : slot.overrides.end();
        slot.override = found != slot.overrides.end() ? found->second.second : nullptr;
    }
}

// Slots that fall away are cleared before the resize and new ones after it. Only shrinking
// rebuilds at once: new slots are empty and add nothing to the groups.
void CSegmentedMesh::setSegmentCount(u32 count, bool rebuildNow)
{
    // Must be worked out before the resize changes the size.
    const bool shrinking = count < m_Segments.size();
    for (u32 i = count; i < m_Segments.size(); ++i) {
        m_Segments[i].clear();
    }
    const size_t before = m_Segments.size();
    m_Segments.resize(count);
    for (size_t i = before; i < m_Segments.size(); ++i) {
        m_Segments[i].clear();
    }
    if (rebuildNow && shrinking) {
        m_SkinFlags |= ESMF_REBUILD;
        if (updateAllSegments()) {
            m_SkinFlags |= ESMF_REBUILD;
        }
        rebuild((m_SkinFlags & ESMF_SHARED) != 0);
    }
}

// Null covers three cases: no such slot, an empty slot, and a mesh that is not skinned.
ISkinnedMesh* CSegmentedMesh::segmentMesh(u32 segment) const
{
    return segment < m_Segments.size() ? dynamic_cast<ISkinnedMesh*>(m_Segments[segment].mesh.get()) : nullptr;
}

// Builds each variant of the segment in turn just to measure it, so this is costly. The list
// passed in is added to, not cleared, so calls for several segments merge their groups.
void CSegmentedMesh::collectVariantMaterialGroups(s32 segment, std::vector<SVariantMaterialGroup>& groups) const
{
    const s32 count = getVariantCount(segment);
    for (s32 v = 0; v < count; ++v) {
        const boost::intrusive_ptr<scene::IMesh> mesh = buildVariant(segment, v);
        if (!mesh) {
            continue;
        }
        for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
            const boost::intrusive_ptr<video::CMaterial> material = mesh->getMaterial(b);
            const scene::CMeshBuffer* buffer = mesh->getMeshBuffer(b);
            const u32 vertices =
                buffer != nullptr && buffer->getVertexStreams() ? buffer->getVertexStreams()->getVertexCount() : 0;
            const u32 indices = buffer != nullptr ? buffer->getIndexStream().IndexCount : 0;
            SVariantMaterialGroup* found = nullptr;
            // The first group that fits is taken: either the same material, null included, or one
            // that can be batched with it. An order change in the list can thus change the
            // grouping.
            for (SVariantMaterialGroup& group : groups) {
                if (group.material == material || (group.material && material &&
                                                   isBatchCompatible(*group.material, group.material->getTechnique(),
                                                                     *material, material->getTechnique(), 0x22000))) {
                    found = &group;
                    break;
                }
            }
            if (found != nullptr) {
                // The two maxima are kept apart: 300 vertices with 900 indices and 500 with 600
                // give 500 and 900, which need not belong to one buffer.
                found->vertexCount = std::max(found->vertexCount, vertices);
                found->indexCount = std::max(found->indexCount, indices);
            } else {
                groups.push_back({material, vertices, indices});
            }
        }
    }
}

// A segment whose buffers are spread over several groups gets the material of the first of them.
// Null means that it is in no group.
boost::intrusive_ptr<video::CMaterial> CSegmentedMesh::getSegmentMaterial(s32 segment) const
{
    for (const SCombinedBuffer& group : m_CombinedBuffers) {
        for (const auto& member : group.members) {
            if (static_cast<s32>(member.first) == segment) {
                return group.material;
            }
        }
    }
    return nullptr;
}

// Updates the buffers of all skinned segments and reports whether one of them asks for a rebuild.
// It sets no bit on this mesh; the callers do that.
bool CSegmentedMesh::updateAllSegments()
{
    bool changed = false;
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        ISkinnedMesh* mesh = segmentMesh(s);
        if (mesh == nullptr) {
            continue;
        }
        for (u32 b = 0; b < mesh->getMeshBufferCount(); ++b) {
            mesh->updateBuffer(b);
        }
        // Skinned meshes report a changed technique through their rebuild
        // bit; a changed buffer count shows in the layout key too.
        changed = changed || (mesh->getSkinFlags() & ESMF_REBUILD) != 0;
    }
    return changed;
}

// ---- IMesh ----

scene::CMeshBuffer* CSegmentedMesh::getMeshBuffer(u32 index) const
{
    if (index >= m_CombinedBuffers.size()) {
        return nullptr;
    }
    const SCombinedBuffer& group = m_CombinedBuffers[index];
    // A group of kind zero has no buffer of its own and passes on that of its first member; other
    // kinds hold a combined one.
    if (group.kind != 0) {
        return group.meshBuffer.get();
    }
    // The slot count may have dropped since the groups were made, so the stored segment number is
    // checked before use.
    if (group.members.empty() || group.members.front().first >= m_Segments.size()) {
        return nullptr;
    }
    const SMeshSegment& slot = m_Segments[group.members.front().first];
    return slot.mesh ? slot.mesh->getMeshBuffer(group.members.front().second) : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CSegmentedMesh::getMaterial(u32 index) const
{
    return index < m_CombinedBuffers.size() ? m_CombinedBuffers[index].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CSegmentedMesh::getMaterialVertexAttributeMap(u32 index) const
{
    return index < m_CombinedBuffers.size() ? m_CombinedBuffers[index].attributeMap : nullptr;
}

// Changes what the group draws with; the materials of the member meshes stay as they are.
void CSegmentedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                 const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (index < m_CombinedBuffers.size()) {
        m_CombinedBuffers[index].material = material;
        m_CombinedBuffers[index].attributeMap = attributeMap;
    }
}

// The box is worked out only when asked for and out of date, which is why a const method may
// change it.
const core::aabbox3df& CSegmentedMesh::getBoundingBox() const
{
    if ((m_SkinFlags & ESMF_BOX_DIRTY) != 0) {
        recomputeBoundingBox();
    }
    return m_SegmentBox;
}

void CSegmentedMesh::recomputeBoundingBox() const
{
    bool any = false;
    core::aabbox3df box;
    for (const SMeshSegment& slot : m_Segments) {
        if (!slot.mesh) {
            continue;
        }
        const core::aabbox3df& part = slot.mesh->getBoundingBox();
        // An inverted box means that the part has no extent yet; adding it would spoil the result.
        if (part.MinEdge.X > part.MaxEdge.X) {
            continue;
        }
        if (!any) {
            // Starting from the first real part keeps the default extent of the new box out of the
            // result.
            box = part;
            any = true;
        } else {
            box.addInternalBox(part);
        }
    }
    // With no usable part the former box stays, yet the dirty bit is cleared below, so it is not
    // searched again until something marks it.
    if (any) {
        m_SegmentBox = box;
    }
    m_SkinFlags &= ~u32{ESMF_BOX_DIRTY};
}

// The segments are updated first, so that a change they report is covered by the rebuild right
// after.
void CSegmentedMesh::onPrepareRegister()
{
    if (updateAllSegments()) {
        m_SkinFlags |= ESMF_REBUILD;
    }
    rebuild((m_SkinFlags & ESMF_SHARED) != 0);
}

void CSegmentedMesh::onAnimate(f32 timeMs)
{
    // True only when skinning is requested and software skinning is off; the mask holds both bits
    // but the comparison allows just one.
    if ((m_SkinFlags & (ESF_SOFTWARE | ESF_REQUESTED)) == ESF_REQUESTED && (m_SkinFlags & ESMF_CPU_PREPARED) != 0) {
        m_SkinFlags |= ESF_COPY_NODE_MATRIX | ESF_INVERT_NODE_MATRIX | ESMF_BOX_DIRTY;
    }
    // The lock lasts for one call: it is consumed here and the active bit stays as it was. The
    // next call may then set the active bit if skinning is requested.
    if ((m_SkinFlags & ESF_LOCKED) != 0) {
        m_SkinFlags &= ~u32{ESF_LOCKED};
    } else if ((m_SkinFlags & ESF_REQUESTED) != 0) {
        m_SkinFlags |= ESF_ACTIVE;
    }
    // Software skinning moves the vertices themselves, so the box is out of date after each step.
    if ((m_SkinFlags & ESF_SOFTWARE) != 0) {
        m_SkinFlags |= ESMF_BOX_DIRTY;
    }
    // The skinning state is passed on before the segment animates. The two casts are separate
    // because a segment's mesh may offer one interface without the other.
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        if (ISkinnedMesh* mesh = segmentMesh(s)) {
            mesh->setSkinningActive((m_SkinFlags & ESF_ACTIVE) != 0);
        }
        if (auto* mesh = dynamic_cast<IColladaMesh*>(m_Segments[s].mesh.get())) {
            mesh->onAnimate(timeMs);
        }
    }
}

// Prepares one group for the given pass and tells the caller what to do with it. Groups not
// skinned on the processor need only their joints set up, and only for drawing; the others need
// memory from the driver first.
u32 CSegmentedMesh::getBufferState(u32 pass, video::IVideoDriver* driver, u32 index)
{
    // Comes before the index is checked, as a rebuild may change the number and order of the
    // groups.
    if ((m_SkinFlags & ESMF_REBUILD) != 0) {
        rebuild((m_SkinFlags & ESMF_SHARED) != 0);
    }
    if ((m_SkinFlags & ESF_PROCESS) == 0 || index >= m_CombinedBuffers.size()) {
        return EBS_DRAW;
    }
    SCombinedBuffer& group = m_CombinedBuffers[index];
    if ((group.kind & SCombinedBuffer::ECBK_CPU) == 0) {
        if (pass == EBP_DRAW) {
            updateCombinedBuffer(index, pass, driver, false);
        }
        return EBS_DRAW;
    }
    if (driver == nullptr) {
        driver = m_Driver;
    }
    video::CVertexStreams* streams = group.meshBuffer ? group.meshBuffer->getVertexStreams() : nullptr;
    if (driver == nullptr || streams == nullptr) {
        return EBS_DRAW;
    }
    // Asks the driver for room for the group's processed attributes. The answer decides whether
    // the members are written now.
    const u32 result = driver->acquireProcessedBuffer(pass == EBP_REGISTER ? 1 : 0, 0, streams->getVertexCount(),
                                                      processedAttributes(group), *streams, group.processor);
    if ((result & video::CVertexProcessor::EVPR_DONE) != 0) {
        // The flags have one bit for each of the first 32 groups: index 3 sets the value 8. A
        // shift by 32 or more would be undefined, so later groups are not recorded.
        if (index < 32) {
            setBufferFlags(getBufferFlags() | (1u << index));
        }
        updateCombinedBuffer(index, pass, driver, false);
        if ((m_SkinFlags & ESF_SOFTWARE) == 0 && (m_SkinFlags & ESMF_CPU_PREPARED) != 0) {
            m_SkinFlags |= ESMF_BOX_DIRTY;
            recomputeBoundingBox();
            m_SkinFlags |= ESF_COPY_NODE_MATRIX | ESF_INVERT_NODE_MATRIX;
        }
    } else if ((m_SkinFlags & ESMF_OVERRIDE_SERVED) != 0) {
        updateCombinedBuffer(index, pass, driver, true);
        if ((m_SkinFlags & ESMF_COUNTED) == 0) {
            return EBS_UPDATE_BOX;
        }
    }
    return result;
}

u32 CSegmentedMesh::processedAttributes(const SCombinedBuffer& group)
{
    // As the rebuild chose them: a material whose programs name no
    // attributes reads what the members have.
    const u32 read = getTechniqueAttributes(group.material.get());
    // For skinning only positions, normals, tangents and binormals matter; colours and texture
    // coordinates are masked out.
    return (read != 0 ? read : group.attributeMask) & SkinnableAttributes;
}

// Has each member of a group write its skinned data to where the group draws from. With
// overridesOnly set, members lying in the combined buffer are passed over and just those with an
// override are written.
void CSegmentedMesh::updateCombinedBuffer(u32 index, u32 pass, video::IVideoDriver* driver, bool overridesOnly)
{
    const SCombinedBuffer& group = m_CombinedBuffers[index];
    if ((group.kind & SCombinedBuffer::ECBK_CPU) == 0) {
        // Each member's technique writes its joints into the one shared
        // material at the member's palette offset.
        for (const auto& [segment, buffer] : group.members) {
            if (ISkinnedMesh* mesh = segmentMesh(segment)) {
                mesh->setupBuffer(buffer, group.material);
            }
        }
        return;
    }
    video::CVertexStreams* combined = group.meshBuffer ? group.meshBuffer->getVertexStreams() : nullptr;
    const video::SVertexStream* position = combined != nullptr ? combined->getStream(video::EVA_POSITION) : nullptr;
    // Without processed streams of its own (every member served through an
    // override, say) the group still serves its overrides.
    const bool lent = position != nullptr && position != combined->getStreamsEnd() && position->Buffer;
    if (driver == nullptr) {
        driver = m_Driver;
    }
    // One mapping for all members: each member's skinning maps inside it.
    const boost::intrusive_ptr<video::IBuffer> target = lent ? position->Buffer : nullptr;
    const bool mapped = target && target->map(video::EBMA_WRITE, 0, target->getSize(), 0) != nullptr;
    const u32 stride = lent ? position->Stride : 0;
    // The attributes that are redirected below. The arrays of saved streams and marks have one
    // entry for each of these four.
    const u32 replaced[] = {video::EVA_POSITION, video::EVA_NORMAL, video::EVA_TANGENT0, video::EVA_BINORMAL0};
    u32 offset = 0;
    for (const auto& [segment, buffer] : group.members) {
        const SMeshSegment& slot = m_Segments[segment];
        if (!slot.mesh) {
            continue;
        }
        scene::CMeshBuffer* part = slot.mesh->getMeshBuffer(buffer);
        video::CVertexStreams* own = part != nullptr ? part->getVertexStreams() : nullptr;
        const bool served = servedByOverride(segment, buffer);
        // With no combined memory and no override there is nowhere to write this member's
        // vertices.
        if (!lent && !served) {
            continue;
        }
        // Members counted into the combined buffer lie there one after the
        // other; one served through its override takes no room there.
        const u32 size = own != nullptr && !served ? stride * own->getVertexCount() : 0;
        ISkinnedMesh* mesh = segmentMesh(segment);
        // Such a member is not redirected, but the offset still moves on by its size. Otherwise
        // the next member would write over its room: with a stride of 32 and 100 vertices the next
        // one starts at 3200.
        if (mesh == nullptr || own == nullptr || !mesh->isAnyBufferOnCpu()) {
            if (mesh != nullptr) {
                mesh->resetBuffer(buffer);
            }
            offset += size;
            continue;
        }
        video::CVertexStreams* into = combined;
        u32 at = offset;
        if (served) {
            // The override's processed vertices are written while the scene
            // registers, with skinning active, and only when the driver
            // lends them.
            video::CVertexStreams* streams = slot.override->getVertexStreams();
            // Skipping here needs no change to the offset, because a member served through an
            // override has size zero.
            if ((m_SkinFlags & ESF_ACTIVE) == 0 || pass == EBP_DRAW || driver == nullptr) {
                continue;
            }
            const u32 read = getTechniqueAttributes(group.material.get());
            const u32 attributes =
                read != 0 ? read & SkinnableAttributes : slot.override->getProcessBuffer()->getAttributeMask();
            const u32 result = driver->acquireProcessedBuffer(1, 0, own->getVertexCount(), attributes, *streams,
                                                              slot.override->getProcessBufferSlot());
            if ((result & video::CVertexProcessor::EVPR_DONE) == 0) {
                continue;
            }
            // The override's buffer holds this member alone, so its vertices start at zero rather
            // than at the group's offset.
            into = streams;
            at = 0;
        } else if (overridesOnly) {
            // The room is still counted, so that the offset stays right for the members behind it.
            offset += size;
            continue;
        }
        // The member's streams point into the target streams for the
        // duration, so that its skinning writes there directly.
        video::SVertexStream saved[4];
        bool swapped[4] = {};
        for (u32 k = 0; k < 4; ++k) {
            const u32 a = replaced[k];
            video::SVertexStream* from = into->getStream(a);
            video::SVertexStream* to = own->getStream(a);
            // An attribute missing on either side keeps the member's own stream. The attribute is
            // compared as well as the end, so a stream found for another attribute is not used.
            if (from == into->getStreamsEnd() || to == own->getStreamsEnd() || from->Attribute != a ||
                to->Attribute != a || !from->Buffer) {
                continue;
            }
            saved[k] = *to;
            *to = *from;
            // Added to the attribute's own place in the vertex: a normal at 12 in a member
            // starting at 3200 is written from 3212 on.
            to->Offset += at;
            swapped[k] = true;
        }
        // Has to run between the redirection and the restoring, since it is this call that writes
        // through the member's streams.
        mesh->resetBuffer(buffer);
        // Restores just the streams that were redirected; without this the member would go on
        // pointing into the target buffer after the pass.
        for (u32 k = 0; k < 4; ++k) {
            if (swapped[k]) {
                *own->getStream(replaced[k]) = saved[k];
            }
        }
        offset += size;
    }
    // Matches the mapping made before the loop and is left out when that mapping failed.
    if (mapped) {
        target->unmap();
    }
}

// The new descriptor and sharing bit are stored before the rebuild, which runs at once instead of
// waiting for registration.
void CSegmentedMesh::prepareProcessBuffers(video::IVideoDriver* /*driver*/, bool shared, const SStreamDescriptor& own,
                                           const SStreamDescriptor& /*below*/)
{
    m_ProcessDescriptor = own;
    m_SkinFlags = (m_SkinFlags & ~u32{ESMF_SHARED}) | (shared ? ESMF_SHARED : 0u) | ESMF_REBUILD | ESMF_BOX_DIRTY;
    rebuild(shared);
}

// The index names a group; each member carries the index of the buffer within its own segment
// mesh.
void CSegmentedMesh::updateBuffer(u32 index)
{
    if (index >= m_CombinedBuffers.size()) {
        return;
    }
    for (const auto& [segment, buffer] : m_CombinedBuffers[index].members) {
        if (ISkinnedMesh* mesh = segmentMesh(segment)) {
            mesh->updateBuffer(buffer);
        }
    }
}

// Asks about each member's whole mesh, not just the buffer in this group, so one buffer on the
// processor elsewhere in that mesh is enough for a yes.
bool CSegmentedMesh::isBufferOnCpu(u32 index)
{
    if (index >= m_CombinedBuffers.size()) {
        return false;
    }
    bool cpu = false;
    for (const auto& member : m_CombinedBuffers[index].members) {
        if (ISkinnedMesh* mesh = segmentMesh(member.first)) {
            cpu = mesh->isAnyBufferOnCpu() || cpu;
        }
    }
    return cpu;
}

void CSegmentedMesh::setSoftwareSkinning(bool on)
{
    // Bit 0 of the mask must allow it; otherwise neither the segments nor this mesh change, and
    // the caller is not told.
    if ((getCpuMask() & 1u) == 0) {
        return;
    }
    // The segments are switched along with the group mesh, so that both agree on who skins the
    // vertices.
    for (u32 s = 0; s < m_Segments.size(); ++s) {
        if (ISkinnedMesh* mesh = segmentMesh(s)) {
            mesh->setSoftwareSkinning(on);
        }
    }
    ISkinnedMesh::setSoftwareSkinning(on);
}

}  // namespace tessel::collada
