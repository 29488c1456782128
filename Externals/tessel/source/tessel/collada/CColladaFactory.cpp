/*
 * Provides the default answers a Collada database needs while it turns file records into engine
 * objects: textures, material renderers, technique choices, stream and sharing settings, and IK
 * solvers. Records are raw bytes read at fixed offsets, with nested data reached through the
 * database's self-relative pointers and arrays. Several methods call their hooks through
 * db.getFactory() and not on themselves, so the factory attached to the database decides names,
 * technique levels and extra sources. None of the methods here reads or writes a field of the
 * factory; results depend on the arguments and on the managers reached through the driver.
 */
#include "tessel/collada/CColladaFactory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tessel/CZkfDevice.h"
#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/loadBytes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CIKSolver.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IShaderProgram.h"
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

// Driver families with programmable shading.
constexpr u32 ProgrammableFamilies = 0x18;

// The renderer of every effect with the null driver: one technique of one
// pass of the null program, in the default render state.
boost::intrusive_ptr<video::CMaterialRenderer> createNullMaterialRenderer(video::IVideoDriver* driver)
{
    // The manager either returns a renderer already registered under this name or opens the
    // context for building one. Only an open context may go on to the technique and pass calls.
    video::CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
    video::CMaterialRendererManager::SCreationContext context;
    if (boost::intrusive_ptr<video::CMaterialRenderer> existing =
            manager.beginMaterialRenderer(driver, "NULL", nullptr, true, context)) {
        return existing;
    }
    // Building follows a strict nesting: technique, then pass, then the end of the technique, and
    // last endMaterialRenderer, which turns the context into the renderer.
    if (!context.isOpen() || !context.beginTechnique("NULL", true)) {
        return nullptr;
    }
    video::IShaderManager* shaders = driver->getShaderManager();
    // Without a shader manager the program stays null, and the pass is still added so that the
    // technique has its one pass.
    boost::intrusive_ptr<video::IShaderProgram> program =
        shaders != nullptr ? shaders->getOrCreatePlaceholderProgram("NULL") : nullptr;
    context.beginPass(program.get(), video::SRenderState());
    context.endTechnique(false, 0);
    return manager.endMaterialRenderer(context);
}

// IK setup records and the blocks they reach; offsets in bytes.
constexpr u32 IkSetupZeroWord = 8;
constexpr u32 IkSetupBlock = 12;
constexpr u32 IkBlockSize = 20;
constexpr u32 IkBlockRecordIndex = 4;
constexpr u32 IkBlockConstraints = 8;
constexpr u32 IkBlockChain = 16;
constexpr u32 IkChainSize = 8;
// A constraint entry holds an enable byte at 0, a flag for setAxisLimits at 1, the joint at 2, the
// axis at 3, and the lower and upper bounds as floats at 4 and 8.
constexpr u32 IkConstraintSize = 12;
constexpr u32 IkRecordJoints = 8;
constexpr u32 IkJointSize = 8;
// Of these 24 bytes createIKSolver reads a leading word, which must be 1, and a vector of three
// floats at 4, 8 and 12.
constexpr u32 IkAxisDataSize = 24;

// Prefers the file system of the driver's device and falls back to the one held by the resource
// file manager. The result can be null, and createTexture then skips its search beside the
// database file.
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

// With false, createTexture hands the texture manager a null name; a factory that answers true
// makes it pass the image's id instead.
bool CColladaFactory::useImageIdAsTextureName(const CColladaDatabase& /*db*/, const u8* /*image*/)
{
    return false;
}

// Looks for the image twice: first relative to the directory of the database file, then under the
// path exactly as stored. With the directory "models" and the path "wood.tga" it tries
// "models/wood.tga" and then "wood.tga". A null image, path, driver or texture manager gives null.
boost::intrusive_ptr<video::ITexture> CColladaFactory::createTexture(const CColladaDatabase& db,
                                                                     video::IVideoDriver* driver, const u8* image)
{
    const char* path = image != nullptr ? db.getString(image + ImagePathField) : nullptr;
    video::CTextureManager* textures = driver != nullptr ? driver->getTextureManager() : nullptr;
    if (path == nullptr || textures == nullptr) {
        return nullptr;
    }
    // The hook is asked on the database's own factory, which need not be this object.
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

// The name is the key under which createMaterialRenderer finds existing renderers. As the file
// name is ignored here, two files that define the same effect id share one renderer.
const char* CColladaFactory::getMaterialRendererName(const CColladaDatabase& /*db*/, const char* effectId,
                                                     const char* /*fileName*/)
{
    return effectId;
}

// Returns the position of the first name equal to "LowEnd", so {"High", "LowEnd"} gives 1. Null
// names are skipped, and a list without a match, or an empty one, gives 0.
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

// Resolves an effect to a renderer in a fixed order: the null driver's renderer, the pink fallback
// for a missing effect, an existing renderer of the same name, and only then a new build. A null
// result means there is no manager, the driver family is not programmable, or a creation step
// returned null.
boost::intrusive_ptr<video::CMaterialRenderer> CColladaFactory::createMaterialRenderer(
    const CColladaDatabase& db, video::IVideoDriver* driver, const u8* effect, const char* effectId,
    const char* fileName, CRootSceneNode* root)
{
    video::CMaterialRendererManager* manager = driver != nullptr ? driver->getMaterialRendererManager() : nullptr;
    if (manager == nullptr) {
        return nullptr;
    }
    const u32 family = driver->getDriverType();
    // This test comes before the one for a missing effect, so the null driver gets its own
    // renderer even when effect is null.
    if (family == 0) {
        return createNullMaterialRenderer(driver);
    }
    if (effect == nullptr) {
        return manager->createInvalidRenderer(driver, PinkWireFrameRenderer);
    }
    CColladaFactory& factory = db.getFactory();
    const char* name = factory.getMaterialRendererName(db, effectId, fileName);
    if (name == nullptr) {
        // The name is used as a lookup key below, so a missing name and id become an empty string
        // and not a null pointer.
        name = effectId != nullptr ? effectId : "";
    }
    // One renderer per name: the first file to define an effect wins.
    if (manager->getRendererId(name) != video::CMaterialRendererManager::INVALID_ID) {
        if (boost::intrusive_ptr<video::CMaterialRenderer> existing = manager->getRenderer(name)) {
            return existing;
        }
    }
    // The list starts with the effect itself. The hook receives it by reference and may change it
    // before the build reads it, so it has to run before buildProgrammableMaterialRenderer.
    std::vector<SRendererSource> sources{{db, effect}};
    factory.onMaterialRendererCreation(db, effect, sources);
    // The mask is 0x08 | 0x10: a family of 0x10 passes, while 0x04 gives 0 and ends with null.
    if ((family & ProgrammableFamilies) == 0) {
        return nullptr;
    }
    return buildProgrammableMaterialRenderer(driver, name, sources, root, factory);
}

// Picks one level of a technique map and returns the technique names together with that level's
// row of bytes. The table is stored row by row, one row per level and one byte per name. The
// selection is reset first, so each early return leaves it empty and not holding values from an
// earlier call.
void CColladaFactory::getTechniqueMap(const CColladaDatabase& db, const u8* effect, const u8* mapBlock,
                                      SPassSelection& selection)
{
    selection = SPassSelection();
    if (mapBlock == nullptr || core::loadBytes<u32>(mapBlock + res::layout::TechniqueMapUsed) == 0) {
        return;
    }
    const u32 levelCount = core::loadBytes<u32>(mapBlock + res::layout::TechniqueMapLevels);
    std::vector<const char*> levels;
    for (u32 i = 0; i < levelCount; ++i) {
        const u8* field = db.getArrayElement(mapBlock + res::layout::TechniqueMapLevels, 4, i);
        // Stopping at the first unreachable element keeps a huge count in the file from driving
        // the loop. The list is then shorter than levelCount, which fails the check below and
        // leads to the error message.
        if (field == nullptr) {
            break;
        }
        levels.push_back(db.getString(field));
    }
    const u32 count = core::loadBytes<u32>(mapBlock + res::layout::TechniqueMapNames);
    // Both counts come from the file: their product must not wrap.
    const bool sane =
        count != 0 && count <= 0xFFFF && levelCount != 0 && levelCount == levels.size() && levelCount <= 0xFFFF;
    // With both counts capped at 65535 the largest product is 4294836225, which still fits in 32
    // bits. The size of the whole table is requested, since the row is chosen only afterwards.
    const u8* rows = sane ? db.getSelfRelative(mapBlock + res::layout::TechniqueMapRows, count * levelCount) : nullptr;
    const char* effectId = effect != nullptr ? db.getId(effect) : nullptr;
    if (rows == nullptr) {
        os::Printer::logf(ELL_ERROR, "%s/%s: technique map without level rows", db.getFileName(),
                          effectId != nullptr ? effectId : "");
        return;
    }
    // The index comes from a replaceable hook, so anything negative or beyond the last level falls
    // back to level 0 before it is used as an offset.
    s32 level = db.getFactory().getTechniqueIndex(db, effect, levels);
    if (level < 0 || static_cast<u32>(level) >= levelCount) {
        level = 0;
    }
    for (u32 k = 0; k < count; ++k) {
        const u8* field = db.getArrayElement(mapBlock + res::layout::TechniqueMapNames, 4, k);
        const char* techniqueName = field != nullptr ? db.getString(field) : nullptr;
        // A name that can't be read is stored as an empty string and not dropped, so that name k
        // still belongs to byte k of the row.
        selection.names.push_back(techniqueName != nullptr ? techniqueName : "");
    }
    // With 3 names and level 2 the row starts at byte 6. The pointer refers to the table in the
    // database, not to a copy, so it is usable only while that data stays loaded.
    selection.row = rows + static_cast<u32>(level) * count;
}

// By default the sources stay as createMaterialRenderer prepared them, with the effect as the
// single entry.
void CColladaFactory::onMaterialRendererCreation(const CColladaDatabase& /*db*/, const u8* /*effect*/,
                                                 std::vector<SRendererSource>& /*sources*/)
{
}

void CColladaFactory::onTextureSampler(const CColladaDatabase& /*db*/, video::ITexture* /*texture*/,
                                       STextureSampler& /*sampler*/)
{
}

// Fills both slots on every call, one for each shader stage, and sets both to null when there is
// no pass. The caller must provide room for two pointers; the strings stay with the database.
void CColladaFactory::getShaderDefines(const CColladaDatabase& db, const u8* /*effect*/, const u8* /*technique*/,
                                       const u8* pass, const char* defines[2])
{
    for (u32 stage = 0; stage < 2; ++stage) {
        defines[stage] =
            pass != nullptr
                ? db.getString(pass + res::layout::EffectPassStages[stage] + res::layout::EffectStageDefines)
                : nullptr;
    }
}

// The geometry is not consulted, so all vertex buffers get the same settings, which are also those
// of getIndexBufferDescriptor.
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

// Adds one bit and keeps the caller's flags: 0x03 becomes 0x43, and a value that already has the
// bit is unchanged.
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

// Builds a solver for a setup that leads to a block and a chain whose leading words are both 1;
// anything else gives null. The solver starts from default axis limits, and the enabled
// constraints in the file can only tighten them. A constraint that can't be applied is skipped and
// does not make the whole solver fail.
boost::intrusive_ptr<scene::CIKSolver> CColladaFactory::createIKSolver(const CColladaDatabase& db, const u8* setup)
{
    // The 16 bytes checked reach to the end of the self-relative field at 12, the last one read
    // from the setup record.
    if (!db.contains(setup, IkSetupBlock + 4)) {
        return nullptr;
    }
    const u8* block = core::loadBytes<s32>(setup + IkSetupZeroWord) == 0
                          ? db.getSelfRelative(setup + IkSetupBlock, IkBlockSize)
                          : nullptr;
    const u8* chain = block != nullptr && core::loadBytes<s32>(block) == 1
                          ? db.getSelfRelative(block + IkBlockChain, IkChainSize)
                          : nullptr;
    if (chain == nullptr || core::loadBytes<s32>(chain) != 1) {
        return nullptr;
    }
    boost::intrusive_ptr<scene::CIKSolver> solver(new scene::CIKSolver(db.getString(chain + 4), 1));
    const std::vector<scene::CIKSolver::SJoint> defaults = scene::CIKSolver::makeDefaultJoints(1);
    // The index comes from the file: one outside the records is logged there
    // and leaves every axis at its default.
    const u8* record = db.getIKRecord(core::loadBytes<s32>(block + IkBlockRecordIndex));
    // The loop has no count of its own: it ends when the array has no element c.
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
        // Both values are bytes from the file and index defaults below, so they must be checked
        // before that access. Valid axes are 0 to 2.
        if (joint >= defaults.size() || axis >= 3) {
            os::Printer::logf(ELL_WARNING, "IK chain %s: constraint on axis %u of joint %u skipped",
                              solver->getName().c_str(), axis, joint);
            continue;
        }
        const u8* jointData =
            db.getArrayElement(record != nullptr ? record + IkRecordJoints : nullptr, IkJointSize, joint);
        // The joint's entry is itself the head of an array, with one element per axis.
        const u8* axisData = db.getArrayElement(jointData, IkAxisDataSize, axis);
        const scene::CIKSolver::SAxisInfo& fallback = defaults[joint][axis];
        // An axis that is inactive by default is never switched on by the file.
        if (!fallback.IsActive || axisData == nullptr || core::loadBytes<s32>(axisData) != 1) {
            continue;
        }
        const core::vector3df vector(core::loadBytes<f32>(axisData + 4), core::loadBytes<f32>(axisData + 8),
                                     core::loadBytes<f32>(axisData + 12));
        // Taking the larger lower bound and the smaller upper bound keeps the result within the
        // defaults: with defaults of -1 and 1, file bounds of -2 and 0.5 give -1 and 0.5.
        solver->setAxisLimits(joint, axis, vector, entry[1] != 0,
                              std::max(core::loadBytes<f32>(entry + 4), fallback.LowerBound),
                              std::min(core::loadBytes<f32>(entry + 8), fallback.UpperBound));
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
