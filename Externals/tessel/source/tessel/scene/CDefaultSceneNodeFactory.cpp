/*
 * Builds ready-to-use scene nodes from a four-character type code or a type name, and answers
 * queries about the types it lists. The name overload of addSceneNode looks the code up in a
 * static table and forwards to the code overload, whose switch constructs the node and then
 * attaches it to the parent. The table and the switch are separate lists, so a type can have a
 * name and still yield null: "shadowVolume" and "billBoard" have rows but no case. Unknown input
 * gives null or ESNT_UNKNOWN throughout.
 */
#include "tessel/scene/CDefaultSceneNodeFactory.h"

#include <cstring>

#include "tessel/io/IFileSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CLightSceneNode.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/CPrimitiveMeshBuilder.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/CSkyBoxSceneNode.h"
#include "tessel/scene/CTerrainSceneNode.h"
#include "tessel/scene/CTextSceneNode.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/EVertexAttribute.h"

namespace tessel::scene {

namespace {

// One table row. The name is a string literal, so pointers handed out by the name queries stay
// valid and must not be freed.
struct SFactoryType {
    u32 code;
    const char* name;
};

// The order is part of the contract: type queries answer by position.
constexpr SFactoryType kFactoryTypes[] = {
    {makeSceneNodeType('c', 'u', 'b', 'e'), "cube"},      {makeSceneNodeType('s', 'p', 'h', 'r'), "sphere"},
    {makeSceneNodeType('t', 'e', 'x', 't'), "text"},      {makeSceneNodeType('t', 'e', 'r', 'r'), "terrain"},
    {makeSceneNodeType('s', 'k', 'y', '_'), "skyBox"},    {makeSceneNodeType('s', 'h', 'd', 'w'), "shadowVolume"},
    {makeSceneNodeType('m', 'e', 's', 'h'), "mesh"},      {makeSceneNodeType('l', 'g', 'h', 't'), "light"},
    {makeSceneNodeType('e', 'm', 't', 'y'), "empty"},     {makeSceneNodeType('c', 'a', 'm', '_'), "camera"},
    {makeSceneNodeType('b', 'i', 'l', 'l'), "billBoard"},
};
// Derived from the array so that a new row moves the bounds checks along with it; the 11 rows now
// make 0 to 10 the valid positions.
constexpr u32 kFactoryTypeCount = sizeof(kFactoryTypes) / sizeof(kFactoryTypes[0]);

// Position, texture coordinate 0, normal and colour 0.
constexpr u32 kPrimitiveAttributes =
    (1u << video::EVA_POSITION) | (1u << video::EVA_TEXCOORD0) | (1u << video::EVA_NORMAL) | (1u << video::EVA_COLOR0);
const video::SColor kPrimitiveColor(255, 255, 255, 255);
// What a terrain's own clone uses too.
constexpr u32 kTerrainMaxLOD = 4;
constexpr u32 kTerrainPatchSize = 17;
// White, partly transparent.
const video::SColor kTextColor(100, 255, 255, 255);

}  // namespace

// The manager may be null: nodes are then built with a null driver or collision manager, and a new
// camera is not made active. Only terrain nodes use the file system.
CDefaultSceneNodeFactory::CDefaultSceneNodeFactory(CSceneManager* manager, io::IFileSystem* fileSystem)
    : m_manager(manager), m_fileSystem(fileSystem)
{
}

CDefaultSceneNodeFactory::~CDefaultSceneNodeFactory() = default;

boost::intrusive_ptr<ISceneNode> CDefaultSceneNodeFactory::addSceneNode(const char* typeName, ISceneNode* parent)
{
    // A null or unlisted name arrives as ESNT_UNKNOWN, for which the switch has no case.
    return addSceneNode(lookUpTypeCode(typeName), parent);
}

boost::intrusive_ptr<ISceneNode> CDefaultSceneNodeFactory::addSceneNode(u32 typeCode, ISceneNode* parent)
{
    video::IVideoDriver* driver = m_manager != nullptr ? m_manager->getVideoDriver() : nullptr;
    boost::intrusive_ptr<ISceneNode> node;
    switch (typeCode) {
    case makeSceneNodeType('c', 'a', 'm', '_'): {
        boost::intrusive_ptr<CCameraSceneNode> camera(
            new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100)));
        if (m_manager != nullptr) {
            // Creating a camera changes the scene's state: it becomes the active camera at once,
            // even if no parent was given.
            m_manager->setActiveCamera(camera.get());
        }
        node = camera;
        break;
    }
    case makeSceneNodeType('c', 'u', 'b', 'e'):
    case makeSceneNodeType('s', 'p', 'h', 'r'): {
        const boost::intrusive_ptr<IMesh> mesh =
            typeCode == makeSceneNodeType('c', 'u', 'b', 'e')
                ? CPrimitiveMeshBuilder::buildCubeMesh(kPrimitiveAttributes, driver, core::vector3df(1, 1, 1),
                                                       core::vector3df(0, 0, 0), video::EBU_NONE, kPrimitiveColor)
                : CPrimitiveMeshBuilder::buildSphereMesh(kPrimitiveAttributes, driver, 5.0f, 16, 16, video::EBU_NONE, 0,
                                                         0, 0, kPrimitiveColor);
        boost::intrusive_ptr<CMeshSceneNode> shape(new CMeshSceneNode(mesh.get(), 0));
        // A scene file names the node "cube" or "sphere": loading it builds
        // the same geometry again, which a plain "mesh" node would not.
        shape->setType(typeCode);
        node = shape;
        break;
    }
    case makeSceneNodeType('m', 'e', 's', 'h'):
        // The node starts without a mesh, so the caller has to supply one before there is geometry
        // to draw.
        node = new CMeshSceneNode(nullptr, 0);
        break;
    case makeSceneNodeType('t', 'e', 'x', 't'):
        node = new CTextSceneNode(-1, nullptr, m_manager != nullptr ? m_manager->getCollisionManager() : nullptr,
                                  core::vector3df(0, 0, 0), L"example", kTextColor);
        break;
    case makeSceneNodeType('s', 'k', 'y', '_'):
        node = new CSkyBoxSceneNode(driver, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
        break;
    case makeSceneNodeType('t', 'e', 'r', 'r'):
        node = new CTerrainSceneNode(m_fileSystem.get(), -1, kPrimitiveAttributes, kTerrainMaxLOD, kTerrainPatchSize);
        break;
    case makeSceneNodeType('l', 'g', 'h', 't'):
        node = new CLightSceneNode;
        break;
    case makeSceneNodeType('e', 'm', 't', 'y'):
        node = new CEmptySceneNode(0);
        break;
    default:
        // Leaves before the attach step, so the parent is untouched when nothing was built.
        return nullptr;
    }
    // Attaching is common to all cases and comes last, after the node is fully set up. Without a
    // parent the node is returned detached, and the caller's reference has to keep it alive.
    if (node != nullptr && parent != nullptr) {
        parent->addChild(node.get());
    }
    return node;
}

u32 CDefaultSceneNodeFactory::getTypeCount() const
{
    return kFactoryTypeCount;
}

// Meant to be walked from 0 up to getTypeCount(); position 0 gives the cube code, and 11 is
// already past the end.
u32 CDefaultSceneNodeFactory::getTypeCodeAt(u32 index) const
{
    return index < kFactoryTypeCount ? kFactoryTypes[index].code : ESNT_UNKNOWN;
}

const char* CDefaultSceneNodeFactory::getTypeName(u32 typeCode) const
{
    for (const SFactoryType& type : kFactoryTypes) {
        if (type.code == typeCode) {
            return type.name;
        }
    }
    return nullptr;
}

const char* CDefaultSceneNodeFactory::getTypeNameAt(u32 index) const
{
    return index < kFactoryTypeCount ? kFactoryTypes[index].name : nullptr;
}

// Matches the whole name and its case: "skyBox" is found, "skybox" is not.
u32 CDefaultSceneNodeFactory::lookUpTypeCode(const char* typeName) const
{
    if (typeName == nullptr) {
        return ESNT_UNKNOWN;
    }
    for (const SFactoryType& type : kFactoryTypes) {
        if (std::strcmp(type.name, typeName) == 0) {
            return type.code;
        }
    }
    return ESNT_UNKNOWN;
}

}  // namespace tessel::scene
