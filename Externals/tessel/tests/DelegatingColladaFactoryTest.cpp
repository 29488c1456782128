// The delegating factory hands every operation to its inner factory but
// the ten that keep the base factory's own behaviour.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CDelegatingColladaFactory.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/scene/CIKSolver.h"
#include "tessel/scene/IMesh.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/ITexture.h"

namespace tessel::collada {
namespace {

// Notes the name of every operation it is asked, answering values the base
// factory never gives.
class CNamingInnerFactory final : public CColladaFactory {
public:
    // Every override here follows the same pattern: log its own name first, then hand back a fixed
    // answer, leaving its arguments unread. That is why the tests can pass null for every pointer.
    // The true returned here becomes "1" when a test row turns it into text.
    bool useImageIdAsTextureName(const CColladaDatabase& /*db*/, const u8* /*image*/) override
    {
        calls.push_back("useImageIdAsTextureName");
        return true;
    }
    // A null texture is the whole answer, so the rows can only report "null" for it. For
    // operations like this one the returned value proves little, and the logged name is what shows
    // that the call arrived.
    boost::intrusive_ptr<video::ITexture> createTexture(const CColladaDatabase& /*db*/, video::IVideoDriver* /*driver*/,
                                                        const u8* /*image*/) override
    {
        calls.push_back("createTexture");
        return nullptr;
    }
    // The answer is a string literal, which lives for the whole program, so the pointer stays
    // valid after the call and a row can copy it into a std::string.
    const char* getMaterialRendererName(const CColladaDatabase& /*db*/, const char* /*effectId*/,
                                        const char* /*fileName*/) override
    {
        calls.push_back("getMaterialRendererName");
        return "inner";
    }
    // The list of names is ignored, so an empty span gets 77 just as a full one would. The row for
    // this operation therefore expects the text "77".
    s32 getTechniqueIndex(const CColladaDatabase& /*db*/, const u8* /*effect*/,
                          std::span<const char* const> /*names*/) override
    {
        calls.push_back("getTechniqueIndex");
        return 77;
    }
    boost::intrusive_ptr<video::CMaterialRenderer> createMaterialRenderer(
        const CColladaDatabase& /*db*/, video::IVideoDriver* /*driver*/, const u8* /*effect*/, const char* /*effectId*/,
        const char* /*fileName*/, CRootSceneNode* /*root*/) override
    {
        calls.push_back("createMaterialRenderer");
        return nullptr;
    }
    // There is no return value and the selection is left as it came in, so the log entry is the
    // only trace this call leaves.
    void getTechniqueMap(const CColladaDatabase& /*db*/, const u8* /*effect*/, const u8* /*mapBlock*/,
                         SPassSelection& /*selection*/) override
    {
        calls.push_back("getTechniqueMap");
    }
    // The vector of sources is neither filled nor cleared. The fixture can share one vector
    // between the direct call and the delegated call without the first affecting the second.
    void onMaterialRendererCreation(const CColladaDatabase& /*db*/, const u8* /*effect*/,
                                    std::vector<SRendererSource>& /*sources*/) override
    {
        calls.push_back("onMaterialRendererCreation");
    }
    // Takes a renderer where createMaterial takes none, yet both answer null. A delegate that
    // mixed the two up would return the right value and be caught only by the name in the log.
    boost::intrusive_ptr<video::CMaterial> createMaterialFromRenderer(const CColladaDatabase& /*db*/,
                                                                      video::IVideoDriver* /*driver*/,
                                                                      video::CMaterialRenderer* /*renderer*/,
                                                                      const u8* /*material*/,
                                                                      CRootSceneNode* /*root*/) override
    {
        calls.push_back("createMaterialFromRenderer");
        return nullptr;
    }
    boost::intrusive_ptr<video::CMaterial> createMaterial(const CColladaDatabase& /*db*/,
                                                          video::IVideoDriver* /*driver*/, const u8* /*material*/,
                                                          CRootSceneNode* /*root*/) override
    {
        calls.push_back("createMaterial");
        return nullptr;
    }
    // The sampler is a mutable reference that stays untouched here, so nothing carries over from
    // one call to the next through the fixture's sampler.
    void onTextureSampler(const CColladaDatabase& /*db*/, video::ITexture* /*texture*/,
                          STextureSampler& /*sampler*/) override
    {
        calls.push_back("onTextureSampler");
    }
    // An array parameter is really a pointer in C++, so the 2 is not enforced and a caller may
    // pass null. This override never writes through it, which is what makes the null in the
    // matching row acceptable.
    void getShaderDefines(const CColladaDatabase& /*db*/, const u8* /*effect*/, const u8* /*technique*/,
                          const u8* /*pass*/, const char* /*defines*/[2]) override
    {
        calls.push_back("getShaderDefines");
    }
    // The buffer index and the rebuild flag are dropped without being recorded. The log holds
    // names only, so the tests show that the operation was reached, not which argument values
    // reached it.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> createVertexAttributeMap(
        const CColladaDatabase& /*db*/, const u8* /*binding*/, scene::IMesh* /*mesh*/, video::CMaterial* /*material*/,
        u32 /*bufferIndex*/, bool /*rebuild*/) override
    {
        calls.push_back("createVertexAttributeMap");
        return nullptr;
    }
    boost::intrusive_ptr<scene::IMesh> createMesh(const CColladaDatabase& /*db*/, video::IVideoDriver* /*driver*/,
                                                  const u8* /*geometry*/) override
    {
        calls.push_back("createMesh");
        return nullptr;
    }
    boost::intrusive_ptr<scene::IMesh> createSkinnedMesh(const CColladaDatabase& /*db*/,
                                                         video::IVideoDriver* /*driver*/, const u8* /*controller*/,
                                                         CRootSceneNode* /*root*/) override
    {
        calls.push_back("createSkinnedMesh");
        return nullptr;
    }
    // Answers a pointer to the general IReferenceCounted type, as createExtraObject and
    // createRecordInstance do. All three give null, so their names must stay distinct in the log.
    boost::intrusive_ptr<IReferenceCounted> createControllerData(const CColladaDatabase& /*db*/,
                                                                 const u8* /*controller*/,
                                                                 CRootSceneNode* /*root*/) override
    {
        calls.push_back("createControllerData");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createLightSceneNode(const CColladaDatabase& /*db*/,
                                                                 const u8* /*light*/) override
    {
        calls.push_back("createLightSceneNode");
        return nullptr;
    }
    // Takes nothing but the database, and still answers null rather than building a root node, so
    // no row ever has a real scene object to look after.
    boost::intrusive_ptr<CRootSceneNode> createRootSceneNode(const CColladaDatabase& /*db*/) override
    {
        calls.push_back("createRootSceneNode");
        return nullptr;
    }
    // The three values print as "1 1 9" through describeBuffer. The index buffer operation answers
    // the same triple, so swapping the two in a delegate would show in the log but not in the
    // value.
    SBufferDescriptor getVertexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override
    {
        calls.push_back("getVertexBufferDescriptor");
        return SBufferDescriptor{1, true, 9};
    }
    SBufferDescriptor getIndexBufferDescriptor(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override
    {
        calls.push_back("getIndexBufferDescriptor");
        return SBufferDescriptor{1, true, 9};
    }
    // Prints as "3 7 1" through describeStream. The four stream operations of this class share
    // that answer, so the logged name tells them apart.
    SStreamDescriptor getNodeStreamDescriptor(const CColladaDatabase& /*db*/, const u8* /*parameters*/) override
    {
        calls.push_back("getNodeStreamDescriptor");
        return SStreamDescriptor{3, 7, true};
    }
    SStreamDescriptor getSegmentedMeshStreamDescriptor(const CColladaDatabase& /*db*/, const u8* /*instance*/) override
    {
        calls.push_back("getSegmentedMeshStreamDescriptor");
        return SStreamDescriptor{3, 7, true};
    }
    SStreamDescriptor getControllerVertexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                          const u8* /*controller*/) override
    {
        calls.push_back("getControllerVertexStreamDescriptor");
        return SStreamDescriptor{3, 7, true};
    }
    // The one stream operation that the delegate is expected not to forward. If it did, the answer
    // would be "3 7 1" instead of the "4 2 0" that the second test demands, and this name would
    // appear in the log.
    SStreamDescriptor getControllerIndexStreamDescriptor(const CColladaDatabase& /*db*/,
                                                         const u8* /*controller*/) override
    {
        calls.push_back("getControllerIndexStreamDescriptor");
        return SStreamDescriptor{3, 7, true};
    }
    // All the sharing questions answer true. A delegate that returned false by itself would give
    // "0" against the expected "1", and one that returned true by itself would still leave the log
    // empty.
    bool getMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*geometry*/) override
    {
        calls.push_back("getMeshSharingFlag");
        return true;
    }
    bool getNodeSharingFlag(const CColladaDatabase& /*db*/, const u8* /*parameters*/) override
    {
        calls.push_back("getNodeSharingFlag");
        return true;
    }
    bool getSegmentedMeshSharingFlag(const CColladaDatabase& /*db*/, const u8* /*instance*/) override
    {
        calls.push_back("getSegmentedMeshSharingFlag");
        return true;
    }
    bool isSharingProcessBuffer(const CColladaDatabase& /*db*/, const u8* /*controller*/) override
    {
        calls.push_back("isSharingProcessBuffer");
        return true;
    }
    bool shouldLoadExternalFiles(const CColladaDatabase& /*db*/) override
    {
        calls.push_back("shouldLoadExternalFiles");
        return true;
    }
    // Replaces the incoming flags with 0xC0DE, 49374 in decimal, instead of passing them on. A
    // delegate that forwarded this operation would thus turn the 0x15 of the second test into
    // 0xC0DE and fail there.
    u32 getExternalFileLoadFlags(const CColladaDatabase& /*db*/, const char* /*fileName*/, u32 /*flags*/) override
    {
        calls.push_back("getExternalFileLoadFlags");
        return 0xC0DEu;
    }
    // Gives the same number as getExternalFileLoadFlags, but this operation is forwarded and that
    // one is not. Its row expects "49374" from the delegate, although the flags handed in are 1.
    u32 getExternalSceneFlags(const CColladaDatabase& /*db*/, const CColladaDatabase& /*external*/,
                              u32 /*flags*/) override
    {
        calls.push_back("getExternalSceneFlags");
        return 0xC0DEu;
    }
    bool attachesInstancesToRoot(const CColladaDatabase& /*db*/, const u8* /*node*/) override
    {
        calls.push_back("attachesInstancesToRoot");
        return true;
    }
    bool shouldConstructExternalAnimator(const CColladaDatabase& /*db*/) override
    {
        calls.push_back("shouldConstructExternalAnimator");
        return true;
    }
    boost::intrusive_ptr<IReferenceCounted> createExtraObject(const CColladaDatabase& /*db*/,
                                                              const u8* /*record*/) override
    {
        calls.push_back("createExtraObject");
        return nullptr;
    }
    // The null solver means that a row never owns one, and its text is "null" whichever factory is
    // asked.
    boost::intrusive_ptr<scene::CIKSolver> createIKSolver(const CColladaDatabase& /*db*/, const u8* /*setup*/) override
    {
        calls.push_back("createIKSolver");
        return nullptr;
    }
    // Differs from getLightSceneNodeForMaterial only in taking a renderer instead of a material.
    // With null for both and the same null answer, the separate names are what keeps the two rows
    // meaningful.
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForRenderer(const CColladaDatabase& /*db*/,
                                                                         video::CMaterialRenderer* /*renderer*/,
                                                                         u16 /*parameter*/, u32 /*element*/,
                                                                         const char* /*reference*/) override
    {
        calls.push_back("getLightSceneNodeForRenderer");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> getLightSceneNodeForMaterial(const CColladaDatabase& /*db*/,
                                                                         video::CMaterial* /*material*/,
                                                                         u16 /*parameter*/, u32 /*element*/,
                                                                         const char* /*reference*/) override
    {
        calls.push_back("getLightSceneNodeForMaterial");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createNodeSceneNode(const CColladaDatabase& /*db*/,
                                                                const u8* /*node*/) override
    {
        calls.push_back("createNodeSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createMeshSceneNode(const CColladaDatabase& /*db*/, scene::IMesh* /*mesh*/,
                                                                const u8* /*extra*/) override
    {
        calls.push_back("createMeshSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createSkinnedMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                       scene::IMesh* /*mesh*/,
                                                                       const u8* /*extra*/) override
    {
        calls.push_back("createSkinnedMeshSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createSegmentedMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                         scene::IMesh* /*mesh*/,
                                                                         const u8* /*extra*/) override
    {
        calls.push_back("createSegmentedMeshSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createCameraSceneNode(const CColladaDatabase& /*db*/,
                                                                  const u8* /*camera*/) override
    {
        calls.push_back("createCameraSceneNode");
        return nullptr;
    }
    // Belongs to the operations that the delegate keeps from the base. A null from here could
    // equal the base's own answer, so the check for an empty log is what would expose a forwarded
    // call.
    boost::intrusive_ptr<scene::ISceneNode> createNamedMeshSceneNode(const CColladaDatabase& /*db*/,
                                                                     video::IVideoDriver* /*driver*/,
                                                                     const u8* /*record*/) override
    {
        calls.push_back("createNamedMeshSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<IReferenceCounted> createRecordInstance(const CColladaDatabase& /*db*/,
                                                                 const u8* /*record*/) override
    {
        calls.push_back("createRecordInstance");
        return nullptr;
    }
    // The animation set and the kind are both ignored, so the row may use a null set and the
    // fixture's default kind.
    boost::intrusive_ptr<IColladaSceneNodeAnimator> createAnimator(const CColladaDatabase& /*db*/,
                                                                   CAnimationSet* /*set*/,
                                                                   const SAnimatorKind& /*kind*/) override
    {
        calls.push_back("createAnimator");
        return nullptr;
    }
    boost::intrusive_ptr<IColladaSceneNodeAnimator> createDatabaseAnimator(const CColladaDatabase& /*db*/) override
    {
        calls.push_back("createDatabaseAnimator");
        return nullptr;
    }
    boost::intrusive_ptr<scene::IMesh> createMorphingMesh(const CColladaDatabase& /*db*/,
                                                          video::IVideoDriver* /*driver*/, const u8* /*controller*/,
                                                          CRootSceneNode* /*root*/) override
    {
        calls.push_back("createMorphingMesh");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createBillboardSceneNode(const CColladaDatabase& /*db*/,
                                                                     const u8* /*node*/) override
    {
        calls.push_back("createBillboardSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createControllerSceneNode(const CColladaDatabase& /*db*/,
                                                                      video::IVideoDriver* /*driver*/,
                                                                      const u8* /*record*/,
                                                                      CRootSceneNode* /*root*/) override
    {
        calls.push_back("createControllerSceneNode");
        return nullptr;
    }
    boost::intrusive_ptr<scene::IMesh> createSegmentedMesh(const CColladaDatabase& /*db*/,
                                                           video::IVideoDriver* /*driver*/, const u8* /*instance*/,
                                                           CRootSceneNode* /*root*/) override
    {
        calls.push_back("createSegmentedMesh");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createParticleSystemSceneNode(const CColladaDatabase& /*db*/,
                                                                          video::IVideoDriver* /*driver*/,
                                                                          const u8* /*record*/, const u8* /*extra*/,
                                                                          CRootSceneNode* /*root*/) override
    {
        calls.push_back("createParticleSystemSceneNode");
        return nullptr;
    }
    // The four numbered variants have the same parameters and the same null answer. Each must log
    // its own digit, or a delegate that sent variant 1 to variant 0 would go unnoticed.
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode0(const CColladaDatabase& /*db*/,
                                                                    const u8* /*record*/) override
    {
        calls.push_back("createBlendedSceneNode0");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode1(const CColladaDatabase& /*db*/,
                                                                    const u8* /*record*/) override
    {
        calls.push_back("createBlendedSceneNode1");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode2(const CColladaDatabase& /*db*/,
                                                                    const u8* /*record*/) override
    {
        calls.push_back("createBlendedSceneNode2");
        return nullptr;
    }
    boost::intrusive_ptr<scene::ISceneNode> createBlendedSceneNode3(const CColladaDatabase& /*db*/,
                                                                    const u8* /*record*/) override
    {
        calls.push_back("createBlendedSceneNode3");
        return nullptr;
    }
    // Prints as "5 6" in the second test, mask first and parameter second. That text turns up only
    // if the delegate wrongly asks this factory.
    SSegmentSelection getInstanceBinding(const CColladaDatabase& /*db*/, const u8* /*node*/,
                                         const u8* /*data*/) override
    {
        calls.push_back("getInstanceBinding");
        return SSegmentSelection{5, 6};
    }
    // Logs the same name as the shorter overload, so the log cannot tell the two apart. This does
    // no harm because neither name is expected in it: the second test requires the log to be
    // empty.
    SSegmentSelection getInstanceBinding(const CColladaDatabase& /*db*/, const u8* /*node*/, const u8* /*data*/,
                                         bool /*levelOfDetail*/) override
    {
        calls.push_back("getInstanceBinding");
        return SSegmentSelection{5, 6};
    }
    // Returns its own address because that is a pointer which is certain not to be null, even when
    // the value passed in is null. The row would read it as "pointer".
    void* reserved3(const CColladaDatabase& /*db*/, void* /*value*/) override
    {
        calls.push_back("reserved3");
        return this;
    }
    // The three numbers are ignored and 77 comes back, so a forwarded call would read "77" in the
    // table of kept operations.
    s32 reserved13(const CColladaDatabase& /*db*/, u32 /*first*/, u32 /*second*/, u32 /*third*/) override
    {
        calls.push_back("reserved13");
        return 77;
    }
    void* reserved33(const CColladaDatabase& /*db*/, void* /*value*/) override
    {
        calls.push_back("reserved33");
        return this;
    }
    void* reserved34(const CColladaDatabase& /*db*/, void* /*value*/) override
    {
        calls.push_back("reserved34");
        return this;
    }
    // Takes numbers but answers a pointer, unlike reserved13 with the same parameters. Returning
    // this object again guarantees a result that is not null.
    void* reserved47(const CColladaDatabase& /*db*/, u32 /*first*/, u32 /*second*/, u32 /*third*/) override
    {
        calls.push_back("reserved47");
        return this;
    }

    // Names in the order the calls came in, with repeats kept. Nothing in this class empties it,
    // so a test that compares it must clear it first or account for all earlier calls. It is
    // public so that the tests can do both.
    std::vector<std::string> calls;
};

// Turns a descriptor into text so that it can share a table with answers of other types. A true
// flag is promoted to an integer, so {1, true, 9} becomes "1 1 9". The spaces keep neighbouring
// numbers from running together.
std::string describeBuffer(const SBufferDescriptor& d)
{
    return std::to_string(d.usage) + " " + std::to_string(d.bindOnCreation) + " " + std::to_string(d.bindFlags);
}

// Does for stream descriptors what describeBuffer does for buffers, in the order usage, second,
// flag: {3, 7, true} becomes "3 7 1". The literal expected in the second test depends on this
// order and spacing.
std::string describeStream(const SStreamDescriptor& d)
{
    return std::to_string(d.usage) + " " + std::to_string(d.second) + " " + std::to_string(d.flag);
}

// One table row: an operation together with a way to run it on any factory. Reducing every result
// to a string lets booleans, numbers, descriptors and pointers be compared by a single loop.
struct SFactoryCall {
    // In the forwarding table this must match the logged name letter for letter, since the loop
    // compares the two. In the table of kept operations it serves only as a label in failure
    // messages.
    const char* name;
    // Takes the base type by reference, so the same lambda runs on the inner factory, the delegate
    // or a plain base factory, and virtual dispatch picks the implementation. The lambdas capture
    // by reference and must not outlive the test body that builds them.
    std::function<std::string(CColladaFactory&)> call;
};

// Holds the arguments that cannot be null because the operations take them by reference.
// GoogleTest builds a new fixture object for each test, so nothing stored here passes from one
// test to another.
class DelegatingColladaFactoryTest : public ::testing::Test {
protected:
    // Built around an empty resource pointer, so no file stands behind it. The tests need a
    // database only because each operation demands one as its first argument.
    CColladaDatabase db{boost::intrusive_ptr<CColladaResFile>{}};
    SPassSelection selection;
    std::vector<SRendererSource> sources;
    STextureSampler sampler;
    SAnimatorKind kind;
};

// Every forwarded operation reaches the inner factory once, with the
// answer the inner factory gives.
TEST_F(DelegatingColladaFactoryTest, ForwardedOperationsReachTheInnerFactory)
{
    // Declared before the delegate on purpose: locals are destroyed in reverse order, so the inner
    // factory outlives the delegate that holds its address.
    CNamingInnerFactory inner;
    CDelegatingColladaFactory delegate(&inner);
    // Compares addresses, not contents, so a delegate that wrapped a copy would fail here. The log
    // checks below rely on this, since they read the calls of this very object.
    EXPECT_EQ(delegate.getInnerFactory(), &inner);
    // Each row makes one call and describes the answer. Operations that return nothing give an
    // empty string, so for them the value comparison always holds and the log carries the test.
    const SFactoryCall forwarded[] = {
        {"useImageIdAsTextureName",
         [&](CColladaFactory& f) { return std::to_string(f.useImageIdAsTextureName(db, nullptr)); }},
        {"createTexture",
         [&](CColladaFactory& f) { return std::string(f.createTexture(db, nullptr, nullptr) ? "object" : "null"); }},
        {"getMaterialRendererName",
         [&](CColladaFactory& f) {
             // The pointer is checked before it becomes a std::string, because building one from
             // null is undefined behaviour. The inner factory gives "inner", so "null" would mean
             // that the delegate lost the answer.
             const char* t = f.getMaterialRendererName(db, nullptr, nullptr);
             return std::string(t != nullptr ? t : "null");
         }},
        {"getTechniqueIndex", [&](CColladaFactory& f) { return std::to_string(f.getTechniqueIndex(db, nullptr, {})); }},
        {"createMaterialRenderer",
         [&](CColladaFactory& f) {
             // The returned smart pointer is a temporary that is only tested for null and released
             // at the end of the statement, so no row keeps an object alive.
             return std::string(f.createMaterialRenderer(db, nullptr, nullptr, nullptr, nullptr, nullptr) ? "object"
                                                                                                          : "null");
         }},
        {"getTechniqueMap",
         [&](CColladaFactory& f) {
             // Both the direct and the delegated call receive the same selection object. Its
             // contents are not examined afterwards.
             f.getTechniqueMap(db, nullptr, nullptr, selection);
             return std::string();
         }},
        {"onMaterialRendererCreation",
         [&](CColladaFactory& f) {
             f.onMaterialRendererCreation(db, nullptr, sources);
             return std::string();
         }},
        {"createMaterialFromRenderer",
         [&](CColladaFactory& f) {
             return std::string(f.createMaterialFromRenderer(db, nullptr, nullptr, nullptr, nullptr) ? "object"
                                                                                                     : "null");
         }},
        {"createMaterial",
         [&](CColladaFactory& f) {
             return std::string(f.createMaterial(db, nullptr, nullptr, nullptr) ? "object" : "null");
         }},
        {"onTextureSampler",
         [&](CColladaFactory& f) {
             f.onTextureSampler(db, nullptr, sampler);
             return std::string();
         }},
        {"getShaderDefines",
         [&](CColladaFactory& f) {
             // The last null stands for the array of defines. The row works with it because the
             // inner factory leaves that array alone; an implementation that filled it in would
             // write through null.
             f.getShaderDefines(db, nullptr, nullptr, nullptr, nullptr);
             return std::string();
         }},
        {"createVertexAttributeMap",
         [&](CColladaFactory& f) {
             return std::string(f.createVertexAttributeMap(db, nullptr, nullptr, nullptr, 1, false) ? "object"
                                                                                                    : "null");
         }},
        {"createMesh",
         [&](CColladaFactory& f) { return std::string(f.createMesh(db, nullptr, nullptr) ? "object" : "null"); }},
        {"createSkinnedMesh",
         [&](CColladaFactory& f) {
             return std::string(f.createSkinnedMesh(db, nullptr, nullptr, nullptr) ? "object" : "null");
         }},
        {"createControllerData",
         [&](CColladaFactory& f) {
             return std::string(f.createControllerData(db, nullptr, nullptr) ? "object" : "null");
         }},
        {"createLightSceneNode",
         [&](CColladaFactory& f) { return std::string(f.createLightSceneNode(db, nullptr) ? "object" : "null"); }},
        {"createRootSceneNode",
         [&](CColladaFactory& f) { return std::string(f.createRootSceneNode(db) ? "object" : "null"); }},
        {"getVertexBufferDescriptor",
         [&](CColladaFactory& f) {
             // The descriptor is compared as text, so all three fields have to survive the trip
             // through the delegate. Losing the last one, for example, would give "1 1 0" against
             // "1 1 9".
             const SBufferDescriptor d = f.getVertexBufferDescriptor(db, nullptr);
             return describeBuffer(d);
         }},
        {"getIndexBufferDescriptor",
         [&](CColladaFactory& f) {
             const SBufferDescriptor d = f.getIndexBufferDescriptor(db, nullptr);
             return describeBuffer(d);
         }},
        {"getNodeStreamDescriptor",
         [&](CColladaFactory& f) {
             const SStreamDescriptor d = f.getNodeStreamDescriptor(db, nullptr);
             return describeStream(d);
         }},
        {"getSegmentedMeshStreamDescriptor",
         [&](CColladaFactory& f) {
             const SStreamDescriptor d = f.getSegmentedMeshStreamDescriptor(db, nullptr);
             return describeStream(d);
         }},
        {"getControllerVertexStreamDescriptor",
         [&](CColladaFactory& f) {
             // This is the vertex counterpart of the index stream operation, which sits in the
             // other table. The split is deliberate: vertex streams follow the inner factory,
             // index streams follow the base.
             const SStreamDescriptor d = f.getControllerVertexStreamDescriptor(db, nullptr);
             return describeStream(d);
         }},
        {"getMeshSharingFlag", [&](CColladaFactory& f) { return std::to_string(f.getMeshSharingFlag(db, nullptr)); }},
        {"getNodeSharingFlag", [&](CColladaFactory& f) { return std::to_string(f.getNodeSharingFlag(db, nullptr)); }},
        {"getSegmentedMeshSharingFlag",
         [&](CColladaFactory& f) { return std::to_string(f.getSegmentedMeshSharingFlag(db, nullptr)); }},
        {"isSharingProcessBuffer",
         [&](CColladaFactory& f) { return std::to_string(f.isSharingProcessBuffer(db, nullptr)); }},
        {"shouldLoadExternalFiles", [&](CColladaFactory& f) { return std::to_string(f.shouldLoadExternalFiles(db)); }},
        {"getExternalSceneFlags",
         [&](CColladaFactory& f) { return std::to_string(f.getExternalSceneFlags(db, db, 1)); }},
        {"attachesInstancesToRoot",
         [&](CColladaFactory& f) { return std::to_string(f.attachesInstancesToRoot(db, nullptr)); }},
        {"shouldConstructExternalAnimator",
         [&](CColladaFactory& f) { return std::to_string(f.shouldConstructExternalAnimator(db)); }},
        {"createExtraObject",
         [&](CColladaFactory& f) { return std::string(f.createExtraObject(db, nullptr) ? "object" : "null"); }},
        {"createIKSolver",
         [&](CColladaFactory& f) { return std::string(f.createIKSolver(db, nullptr) ? "object" : "null"); }},
        {"getLightSceneNodeForRenderer",
         [&](CColladaFactory& f) {
             // The parameter and element numbers are arbitrary, since the inner factory reads
             // neither.
             return std::string(f.getLightSceneNodeForRenderer(db, nullptr, 1, 1, nullptr) ? "object" : "null");
         }},
        {"getLightSceneNodeForMaterial",
         [&](CColladaFactory& f) {
             return std::string(f.getLightSceneNodeForMaterial(db, nullptr, 1, 1, nullptr) ? "object" : "null");
         }},
        {"createNodeSceneNode",
         [&](CColladaFactory& f) { return std::string(f.createNodeSceneNode(db, nullptr) ? "object" : "null"); }},
        {"createMeshSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createMeshSceneNode(db, nullptr, nullptr) ? "object" : "null");
         }},
        {"createSkinnedMeshSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createSkinnedMeshSceneNode(db, nullptr, nullptr) ? "object" : "null");
         }},
        {"createSegmentedMeshSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createSegmentedMeshSceneNode(db, nullptr, nullptr) ? "object" : "null");
         }},
        {"createCameraSceneNode",
         [&](CColladaFactory& f) { return std::string(f.createCameraSceneNode(db, nullptr) ? "object" : "null"); }},
        {"createRecordInstance",
         [&](CColladaFactory& f) { return std::string(f.createRecordInstance(db, nullptr) ? "object" : "null"); }},
        {"createAnimator",
         [&](CColladaFactory& f) { return std::string(f.createAnimator(db, nullptr, kind) ? "object" : "null"); }},
        {"createDatabaseAnimator",
         [&](CColladaFactory& f) { return std::string(f.createDatabaseAnimator(db) ? "object" : "null"); }},
        {"createMorphingMesh",
         [&](CColladaFactory& f) {
             return std::string(f.createMorphingMesh(db, nullptr, nullptr, nullptr) ? "object" : "null");
         }},
        {"createBillboardSceneNode",
         [&](CColladaFactory& f) { return std::string(f.createBillboardSceneNode(db, nullptr) ? "object" : "null"); }},
        {"createControllerSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createControllerSceneNode(db, nullptr, nullptr, nullptr) ? "object" : "null");
         }},
        {"createSegmentedMesh",
         [&](CColladaFactory& f) {
             return std::string(f.createSegmentedMesh(db, nullptr, nullptr, nullptr) ? "object" : "null");
         }},
        {"createParticleSystemSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createParticleSystemSceneNode(db, nullptr, nullptr, nullptr, nullptr) ? "object"
                                                                                                        : "null");
         }},
        {"createBlendedSceneNode0",
         [&](CColladaFactory& f) { return std::string(f.createBlendedSceneNode0(db, nullptr) ? "object" : "null"); }},
        {"createBlendedSceneNode1",
         [&](CColladaFactory& f) { return std::string(f.createBlendedSceneNode1(db, nullptr) ? "object" : "null"); }},
        {"createBlendedSceneNode2",
         [&](CColladaFactory& f) { return std::string(f.createBlendedSceneNode2(db, nullptr) ? "object" : "null"); }},
        {"createBlendedSceneNode3",
         [&](CColladaFactory& f) { return std::string(f.createBlendedSceneNode3(db, nullptr) ? "object" : "null"); }},
    };
    // Guards the table against rows being dropped or added unnoticed. Together with the ten rows
    // of the next test it accounts for all 61 overrides of the naming factory, so moving an
    // operation between the tables means changing this number.
    EXPECT_EQ(std::size(forwarded), 51u);
    for (const SFactoryCall& c : forwarded) {
        // Adds the operation's name to any failure message until the end of this pass. Without it,
        // a failure in the loop would not say which row caused it.
        SCOPED_TRACE(c.name);
        inner.calls.clear();
        // The expected answer comes from asking the inner factory directly, so the table needs no
        // constants. For getMeshSharingFlag this gives "1".
        const std::string expected = c.call(inner);
        // The direct call above has just logged its own name. Without clearing it here, a correct
        // delegate would leave two entries and the comparison with a single name would fail.
        inner.calls.clear();
        EXPECT_EQ(c.call(delegate), expected);
        // Requires exactly one entry with the right name. That rules out a delegate that answers
        // by itself, one that asks twice and one that forwards to a similar operation with the
        // same answer.
        EXPECT_EQ(inner.calls, std::vector<std::string>{c.name});
    }
}

// The reserved operations, the controller index-stream policy, the
// instance bindings, the external-file load flags and the named mesh node
// answer as the base factory does, without asking the inner factory.
TEST_F(DelegatingColladaFactoryTest, TenOperationsKeepTheBaseBehaviour)
{
    CNamingInnerFactory inner;
    CDelegatingColladaFactory delegate(&inner);
    // A plain base factory supplies the expected answers, so the loop follows the base's behaviour
    // if it changes, except for the two values pinned at the end.
    CColladaFactory base;
    const SFactoryCall kept[] = {
        {"getControllerIndexStreamDescriptor",
         [&](CColladaFactory& f) {
             // The delegate must describe the base's stream here, not the inner factory's "3 7 1".
             const SStreamDescriptor d = f.getControllerIndexStreamDescriptor(db, nullptr);
             return describeStream(d);
         }},
        {"getExternalFileLoadFlags",
         [&](CColladaFactory& f) { return std::to_string(f.getExternalFileLoadFlags(db, nullptr, 1)); }},
        {"createNamedMeshSceneNode",
         [&](CColladaFactory& f) {
             return std::string(f.createNamedMeshSceneNode(db, nullptr, nullptr) ? "object" : "null");
         }},
        {"getInstanceBinding",
         [&](CColladaFactory& f) {
             const CColladaFactory::SSegmentSelection s = f.getInstanceBinding(db, nullptr, nullptr);
             return std::to_string(s.mask) + " " + std::to_string(s.parameter);
         }},
        {"getInstanceBinding_lod",
         [&](CColladaFactory& f) {
             // The fourth argument selects the overload with the level-of-detail flag. It has its
             // own row because the overloads are separate virtual functions, and a delegate could
             // forward one while keeping the other.
             const CColladaFactory::SSegmentSelection s = f.getInstanceBinding(db, nullptr, nullptr, false);
             return std::to_string(s.mask) + " " + std::to_string(s.parameter);
         }},
        {"reserved3",
         [&](CColladaFactory& f) { return std::string(f.reserved3(db, nullptr) != nullptr ? "pointer" : "null"); }},
        {"reserved13", [&](CColladaFactory& f) { return std::to_string(f.reserved13(db, 1, 1, 1)); }},
        {"reserved33",
         [&](CColladaFactory& f) { return std::string(f.reserved33(db, nullptr) != nullptr ? "pointer" : "null"); }},
        {"reserved34",
         [&](CColladaFactory& f) { return std::string(f.reserved34(db, nullptr) != nullptr ? "pointer" : "null"); }},
        {"reserved47",
         [&](CColladaFactory& f) { return std::string(f.reserved47(db, 1, 1, 1) != nullptr ? "pointer" : "null"); }},
    };
    // The log is not cleared between rows, so a name recorded by any of the ten calls is still
    // there when it is checked after the loop.
    for (const SFactoryCall& c : kept) {
        SCOPED_TRACE(c.name);
        // For the reserved operations that return pointers, only null or not null is compared,
        // never the address itself.
        EXPECT_EQ(c.call(delegate), c.call(base));
    }
    // Needed besides the comparisons, because a delegate could ask the inner factory and then
    // discard its answer. The values would agree, but the log would not be empty.
    EXPECT_TRUE(inner.calls.empty());
    // Pins the result to a constant rather than to the base factory: the flags must come back
    // unchanged even when a file name is given. The value differs from the 1 used in the table, so
    // a fixed answer of 1 would fail.
    EXPECT_EQ(delegate.getExternalFileLoadFlags(db, "x", 0x15), 0x15u);
    // Spells out the base's stream as usage 4, second 2 and a false flag. If the delegate and the
    // base changed together, the loop would still pass, but this line would not.
    EXPECT_EQ(describeStream(delegate.getControllerIndexStreamDescriptor(db, nullptr)), "4 2 0");
}

// Shows that the delegate only borrows its inner factory. The inner one is a local object here, so
// a delegate that deleted it would be destroying something that was never allocated on the heap.
TEST_F(DelegatingColladaFactoryTest, DestroyingTheDelegateLeavesTheInnerFactoryUsable)
{
    CNamingInnerFactory inner;
    {
        // Held by a unique_ptr in a block of its own, so the delegate is destroyed at the closing
        // brace while the inner factory is still in scope.
        auto delegate = std::make_unique<CDelegatingColladaFactory>(&inner);
        // Uses the delegate once before it goes, which proves it was connected and leaves the
        // first entry in the log.
        EXPECT_TRUE(delegate->getMeshSharingFlag(db, nullptr));
    }
    EXPECT_TRUE(inner.getMeshSharingFlag(db, nullptr));
    // One entry came through the delegate and one from the direct call, so the log also survived
    // the delegate's destruction. The extra parentheses keep the macro from splitting its
    // arguments at the comma inside the braces.
    EXPECT_EQ(inner.calls, (std::vector<std::string>{"getMeshSharingFlag", "getMeshSharingFlag"}));
}

// Around the default factory a delegate builds what the default builds.
TEST_F(DelegatingColladaFactoryTest, AroundTheDefaultFactoryTheAnswersAreTheDefaults)
{
    // Here the inner factory is the shared default instead of the naming one, so there is no log
    // and only the answers can be compared.
    CDelegatingColladaFactory delegate(&CColladaFactory::getDefault());
    CColladaFactory& defaults = CColladaFactory::getDefault();
    // Compares the descriptors with their own equality operator, not through the text helpers used
    // by the tables.
    EXPECT_EQ(delegate.getVertexBufferDescriptor(db, nullptr), defaults.getVertexBufferDescriptor(db, nullptr));
    EXPECT_EQ(delegate.getIndexBufferDescriptor(db, nullptr), defaults.getIndexBufferDescriptor(db, nullptr));
    EXPECT_EQ(delegate.getMeshSharingFlag(db, nullptr), defaults.getMeshSharingFlag(db, nullptr));
    EXPECT_EQ(delegate.getExternalSceneFlags(db, db, 1), defaults.getExternalSceneFlags(db, db, 1));
    // Compared with null directly rather than with a second call on the default: given no light
    // record, the delegate is expected to produce no node.
    EXPECT_EQ(delegate.createLightSceneNode(db, nullptr), nullptr);
}

}  // namespace
}  // namespace tessel::collada
