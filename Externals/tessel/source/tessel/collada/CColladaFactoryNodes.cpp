// The factory's default scene nodes of a scene's records.
#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRecordInstance.h"

namespace tessel::collada {

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createNodeSceneNode(const CColladaDatabase& db, const u8* node)
{
    return new CColladaSceneNode(db, node);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                             scene::IMesh* mesh, const u8* /*extra*/)
{
    return new CColladaMeshSceneNode(mesh);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createSkinnedMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                                    scene::IMesh* mesh,
                                                                                    const u8* /*extra*/)
{
    return new CColladaSkinnedMeshSceneNode(mesh);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createCameraSceneNode(const CColladaDatabase& db,
                                                                               const u8* camera)
{
    return camera != nullptr ? new CColladaCameraSceneNode(db, camera) : nullptr;
}

boost::intrusive_ptr<IReferenceCounted> CColladaFactory::createRecordInstance(const CColladaDatabase& db,
                                                                              const u8* record)
{
    return new CRecordInstance(db, record);
}

}  // namespace tessel::collada
