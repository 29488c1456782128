/*
 * Serves default material renderers from one Collada file: open hands out a database only when the
 * file's resource is available, and getMaterialRenderer then constructs an effect from it by name.
 */
#include "tessel/collada/CColladaDefaultEffectDatabase.h"

#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/video/CMaterialRenderer.h"

namespace tessel::collada {

std::unique_ptr<video::IDefaultEffectDatabase> CColladaDefaultEffectDatabase::open(
    const char* fileName, video::IMaterialRendererFactory* /*factory*/)
{
    // The manager is checked first, so no database is constructed without one.
    if (fileName == nullptr || CColladaResFileManager::getInstance() == nullptr) {
        return nullptr;
    }
    CColladaDatabase db(fileName);
    if (!db.getResFile()) {
        return nullptr;
    }
    return std::make_unique<CColladaDefaultEffectDatabase>(db);
}

boost::intrusive_ptr<video::CMaterialRenderer> CColladaDefaultEffectDatabase::getMaterialRenderer(
    video::IVideoDriver* driver, const char* effectName)
{
    return m_database.constructEffect(driver, effectName, nullptr);
}

}  // namespace tessel::collada
