/*
 * Passes factory requests on to another factory, m_Inner, and returns its answers unchanged. A
 * derived class can thus replace single decisions and leave the rest to the wrapped factory. No
 * method tests m_Inner, so it must point to a factory before the first call. The methods here do
 * not call one another, and a call that the inner factory makes on itself is dispatched on the
 * inner object and does not come back through this one. Nothing is cached or checked on the way:
 * null arguments, null results and failures pass straight through.
 */
#include "tessel/collada/CDelegatingColladaFactory.h"

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ILODSelector.h"
#include "tessel/collada/animation/CAnimationPackage.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/scene/CIKSolver.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/ITexture.h"

namespace tessel::collada {

// The image pointer is handed on without being read, so whether null is acceptable is for the
// inner factory to decide.
bool CDelegatingColladaFactory::useImageIdAsTextureName(const CColladaDatabase& db, const u8* image)
{
    return m_Inner->useImageIdAsTextureName(db, image);
}

// The smart pointer is returned directly and no reference is kept here, so the texture's lifetime
// rests with the caller and whatever the inner factory holds.
boost::intrusive_ptr<video::ITexture> CDelegatingColladaFactory::createTexture(const CColladaDatabase& db,
                                                                               video::IVideoDriver* driver,
                                                                               const u8* image)
{
    return m_Inner->createTexture(db, driver, image);
}

// The string comes back as a raw pointer and is not copied, so it lives as long as the inner
// factory's storage for it. effectId and fileName have the same type, and swapping them would
// compile unnoticed.
const char* CDelegatingColladaFactory::getMaterialRendererName(const CColladaDatabase& db, const char* effectId,
                                                               const char* fileName)
{
    return m_Inner->getMaterialRendererName(db, effectId, fileName);
}

// The span is only a view, so the name array must stay alive during the call. It is passed whole
// and in the caller's order, so a position in it means the same on both sides.
s32 CDelegatingColladaFactory::getTechniqueIndex(const CColladaDatabase& db, const u8* effect,
                                                 std::span<const char* const> names)
{
    return m_Inner->getTechniqueIndex(db, effect, names);
}

// The root is a plain pointer and no reference to it is taken here, so the caller must keep it
// alive for the call.
boost::intrusive_ptr<video::CMaterialRenderer> CDelegatingColladaFactory::createMaterialRenderer(
    const CColladaDatabase& db, video::IVideoDriver* driver, const u8* effect, const char* effectId,
    const char* fileName, CRootSceneNode* root)
{
    return m_Inner->createMaterialRenderer(db, driver, effect, effectId, fileName, root);
}

// The result travels through selection alone. It is not reset first, so the inner factory sees
// whatever the caller left in it. effect and mapBlock are both byte pointers, so their order needs
// care.
void CDelegatingColladaFactory::getTechniqueMap(const CColladaDatabase& db, const u8* effect, const u8* mapBlock,
                                                SPassSelection& selection)
{
    m_Inner->getTechniqueMap(db, effect, mapBlock, selection);
}

// The caller's own vector is handed on by reference, so entries that the inner factory adds,
// changes or removes are visible to the caller afterwards.
void CDelegatingColladaFactory::onMaterialRendererCreation(const CColladaDatabase& db, const u8* effect,
                                                           std::vector<SRendererSource>& sources)
{
    m_Inner->onMaterialRendererCreation(db, effect, sources);
}

// This is a separate entry point from createMaterial. A derived class that wants to affect both
// has to override both, because neither leads to the other here.
boost::intrusive_ptr<video::CMaterial> CDelegatingColladaFactory::createMaterialFromRenderer(
    const CColladaDatabase& db, video::IVideoDriver* driver, video::CMaterialRenderer* renderer, const u8* material,
    CRootSceneNode* root)
{
    return m_Inner->createMaterialFromRenderer(db, driver, renderer, material, root);
}

boost::intrusive_ptr<video::CMaterial> CDelegatingColladaFactory::createMaterial(const CColladaDatabase& db,
                                                                                 video::IVideoDriver* driver,
                                                                                 const u8* material,
                                                                                 CRootSceneNode* root)
{
    return m_Inner->createMaterial(db, driver, material, root);
}

// The sampler is changed in place, if at all, since there is no return value. The caller should
// fill it before the call.
void CDelegatingColladaFactory::onTextureSampler(const CColladaDatabase& db, video::ITexture* texture,
                                                 STextureSampler& sampler)
{
    m_Inner->onTextureSampler(db, texture, sampler);
}

// The array parameter is really a pointer, so the compiler does not enforce its two elements and
// the caller must supply room for both. effect, technique and pass share one type, which makes
// their order easy to confuse.
void CDelegatingColladaFactory::getShaderDefines(const CColladaDatabase& db, const u8* effect, const u8* technique,
                                                 const u8* pass, const char* defines[2])
{
    m_Inner->getShaderDefines(db, effect, technique, pass, defines);
}

// bufferIndex and rebuild convert to each other implicitly, so exchanging them would still
// compile. Keep them in the order of the declaration.
boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CDelegatingColladaFactory::createVertexAttributeMap(
    const CColladaDatabase& db, const u8* binding, scene::IMesh* mesh, video::CMaterial* material, u32 bufferIndex,
    bool rebuild)
{
    return m_Inner->createVertexAttributeMap(db, binding, mesh, material, bufferIndex, rebuild);
}

boost::intrusive_ptr<scene::IMesh> CDelegatingColladaFactory::createMesh(const CColladaDatabase& db,
                                                                         video::IVideoDriver* driver,
                                                                         const u8* geometry)
{
    return m_Inner->createMesh(db, driver, geometry);
}

// Unlike createMesh, this also passes the root node on, and it takes controller data instead of
// geometry.
boost::intrusive_ptr<scene::IMesh> CDelegatingColladaFactory::createSkinnedMesh(const CColladaDatabase& db,
                                                                                video::IVideoDriver* driver,
                                                                                const u8* controller,
                                                                                CRootSceneNode* root)
{
    return m_Inner->createSkinnedMesh(db, driver, controller, root);
}

// The result is typed only as a reference-counted base, so the caller has to know or test the
// concrete type before using it.
boost::intrusive_ptr<IReferenceCounted> CDelegatingColladaFactory::createControllerData(const CColladaDatabase& db,
                                                                                        const u8* controller,
                                                                                        CRootSceneNode* root)
{
    return m_Inner->createControllerData(db, controller, root);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createLightSceneNode(const CColladaDatabase& db,
                                                                                        const u8* light)
{
    return m_Inner->createLightSceneNode(db, light);
}

// The inner factory builds the root, so the new root carries no link to this wrapper unless a
// derived class adds one.
boost::intrusive_ptr<CRootSceneNode> CDelegatingColladaFactory::createRootSceneNode(const CColladaDatabase& db)
{
    return m_Inner->createRootSceneNode(db);
}

// The descriptor is returned by value, so the caller may alter its copy without changing what the
// next call reports.
SBufferDescriptor CDelegatingColladaFactory::getVertexBufferDescriptor(const CColladaDatabase& db, const u8* geometry)
{
    return m_Inner->getVertexBufferDescriptor(db, geometry);
}

SBufferDescriptor CDelegatingColladaFactory::getIndexBufferDescriptor(const CColladaDatabase& db, const u8* geometry)
{
    return m_Inner->getIndexBufferDescriptor(db, geometry);
}

// Nodes, segmented meshes and controllers have separate stream queries that differ just in the
// block they are given. An override of one leaves the other two with the inner factory.
SStreamDescriptor CDelegatingColladaFactory::getNodeStreamDescriptor(const CColladaDatabase& db, const u8* parameters)
{
    return m_Inner->getNodeStreamDescriptor(db, parameters);
}

SStreamDescriptor CDelegatingColladaFactory::getSegmentedMeshStreamDescriptor(const CColladaDatabase& db,
                                                                              const u8* instance)
{
    return m_Inner->getSegmentedMeshStreamDescriptor(db, instance);
}

// SStreamDescriptor is also the type from which CColladaSoftwareSkinTechnique::prepare takes the
// usage, second and flag values it gives the driver.
SStreamDescriptor CDelegatingColladaFactory::getControllerVertexStreamDescriptor(const CColladaDatabase& db,
                                                                                 const u8* controller)
{
    return m_Inner->getControllerVertexStreamDescriptor(db, controller);
}

// The answer is fetched anew on each call. If the inner factory can change its mind, callers that
// need one consistent answer must store it.
bool CDelegatingColladaFactory::getMeshSharingFlag(const CColladaDatabase& db, const u8* geometry)
{
    return m_Inner->getMeshSharingFlag(db, geometry);
}

bool CDelegatingColladaFactory::getNodeSharingFlag(const CColladaDatabase& db, const u8* parameters)
{
    return m_Inner->getNodeSharingFlag(db, parameters);
}

bool CDelegatingColladaFactory::getSegmentedMeshSharingFlag(const CColladaDatabase& db, const u8* instance)
{
    return m_Inner->getSegmentedMeshSharingFlag(db, instance);
}

// Takes a controller block, whereas the three sharing flags above take geometry, node parameters
// and a segmented mesh instance.
bool CDelegatingColladaFactory::isSharingProcessBuffer(const CColladaDatabase& db, const u8* controller)
{
    return m_Inner->isSharingProcessBuffer(db, controller);
}

// Depends on the database alone, so one answer covers all external references in it unless a
// derived class keeps further state.
bool CDelegatingColladaFactory::shouldLoadExternalFiles(const CColladaDatabase& db)
{
    return m_Inner->shouldLoadExternalFiles(db);
}

// Both databases have the same type, so a swapped call would compile; the referring one comes
// first and the external one second. flags is passed by value, and the outcome is only in the
// return value.
u32 CDelegatingColladaFactory::getExternalSceneFlags(const CColladaDatabase& db, const CColladaDatabase& external,
                                                     u32 flags)
{
    return m_Inner->getExternalSceneFlags(db, external, flags);
}

bool CDelegatingColladaFactory::attachesInstancesToRoot(const CColladaDatabase& db, const u8* node)
{
    return m_Inner->attachesInstancesToRoot(db, node);
}

// Like shouldLoadExternalFiles this gets just the database, but the two are asked independently
// and one answer does not imply the other here.
bool CDelegatingColladaFactory::shouldConstructExternalAnimator(const CColladaDatabase& db)
{
    return m_Inner->shouldConstructExternalAnimator(db);
}

boost::intrusive_ptr<IReferenceCounted> CDelegatingColladaFactory::createExtraObject(const CColladaDatabase& db,
                                                                                     const u8* record)
{
    return m_Inner->createExtraObject(db, record);
}

// The setup block is passed as a bare pointer without a size, so its layout has to be one the
// inner factory understands.
boost::intrusive_ptr<scene::CIKSolver> CDelegatingColladaFactory::createIKSolver(const CColladaDatabase& db,
                                                                                 const u8* setup)
{
    return m_Inner->createIKSolver(db, setup);
}

// This and the next method differ in whether the parameter belongs to a renderer or a material.
// parameter is 16 bits and element 32, so exchanging them could cut off the element silently.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::getLightSceneNodeForRenderer(
    const CColladaDatabase& db, video::CMaterialRenderer* renderer, u16 parameter, u32 element, const char* reference)
{
    return m_Inner->getLightSceneNodeForRenderer(db, renderer, parameter, element, reference);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::getLightSceneNodeForMaterial(
    const CColladaDatabase& db, video::CMaterial* material, u16 parameter, u32 element, const char* reference)
{
    return m_Inner->getLightSceneNodeForMaterial(db, material, parameter, element, reference);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createNodeSceneNode(const CColladaDatabase& db,
                                                                                       const u8* node)
{
    return m_Inner->createNodeSceneNode(db, node);
}

// The mesh goes on as a raw pointer and no reference is added here. The caller must hold one until
// the returned node, or the inner factory, has taken its own.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createMeshSceneNode(const CColladaDatabase& db,
                                                                                       scene::IMesh* mesh,
                                                                                       const u8* extra)
{
    return m_Inner->createMeshSceneNode(db, mesh, extra);
}

// Which node class is built, CColladaSkinnedMeshSceneNode or another, is the inner factory's
// choice. Callers get only the ISceneNode interface.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createSkinnedMeshSceneNode(
    const CColladaDatabase& db, scene::IMesh* mesh, const u8* extra)
{
    return m_Inner->createSkinnedMeshSceneNode(db, mesh, extra);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createSegmentedMeshSceneNode(
    const CColladaDatabase& db, scene::IMesh* mesh, const u8* extra)
{
    return m_Inner->createSegmentedMeshSceneNode(db, mesh, extra);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createCameraSceneNode(const CColladaDatabase& db,
                                                                                         const u8* camera)
{
    return m_Inner->createCameraSceneNode(db, camera);
}

boost::intrusive_ptr<IReferenceCounted> CDelegatingColladaFactory::createRecordInstance(const CColladaDatabase& db,
                                                                                        const u8* record)
{
    return m_Inner->createRecordInstance(db, record);
}

// kind is passed by reference and not copied here, so a temporary is fine for the duration of the
// call but not beyond it unless the inner factory copies it.
boost::intrusive_ptr<IColladaSceneNodeAnimator> CDelegatingColladaFactory::createAnimator(const CColladaDatabase& db,
                                                                                          CAnimationSet* set,
                                                                                          const SAnimatorKind& kind)
{
    return m_Inner->createAnimator(db, set, kind);
}

boost::intrusive_ptr<IColladaSceneNodeAnimator> CDelegatingColladaFactory::createDatabaseAnimator(
    const CColladaDatabase& db)
{
    return m_Inner->createDatabaseAnimator(db);
}

// Has the same parameters as createSkinnedMesh, so forwarding to the wrong one of the two would
// compile and show up only at run time.
boost::intrusive_ptr<scene::IMesh> CDelegatingColladaFactory::createMorphingMesh(const CColladaDatabase& db,
                                                                                 video::IVideoDriver* driver,
                                                                                 const u8* controller,
                                                                                 CRootSceneNode* root)
{
    return m_Inner->createMorphingMesh(db, driver, controller, root);
}

boost::intrusive_ptr<ILODSelector> CDelegatingColladaFactory::createLODSelector(const CColladaDatabase& db,
                                                                                const u8* record)
{
    return m_Inner->createLODSelector(db, record);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createBillboardSceneNode(const CColladaDatabase& db,
                                                                                            const u8* node)
{
    return m_Inner->createBillboardSceneNode(db, node);
}

// Gets the driver and the root as well as the record, unlike the plain node methods, so both must
// be valid to the extent that the inner factory uses them.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createControllerSceneNode(
    const CColladaDatabase& db, video::IVideoDriver* driver, const u8* record, CRootSceneNode* root)
{
    return m_Inner->createControllerSceneNode(db, driver, record, root);
}

boost::intrusive_ptr<scene::IMesh> CDelegatingColladaFactory::createSegmentedMesh(const CColladaDatabase& db,
                                                                                  video::IVideoDriver* driver,
                                                                                  const u8* instance,
                                                                                  CRootSceneNode* root)
{
    return m_Inner->createSegmentedMesh(db, driver, instance, root);
}

// record and extra are both byte pointers and sit next to each other, so the compiler will not
// catch a swap.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createParticleSystemSceneNode(
    const CColladaDatabase& db, video::IVideoDriver* driver, const u8* record, const u8* extra, CRootSceneNode* root)
{
    return m_Inner->createParticleSystemSceneNode(db, driver, record, extra, root);
}

// The four numbered methods share one signature, and each must forward to the inner method with
// the same digit. A mismatch would compile without a warning.
boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createBlendedSceneNode0(const CColladaDatabase& db,
                                                                                           const u8* record)
{
    return m_Inner->createBlendedSceneNode0(db, record);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createBlendedSceneNode1(const CColladaDatabase& db,
                                                                                           const u8* record)
{
    return m_Inner->createBlendedSceneNode1(db, record);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createBlendedSceneNode2(const CColladaDatabase& db,
                                                                                           const u8* record)
{
    return m_Inner->createBlendedSceneNode2(db, record);
}

boost::intrusive_ptr<scene::ISceneNode> CDelegatingColladaFactory::createBlendedSceneNode3(const CColladaDatabase& db,
                                                                                           const u8* record)
{
    return m_Inner->createBlendedSceneNode3(db, record);
}

// Returns the package from the inner factory as it is, so a null result must be handled by the
// caller.
boost::intrusive_ptr<CAnimationPackage> CDelegatingColladaFactory::createAnimationPackage(const CColladaDatabase& db,
                                                                                          const u8* record)
{
    return m_Inner->createAnimationPackage(db, record);
}

}  // namespace tessel::collada
