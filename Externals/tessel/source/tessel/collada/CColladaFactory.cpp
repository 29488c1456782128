#include "tessel/collada/CColladaFactory.h"

#include <cstring>
#include <string>

#include "tessel/CZkfDevice.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/IFileSystem.h"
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
