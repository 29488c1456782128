#include "tessel/collada/CMorphingMesh.h"

#include <utility>

#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

namespace {

constexpr u32 ControllerId = 4;
constexpr u32 ControllerData = 8;
constexpr u32 BlockRecordSize = 24;
// The morph data's weights: {count, self-relative first float}.
constexpr u32 MorphWeights = 24;

// The weights the controller's morph data stores. The data is a block read
// with the file when the load asked for morphs, else read now and kept; its
// count and offset come from the file and are checked against the data's
// size.
bool readWeights(const CColladaDatabase& db, const u8* controller, std::vector<f32>& weights)
{
    const u8* record = db.getSelfRelative(controller + ControllerData, BlockRecordSize);
    if (record == nullptr) {
        return false;
    }
    CColladaResFile& file = *db.getResFile();
    const u32 offset = db.getOffset(record);
    const u32* words = res::onDemandBlock::get(file, offset);
    if (words == nullptr) {
        CColladaOnDemandReader reader(&file);
        words = res::onDemandBlock::load(file, offset, reader, true);
    }
    const auto* data = reinterpret_cast<const u8*>(words);
    const u32 size = res::onDemandBlock::unpackedSize(file.blockFields(offset));
    if (data == nullptr || size < MorphWeights + 8) {
        return false;
    }
    const u32 count = core::loadBytes<u32>(data + MorphWeights);
    const s32 relative = core::loadBytes<s32>(data + MorphWeights + 4);
    if (count == 0) {
        return true;
    }
    const s64 first = static_cast<s64>(MorphWeights + 4) + relative;
    if (relative == 0 || first < 0 || first + static_cast<s64>(count) * 4 > static_cast<s64>(size)) {
        return false;
    }
    weights.resize(count);
    for (u32 i = 0; i < count; ++i) {
        weights[i] = core::loadBytes<f32>(data + first + i * 4);
    }
    return true;
}

}  // namespace

CMorphingMesh::CMorphingMesh(const CColladaDatabase& database, video::IVideoDriver* /*driver*/, const u8* controller,
                             CRootSceneNode* /*root*/)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)), m_Database(database), m_Controller(controller)
{
    const char* id = controller != nullptr ? database.getString(controller + ControllerId) : nullptr;
    m_ObjectId = id != nullptr ? id : "";
    m_FileName = database.getFileName();
    if (controller != nullptr && !readWeights(database, controller, m_Weights)) {
        os::Printer::logf(ELL_ERROR, "database %s: morph %s: its data holds no valid weights", m_FileName.c_str(),
                          m_ObjectId.c_str());
    }
}

CMorphingMesh::CMorphingMesh(std::vector<f32> weights, std::string objectId, std::string fileName)
    : IColladaMesh(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(boost::intrusive_ptr<CColladaResFile>()),
      m_Weights(std::move(weights)),
      m_ObjectId(std::move(objectId)),
      m_FileName(std::move(fileName))
{
}

CMorphingMesh::~CMorphingMesh()
{
    if (m_Root != nullptr) {
        m_Root->removeMorph(this);
    }
}

f32 CMorphingMesh::getWeight(s32 index) const
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::getWeight(%i) failed\n ObjectID: %s\n Filename: %s",
                   index, m_ObjectId.c_str(), m_FileName.empty() ? "(null)" : m_FileName.c_str());
    return inside ? m_Weights[static_cast<size_t>(index)] : 0.0f;
}

void CMorphingMesh::setWeight(s32 index, f32 value)
{
    const bool inside = index >= 0 && index < getWeightCount();
    ZKF_ASSERT_MSG(inside, "[Tessel: Warning] - CMorphingMesh::setWeight(%i, %f) failed\n ObjectID: %s\n Filename: %s",
                   index, static_cast<double>(value), m_ObjectId.c_str(),
                   m_FileName.empty() ? "(null)" : m_FileName.c_str());
    if (!inside || m_Weights[static_cast<size_t>(index)] == value) {
        return;
    }
    m_Weights[static_cast<size_t>(index)] = value;
    m_BlendOutOfDate = true;
}

boost::intrusive_ptr<scene::IMesh> CMorphingMesh::clone() const
{
    boost::intrusive_ptr<CMorphingMesh> copy(new CMorphingMesh(m_Weights, m_ObjectId, m_FileName));
    copy->m_Database = m_Database;
    copy->m_Controller = m_Controller;
    copy->m_Streams[0] = m_Streams[0];
    copy->m_Streams[1] = m_Streams[1];
    copy->m_Sharing = m_Sharing;
    copy->copyEntriesFrom(*this);
    return copy;
}

}  // namespace tessel::collada
