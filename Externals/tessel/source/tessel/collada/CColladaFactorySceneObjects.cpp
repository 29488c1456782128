// The factory's default morphs, billboards, controller scene nodes and
// segmented meshes.
#include "tessel/collada/CColladaBillboardSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/CRotatingBillboardSceneNode.h"
#include "tessel/collada/CSegmentedMesh.h"

namespace tessel::collada {

// The mesh is returned as constructed, so the result is not null and gives callers no sign of how
// the controller's data was read.
boost::intrusive_ptr<scene::IMesh> CColladaFactory::createMorphingMesh(const CColladaDatabase& db,
                                                                       video::IVideoDriver* driver,
                                                                       const u8* controller, CRootSceneNode* root)
{
    return new CMorphingMesh(db, driver, controller, root);
}

boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createBillboardSceneNode(const CColladaDatabase& db,
                                                                                  const u8* node)
{
    return new CColladaBillboardSceneNode(db, node);
}

// The node made for a controller record is a rotating billboard. The null test comes first, so the
// constructor always gets a record.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createControllerSceneNode(const CColladaDatabase& db,
                                                                                   video::IVideoDriver* driver,
                                                                                   const u8* record,
                                                                                   CRootSceneNode* root)
{
    return record != nullptr ? new CRotatingBillboardSceneNode(db, driver, record, root) : nullptr;
}

// Builds the mesh of one instance record and returns null if the mesh does not report itself
// valid; the rejected object is then freed with its last reference.
boost::intrusive_ptr<scene::IMesh> CColladaFactory::createSegmentedMesh(const CColladaDatabase& db,
                                                                        video::IVideoDriver* driver, const u8* instance,
                                                                        CRootSceneNode* root)
{
    // The settings come from the database's factory, not from this object, so a factory installed
    // there decides them even when the call is made on another one. Both are fetched first because
    // the constructor takes them.
    CColladaFactory& factory = db.getFactory();
    const bool sharing = factory.getSegmentedMeshSharingFlag(db, instance);
    const SStreamDescriptor streams = factory.getSegmentedMeshStreamDescriptor(db, instance);
    boost::intrusive_ptr<CSegmentedMesh> mesh(new CSegmentedMesh(db, driver, instance, root, sharing, streams));
    return mesh->isValid() ? mesh : nullptr;
}

}  // namespace tessel::collada
