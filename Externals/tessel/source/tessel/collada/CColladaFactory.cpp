#include "tessel/collada/CColladaFactory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/CZkfDevice.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CIKSolver.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

namespace {

// At namespace scope so that it exists before main and before any thread.
CColladaFactory DefaultColladaFactory;

// Image records: id at 0, name at 4, the image file's path at 8.
constexpr u32 ImagePathField = 8;

// The name under which the renderer manager keeps the pink fallback.
constexpr const char* PinkWireFrameRenderer = "Material PinkWireFrame";

s32 readS32(const u8* bytes)
{
    s32 value;
    std::memcpy(&value, bytes, 4);
    return value;
}

f32 readF32(const u8* bytes)
{
    f32 value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// IK setup records and the blocks they reach; offsets in bytes.
constexpr u32 IkSetupZeroWord = 8;
constexpr u32 IkSetupBlock = 12;
constexpr u32 IkBlockSize = 20;
constexpr u32 IkBlockRecordIndex = 4;
constexpr u32 IkBlockConstraints = 8;
constexpr u32 IkBlockChain = 16;
constexpr u32 IkChainSize = 8;
constexpr u32 IkConstraintSize = 12;
constexpr u32 IkRecordJoints = 8;
constexpr u32 IkJointSize = 8;
constexpr u32 IkAxisDataSize = 24;

io::IFileSystem* fileSystemOf(video::IVideoDriver* driver)
{
    if (driver != nullptr && driver->getDevice() != nullptr && driver->getDevice()->getFileSystem() != nullptr) {
        return driver->getDevice()->getFileSystem();
    }
    CColladaResFileManager* manager = CColladaResFileManager::getInstance();
    return manager != nullptr ? manager->getFileSystem() : nullptr;
}

}  // namespace

CColladaFactory& CColladaFactory::getDefault()
{
    return DefaultColladaFactory;
}

bool CColladaFactory::useImageIdAsTextureName(const CColladaDatabase& /*db*/, const u8* /*image*/)
{
    return false;
}

boost::intrusive_ptr<video::ITexture> CColladaFactory::createTexture(const CColladaDatabase& db,
                                                                     video::IVideoDriver* driver, const u8* image)
{
    const char* path = image != nullptr ? db.getString(image + ImagePathField) : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (path == nullptr || textures == nullptr) {
        return nullptr;
    }
    const char* name = db.getFactory().useImageIdAsTextureName(db, image) ? db.getId(image) : nullptr;
    io::IFileSystem* fileSystem = fileSystemOf(driver);
    if (fileSystem != nullptr) {
        const std::string beside = fileSystem->getFileDir(db.getFileName()) + "/" + path;
        if (boost::intrusive_ptr<video::ITexture> texture = textures->getTexture(beside.c_str(), name)) {
            return texture;
        }
    }
    return textures->getTexture(path, name);
}

const char* CColladaFactory::getMaterialRendererName(const CColladaDatabase& /*db*/, const char* effectId,
                                                     const char* /*fileName*/)
{
    return effectId;
}

s32 CColladaFactory::getTechniqueIndex(const CColladaDatabase& /*db*/, const u8* /*effect*/,
                                       std::span<const char* const> names)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != nullptr && std::strcmp(names[i], "LowEnd") == 0) {
            return static_cast<s32>(i);
        }
    }
    return 0;
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(
    const CColladaDatabase& /*db*/, video::IVideoDriver* driver, const u8* /*effect*/, const char* /*effectId*/,
    const char* /*fileName*/, CRootSceneNode* /*root*/)
{
    if (driver == nullptr || driver->getMaterialRendererManager() == nullptr) {
        return nullptr;
    }
    return driver->getMaterialRendererManager()->createInvalidRenderer(driver, PinkWireFrameRenderer);
}

SBufferDescriptor CColladaFactory::getVertexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/)
{
    return {4, false, 6};
}

SBufferDescriptor CColladaFactory::getIndexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/)
{
    return {4, false, 6};
}

SStreamDescriptor CColladaFactory::getNodeStreamDescriptor(const CColladaDatabase& /*db*/, const u8* /*parameters*/)
{
    return {2, 2, false};
}

SStreamDescriptor CColladaFactory::getSegmentedMeshStreamDescriptor(const CColladaDatabase& /*db*/,
                                                                    const u8* /*instance*/)
{
    return {2, 2, false};
}

SStreamDescriptor CColladaFactory::getControllerVertexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                                       const u8* /*controller*/)
{
    return {2, 2, false};
}

SStreamDescriptor CColladaFactory::getControllerIndexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                                      const u8* /*controller*/)
{
    return {4, 2, false};
}

bool CColladaFactory::getMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*geometry*/)
{
    return true;
}

bool CColladaFactory::getNodeSharingFlag(const CColladaDatabase& /*db*/, const u8* /*parameters*/)
{
    return true;
}

bool CColladaFactory::getSegmentedMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*instance*/)
{
    return true;
}

bool CColladaFactory::isSharingProcessBuffer(const CColladaDatabase& /*db*/, const u8* /*controller*/)
{
    return true;
}

bool CColladaFactory::shouldLoadExternalFiles(const CColladaDatabase& /*db*/)
{
    return true;
}

u32 CColladaFactory::getExternalFileLoadFlags(const CColladaDatabase& /*db*/, const char* /*fileName*/, u32 flags)
{
    return flags;
}

u32 CColladaFactory::getExternalSceneFlags(const CColladaDatabase& /*db*/, const CColladaDatabase& /*external*/,
                                           u32 flags)
{
    return flags | 0x40;
}

bool CColladaFactory::attachesInstancesToRoot(const CColladaDatabase& /*db*/, const u8* /*node*/)
{
    return false;
}

bool CColladaFactory::shouldConstructExternalAnimator(const CColladaDatabase& /*db*/)
{
    return true;
}

boost::intrusive_ptr<IReferenceCounted> CColladaFactory::createExtraObject(const CColladaDatabase& /*db*/,
                                                                           const u8* /*record*/)
{
    return nullptr;
}

boost::intrusive_ptr<scene::CIKSolver> CColladaFactory::createIKSolver(const CColladaDatabase& db, const u8* setup)
{
    if (!db.contains(setup, IkSetupBlock + 4)) {
        return nullptr;
    }
    const u8* block =
        readS32(setup + IkSetupZeroWord) == 0 ? db.getSelfRelative(setup + IkSetupBlock, IkBlockSize) : nullptr;
    const u8* chain =
        block != nullptr && readS32(block) == 1 ? db.getSelfRelative(block + IkBlockChain, IkChainSize) : nullptr;
    if (chain == nullptr || readS32(chain) != 1) {
        return nullptr;
    }
    boost::intrusive_ptr<scene::CIKSolver> solver(new scene::CIKSolver(db.getString(chain + 4), 1));
    const std::vector<scene::CIKSolver::SJoint> defaults = scene::CIKSolver::makeDefaultJoints(1);
    // The index comes from the file: one outside the records is logged there
    // and leaves every axis at its default.
    const u8* record = db.getIKRecord(readS32(block + IkBlockRecordIndex));
    for (u32 c = 0;; ++c) {
        const u8* entry = db.getArrayElement(block + IkBlockConstraints, IkConstraintSize, c);
        if (entry == nullptr) {
            break;
        }
        if (entry[0] == 0) {
            continue;
        }
        const u8 joint = entry[2];
        const u8 axis = entry[3];
        if (joint >= defaults.size() || axis >= 3) {
            os::Printer::logf(ELL_WARNING, "IK chain %s: constraint on axis %u of joint %u skipped",
                              solver->getName().c_str(), axis, joint);
            continue;
        }
        const u8* jointData =
            db.getArrayElement(record != nullptr ? record + IkRecordJoints : nullptr, IkJointSize, joint);
        const u8* axisData = db.getArrayElement(jointData, IkAxisDataSize, axis);
        const scene::CIKSolver::SAxisInfo& fallback = defaults[joint][axis];
        if (!fallback.IsActive || axisData == nullptr || readS32(axisData) != 1) {
            continue;
        }
        const core::vector3df vector(readF32(axisData + 4), readF32(axisData + 8), readF32(axisData + 12));
        solver->setAxisLimits(joint, axis, vector, entry[1] != 0, std::max(readF32(entry + 4), fallback.LowerBound),
                              std::min(readF32(entry + 8), fallback.UpperBound));
    }
    return solver;
}

void* CColladaFactory::reserved3(const CColladaDatabase& /*db*/, void* /*value*/)
{
    return nullptr;
}

s32 CColladaFactory::reserved13(const CColladaDatabase& /*db*/, u32 /*first*/, u32 /*second*/, u32 /*third*/)
{
    return 0;
}

void* CColladaFactory::reserved33(const CColladaDatabase& /*db*/, void* /*value*/)
{
    return nullptr;
}

void* CColladaFactory::reserved34(const CColladaDatabase& /*db*/, void* /*value*/)
{
    return nullptr;
}

void* CColladaFactory::reserved47(const CColladaDatabase& /*db*/, u32 /*first*/, u32 /*second*/, u32 /*third*/)
{
    return nullptr;
}

}  // namespace tessel::collada
