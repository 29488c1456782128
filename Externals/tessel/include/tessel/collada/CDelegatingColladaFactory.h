/*
 * Puts a pass-through layer in front of a Collada factory, so that single steps of scene building
 * can be altered by inheritance while the wrapped factory does the work. A call enters at the
 * virtual declared here, goes to the same method of the wrapped factory with the same arguments,
 * and the answer travels back the same way. The only state this layer adds is the pointer to that
 * factory. Layers can be stacked: with delegate A over delegate B over a plain factory, a
 * `createMesh` call passes A, then B, and the plain factory builds the mesh.
 */
#pragma once

#include "tessel/collada/CColladaFactory.h"

namespace tessel::collada {

// A factory that hands every creation and policy call unchanged to another
// factory (the inner one), so that a subclass overrides the few calls it
// wants to change and everything else is built exactly as the inner factory
// builds it. The reserved operations, the controller index-stream policy,
// the instance bindings, the external-file load flags and the named mesh
// node keep the base factory's own behaviour.
//
// The inner factory is neither owned nor counted: the caller keeps it alive
// while the delegate lives.
class CDelegatingColladaFactory : public CColladaFactory {
public:
    // The pointer is stored as given, without a null check, so the wrapped factory has to exist
    // before this object does. The base part is default-constructed and takes nothing over from
    // `inner`; calls that are not forwarded are therefore answered from this object, whatever the
    // inner factory would have said.
    explicit CDelegatingColladaFactory(CColladaFactory* inner) : m_Inner(inner) {}

    // A subclass reaches the wrapped factory through this, since the member is private. Calls made
    // on the result bypass the overrides of this object. The same holds inside the inner factory:
    // when one of its methods calls another of its own virtuals, the call is dispatched on the
    // inner object, and an override in a subclass of the delegate is not reached.
    CColladaFactory* getInnerFactory() const { return m_Inner; }

    // From here on, `override` makes a changed signature in the base a compile error. A virtual
    // newly added to the base gives no such error: until it is declared and forwarded here too, it
    // runs the base version and the inner factory is not asked.
    bool useImageIdAsTextureName(const CColladaDatabase& db, const u8* image) override;
    boost::intrusive_ptr<video::ITexture> createTexture(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                        const u8* image) override;
    // The answer is a bare pointer, so an override must return text that outlives the call, not
    // the buffer of a local string.
    const char* getMaterialRendererName(const CColladaDatabase& db, const char* effectId,
                                        const char* fileName) override;
    // `names` is a view of the caller's array, not a copy: use it during the call and do not keep
    // it.
    s32 getTechniqueIndex(const CColladaDatabase& db, const u8* effect, std::span<const char* const> names) override;
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(const CColladaDatabase& db,
                                                                          video::IVideoDriver* driver, const u8* effect,
                                                                          const char* effectId, const char* fileName,
                                                                          CRootSceneNode* root) override;
    // The answer goes into `selection`, which is the caller's own object. An override that adjusts
    // the inner factory's choice has to forward first and change the result afterwards.
    void getTechniqueMap(const CColladaDatabase& db, const u8* effect, const u8* mapBlock,
                         SPassSelection& selection) override;
    // `sources` is the caller's list and may be edited in place. Entries changed before forwarding
    // are seen by the inner factory; entries changed after it are not.
    void onMaterialRendererCreation(const CColladaDatabase& db, const u8* effect,
                                    std::vector<SRendererSource>& sources) override;
    boost::intrusive_ptr<video::CMaterial> createMaterialFromRenderer(const CColladaDatabase& db,
                                                                      video::IVideoDriver* driver,
                                                                      video::CMaterialRenderer* renderer,
                                                                      const u8* material,
                                                                      CRootSceneNode* root) override;
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                          const u8* material, CRootSceneNode* root) override;
    void onTextureSampler(const CColladaDatabase& db, video::ITexture* texture, STextureSampler& sampler) override;
    // `defines` is the caller's array of two pointers, since an array parameter is passed as a
    // pointer and the 2 is not enforced. Text stored in it must stay valid after the return.
    void getShaderDefines(const CColladaDatabase& db, const u8* effect, const u8* technique, const u8* pass,
                          const char* defines[2]) override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> createVertexAttributeMap(
        const CColladaDatabase& db, const u8* binding, scene::IMesh* mesh, video::CMaterial* material, u32 bufferIndex,
        bool rebuild) override;
    boost::intrusive_ptr<scene::IMesh> createMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                  const u8* geometry) override;
    // The result may be null, as when the skin block is refused, so an override that decorates the
    // mesh must test it first. A CColladaSkinnedMesh also finds its joints only when the scene
    // under `root` is complete; joint-dependent work does not belong here.
    boost::intrusive_ptr<scene::IMesh> createSkinnedMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                         const u8* controller, CRootSceneNode* root) override;
    boost::intrusive_ptr<IReferenceCounted> createControllerData(const CColladaDatabase& db, const u8* controller,
                                                                 CRootSceneNode* root) override;
    boost::intrusive_ptr<scene::ISceneNode> createLightSceneNode(const CColladaDatabase& db, const u8* light) override;
    boost::intrusive_ptr<CRootSceneNode> createRootSceneNode(const CColladaDatabase& db) override;
    // Descriptors come back by value: an override can take the inner answer, change a field and
    // return it without affecting the inner factory. Vertex and index buffers are asked for
    // separately, so a policy for both needs both overrides.
    SBufferDescriptor getVertexBufferDescriptor(const CColladaDatabase& db, const u8* geometry) override;
    SBufferDescriptor getIndexBufferDescriptor(const CColladaDatabase& db, const u8* geometry) override;
    SStreamDescriptor getNodeStreamDescriptor(const CColladaDatabase& db, const u8* parameters) override;
    SStreamDescriptor getSegmentedMeshStreamDescriptor(const CColladaDatabase& db, const u8* instance) override;
    SStreamDescriptor getControllerVertexStreamDescriptor(const CColladaDatabase& db, const u8* controller) override;
    bool getMeshSharingFlag(const CColladaDatabase& db, const u8* geometry) override;
    bool getNodeSharingFlag(const CColladaDatabase& db, const u8* parameters) override;
    bool getSegmentedMeshSharingFlag(const CColladaDatabase& db, const u8* instance) override;
    bool isSharingProcessBuffer(const CColladaDatabase& db, const u8* controller) override;
    bool shouldLoadExternalFiles(const CColladaDatabase& db) override;
    // `flags` is passed by value, so only the returned word carries a change.
    u32 getExternalSceneFlags(const CColladaDatabase& db, const CColladaDatabase& external, u32 flags) override;
    bool attachesInstancesToRoot(const CColladaDatabase& db, const u8* node) override;
    bool shouldConstructExternalAnimator(const CColladaDatabase& db) override;
    boost::intrusive_ptr<IReferenceCounted> createExtraObject(const CColladaDatabase& db, const u8* record) override;
    boost::intrusive_ptr<scene::CIKSolver> createIKSolver(const CColladaDatabase& db, const u8* setup) override;
    // Lights for renderers and lights for materials are looked up by separate calls; a subclass
    // that redirects lights has to override both to keep them consistent.
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForRenderer(const CColladaDatabase& db,
                                                                         video::CMaterialRenderer* renderer,
                                                                         u16 parameter, u32 element,
                                                                         const char* reference) override;
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForMaterial(const CColladaDatabase& db,
                                                                         video::CMaterial* material, u16 parameter,
                                                                         u32 element, const char* reference) override;
    boost::intrusive_ptr<scene::ISceneNode> createNodeSceneNode(const CColladaDatabase& db, const u8* node) override;
    boost::intrusive_ptr<scene::ISceneNode> createMeshSceneNode(const CColladaDatabase& db, scene::IMesh* mesh,
                                                                const u8* extra) override;
    // CColladaSkinnedMeshSceneNode takes its transform and box from the skinned mesh, so a
    // replacement for `mesh` should still be an ISkinnedMesh.
    boost::intrusive_ptr<scene::ISceneNode> createSkinnedMeshSceneNode(const CColladaDatabase& db, scene::IMesh* mesh,
                                                                       const u8* extra) override;
    // The meshes of each segment are kept by CColladaSegmentedMeshSceneNode::addSegmentMesh; a
    // replacement node that does not derive from that class does not inherit this store.
    boost::intrusive_ptr<scene::ISceneNode> createSegmentedMeshSceneNode(const CColladaDatabase& db, scene::IMesh* mesh,
                                                                         const u8* extra) override;
    boost::intrusive_ptr<scene::ISceneNode> createCameraSceneNode(const CColladaDatabase& db,
                                                                  const u8* camera) override;
    boost::intrusive_ptr<IReferenceCounted> createRecordInstance(const CColladaDatabase& db, const u8* record) override;
    boost::intrusive_ptr<IColladaSceneNodeAnimator> createAnimator(const CColladaDatabase& db, CAnimationSet* set,
                                                                   const SAnimatorKind& kind) override;
    boost::intrusive_ptr<IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& db) override;
    boost::intrusive_ptr<CAnimationPackage> createAnimationPackage(const CColladaDatabase& db,
                                                                   const u8* record) override;
    boost::intrusive_ptr<scene::IMesh> createMorphingMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                          const u8* controller, CRootSceneNode* root) override;
    boost::intrusive_ptr<ILODSelector> createLODSelector(const CColladaDatabase& db, const u8* record) override;
    boost::intrusive_ptr<scene::ISceneNode> createBillboardSceneNode(const CColladaDatabase& db,
                                                                     const u8* node) override;
    boost::intrusive_ptr<scene::ISceneNode> createControllerSceneNode(const CColladaDatabase& db,
                                                                      video::IVideoDriver* driver, const u8* record,
                                                                      CRootSceneNode* root) override;
    boost::intrusive_ptr<scene::IMesh> createSegmentedMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                                                           const u8* instance, CRootSceneNode* root) override;
    boost::intrusive_ptr<scene::ISceneNode> createParticleSystemSceneNode(const CColladaDatabase& db,
                                                                          video::IVideoDriver* driver, const u8* record,
                                                                          const u8* extra,
                                                                          CRootSceneNode* root) override;
    // The four variants are independent virtuals: overriding this one leaves 1, 2 and 3 with the
    // inner factory.
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode0(const CColladaDatabase& db,
                                                                    const u8* record) override;
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode1(const CColladaDatabase& db,
                                                                    const u8* record) override;
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode2(const CColladaDatabase& db,
                                                                    const u8* record) override;
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode3(const CColladaDatabase& db,
                                                                    const u8* record) override;

private:
    // No method here reassigns it, so one delegate forwards to the same factory for its whole
    // life.
    CColladaFactory* m_Inner;
};

}  // namespace tessel::collada
