// The Collada factory's default materials.
#include <cstring>
#include <string>

#include "tessel/IDevice.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// The scene of the device whose resource files these are.
scene::CSceneManager* engineScenes()
{
    // Either the manager or its device may be absent; the null that results makes findLightNode
    // return null as well.
    CColladaResFileManager* files = CColladaResFileManager::getInstance();
    IDevice* device = files != nullptr ? files->getDevice() : nullptr;
    return device != nullptr ? device->getSceneManager() : nullptr;
}

}  // namespace

// Makes a material for a renderer that already exists and applies the record's parameters to it.
// An entry whose name the renderer knows is set as a parameter; otherwise it counts only if it
// selects a technique. Technique, group and parameters are in place before the driver commits the
// shader.
boost::intrusive_ptr<video::CMaterial> CColladaFactory::createMaterialFromRenderer(const CColladaDatabase& db,
                                                                                   video::IVideoDriver* driver,
                                                                                   video::CMaterialRenderer* renderer,
                                                                                   const u8* material,
                                                                                   CRootSceneNode* root)
{
    if (renderer == nullptr || material == nullptr) {
        return nullptr;
    }
    boost::intrusive_ptr<video::CMaterial> result = video::CMaterial::allocate(renderer, db.getId(material), 0);
    if (!result) {
        return nullptr;
    }
    const u32 count = core::loadBytes<u32>(material + lay::MaterialParameters);
    for (u32 i = 0; i < count; ++i) {
        const u8* parameter = db.getArrayElement(material + lay::MaterialParameters, lay::EffectParameterSize, i);
        // The count comes from the file; the first entry the database can't resolve ends the loop,
        // and the material keeps what was set before it.
        if (parameter == nullptr) {
            break;
        }
        const char* name = db.getString(parameter);
        const u16 id = name != nullptr ? renderer->getParameterID(name) : video::CMaterialRenderer::INVALID_ID;
        // The name match comes first, so an entry of technique type whose name is also a renderer
        // parameter is set as a parameter and selects nothing.
        if (id != video::CMaterialRenderer::INVALID_ID) {
            setMaterialParameter(db, result.get(), id, parameter, root);
            continue;
        }
        if (core::loadBytes<u32>(parameter + lay::MaterialParameterColladaType) != ECVT_TECHNIQUE) {
            continue;
        }
        // Two strings; the second names the technique.
        const u8* values = db.getSelfRelative(parameter + lay::EffectParameterValues, 8);
        // Each string reference takes 4 bytes, so the second lies at offset 4 of the 8-byte block.
        const char* technique = values != nullptr ? db.getString(values + 4) : nullptr;
        const u8 index =
            technique != nullptr ? renderer->getTechniqueID(technique) : video::CMaterialRenderer::INVALID_TECHNIQUE;
        // An unknown technique name leaves the current choice alone. If several entries name known
        // techniques, the last one wins.
        if (index != video::CMaterialRenderer::INVALID_TECHNIQUE) {
            result->setTechnique(index);
        }
    }
    result->setGroup(material[lay::MaterialGroup]);
    if (driver != nullptr) {
        driver->forceCommitShader(result);
    }
    // The scene's cache learns when it holds the last reference.
    result->setOwner(root);
    return result;
}

// Resolves a material record in three steps: reuse the scene's material of the same id, else find
// the effect and make its renderer, then let createMaterialFromRenderer fill in the values.
// Without a root there is no lookup and each call builds a new material.
boost::intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(const CColladaDatabase& db,
                                                                       video::IVideoDriver* driver, const u8* material,
                                                                       CRootSceneNode* root)
{
    if (material == nullptr) {
        return nullptr;
    }
    // One material per material id in a scene.
    if (root != nullptr) {
        // The id alone decides the match; on a hit the record's effect and the driver are not
        // looked at.
        if (boost::intrusive_ptr<video::CMaterial> made = root->findMaterial(db.getId(material))) {
            return made;
        }
    }
    const char* url = db.getString(material + lay::MaterialEffectUrl);
    // Drops a leading '#', so "#metal" is looked up as "metal". A name without it is used
    // unchanged, and a null url stays null and ends in the error below.
    const char* effectId = url != nullptr && url[0] == '#' ? url + 1 : url;
    const char* file = db.getString(material + lay::MaterialEffectFile);
    const char* materialId = db.getId(material);
    // The effect's file: this one, or the one the record names beside it.
    const CColladaDatabase effects = file != nullptr && *file != '\0' ? CColladaDatabase(db, file) : db;
    // The effect's database may have ended up without a resource file; that case takes the same
    // path as an id that is not found.
    const u8* effect = effectId != nullptr && effects.getResFile() ? effects.getEffect(effectId) : nullptr;
    if (effect == nullptr) {
        os::Printer::logf(ELL_ERROR, "material %s: effect \"%s\" not found", materialId != nullptr ? materialId : "",
                          url != nullptr ? url : "");
        return nullptr;
    }
    // The renderer is built from the effect's database, while the parameter values further down
    // come from the material's own. The two differ when the record names another file.
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        createMaterialRenderer(effects, driver, effect, effectId, effects.getFileName(), root);
    if (!renderer) {
        return nullptr;
    }
    return createMaterialFromRenderer(db, driver, renderer.get(), material, root);
}

// Looks a light up by the part after the first '#': "level.dae#lamp" searches for "lamp", and a
// reference without '#' is searched whole. A node with that id that is not a light gives null, so
// callers may rely on the type.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::findLightNode(scene::CSceneManager* scenes,
                                                                       const char* reference)
{
    if (scenes == nullptr || reference == nullptr) {
        return nullptr;
    }
    const char* hash = std::strchr(reference, '#');
    boost::intrusive_ptr<scene::ISceneNode> node = scenes->getSceneNodeFromUID(hash != nullptr ? hash + 1 : reference);
    return node && node->getType() == scene::ESNT_LIGHT ? node : nullptr;
}

// By default only the reference matters, searched in the scene of the resource manager's device.
// The result is null while there is no such device or no matching light.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::getLightSceneNodeForRenderer(
    const CColladaDatabase& /*db*/, video::CMaterialRenderer* /*renderer*/, u16 /*parameter*/, u32 /*element*/,
    const char* reference)
{
    return findLightNode(engineScenes(), reference);
}

// Same search as for a renderer, so a reference leads to the same light whether a renderer or a
// material asks for it.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::getLightSceneNodeForMaterial(const CColladaDatabase& /*db*/,
                                                                                      video::CMaterial* /*material*/,
                                                                                      u16 /*parameter*/,
                                                                                      u32 /*element*/,
                                                                                      const char* reference)
{
    return findLightNode(engineScenes(), reference);
}

}  // namespace tessel::collada
