// The factory's default scene nodes of a scene's records.
#include "tessel/collada/CColladaCameraSceneNode.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaModularMeshSceneNode.h"
#include "tessel/collada/CColladaNamedMeshSceneNode.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaSceneNode.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRecordInstance.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNodeAnimator.h"

namespace tessel::collada {

// The record is passed on unchecked, unlike in createCameraSceneNode, so the caller must supply
// one the node can read.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createNodeSceneNode(const CColladaDatabase& db, const u8* node)
{
    return new CColladaSceneNode(db, node);
}

// The node is built from the mesh alone; the database and the extra record are there for factories
// that need them. The same holds for the skinned and segmented variants below.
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

// Segmented meshes get the modular node class. The mesh arrives as a plain IMesh, so the choice of
// this method by the caller is what ties mesh kind and node kind together.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createSegmentedMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                                      scene::IMesh* mesh,
                                                                                      const u8* /*extra*/)
{
    return new CColladaModularMeshSceneNode(mesh);
}

// A missing camera record gives null instead of a node, so callers must be ready for an empty
// result.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createCameraSceneNode(const CColladaDatabase& db,
                                                                               const u8* camera)
{
    return camera != nullptr ? new CColladaAimedCameraSceneNode(db, camera) : nullptr;
}

// Makes a node from a record that holds a geometry reference and two names. The geometry is looked
// up in the same database and turned into a mesh by this factory, and the node is then built
// around that mesh.
boost::intrusive_ptr<scene::ISceneNode> CColladaFactory::createNamedMeshSceneNode(const CColladaDatabase& db,
                                                                                  video::IVideoDriver* driver,
                                                                                  const u8* record)
{
    namespace lay = res::layout;
    // The whole record must lie in the file before its fields are read, as the three string
    // lookups below use offsets inside it.
    if (record == nullptr || !db.contains(record, lay::NamedMeshNodeSize)) {
        return nullptr;
    }
    const char* reference = db.getString(record + lay::NamedMeshNodeGeometry);
    // The first character is skipped whatever it is, so "#crate" is looked up as "crate". The test
    // for an empty string keeps the step of one character inside the text.
    const u8* geometry = reference != nullptr && reference[0] != '\0' ? db.getGeometry(reference + 1) : nullptr;
    if (geometry == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: named mesh node: geometry not found: %s", db.getFileName(),
                          reference != nullptr ? reference : "");
        return nullptr;
    }
    // This factory's own operation, not the database's: a factory that makes
    // named mesh nodes decides their meshes too.
    const boost::intrusive_ptr<scene::IMesh> mesh = createMesh(db, driver, geometry);
    // The local pointer holds a reference to the mesh until the node has been constructed from the
    // raw pointer.
    return new CColladaNamedMeshSceneNode(mesh.get(), db.getString(record + lay::NamedMeshNodeFirstName),
                                          db.getString(record + lay::NamedMeshNodeSecondName));
}

// The constructor does the reading and isValid tells whether it worked. A rejected mesh is
// released when the local pointer goes out of scope, and the caller sees null.
boost::intrusive_ptr<scene::IMesh> CColladaFactory::createSkinnedMesh(const CColladaDatabase& db,
                                                                      video::IVideoDriver* driver, const u8* controller,
                                                                      CRootSceneNode* root)
{
    boost::intrusive_ptr<CColladaSkinnedMesh> mesh(new CColladaSkinnedMesh(db, driver, controller, root));
    return mesh->isValid() ? mesh : nullptr;
}

// Each call makes a new instance, even for a record that was used before; sharing one is up to the
// caller.
boost::intrusive_ptr<IReferenceCounted> CColladaFactory::createRecordInstance(const CColladaDatabase& db,
                                                                              const u8* record)
{
    return new CRecordInstance(db, record);
}

// The default takes no account of the node or its data and gives the same selection for each
// instance. A derived factory has to replace it for instances to differ.
CColladaFactory::SSegmentSelection CColladaFactory::getInstanceBinding(const CColladaDatabase& /*db*/,
                                                                       const u8* /*node*/, const u8* /*data*/)
{
    return {0xFFFFFFFFu, 0};
}

// Gives the same values as the shorter overload, so the level-of-detail flag changes nothing by
// default. Keep the two in step when the default selection changes.
CColladaFactory::SSegmentSelection CColladaFactory::getInstanceBinding(const CColladaDatabase& /*db*/,
                                                                       const u8* /*node*/, const u8* /*data*/,
                                                                       bool /*levelOfDetail*/)
{
    return {0xFFFFFFFFu, 0};
}

}  // namespace tessel::collada
