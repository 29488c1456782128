/*
 * Checks how the scene manager sorts, draws and empties its per-pass render lists. A test
 * registers nodes for a pass, asks the manager to draw, and compares the lines that nodes, driver
 * or shadow projector appended to one log. Because they share that log, its order also shows how
 * node drawing interleaves with driver and projector calls. The log only grows, so tests that draw
 * in rounds clear it before a round they compare on its own. One test leaves the manager's drawing
 * aside and checks sortRenderList directly against a stable sort.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IShadowProjector.h"
#include "tessel/scene/RenderListOrder.h"
#include "tessel/scene/SRenderListEntry.h"
#include "tessel/video/CScreenRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::scene {
namespace {

using Log = std::vector<std::string>;

// A node whose parts write "<name> <part>" into the log when drawn, through
// either draw operation, and whose sort key, type and batching are set by
// the test.
class CListNode final : public CEmptySceneNode {
public:
    CListNode(std::string name, Log* log) : m_name(std::move(name)), m_log(log) {}
    void render(u32 part) override { m_log->push_back(m_name + " " + std::to_string(part)); }
    // The "alt" prefix tells this operation from render(), so the log also proves which of the two
    // the manager used.
    void renderRenderable(u32 part) override { m_log->push_back("alt " + m_name + " " + std::to_string(part)); }
    // One key serves all parts of the node, so two parts of one node tie on it.
    s32 getRenderSortKey(u32 /*part*/) const override { return sortKey; }
    void setRenderBatchEnd(u32 part, bool last) override
    {
        m_log->push_back("end " + m_name + " " + std::to_string(part) + (last ? " last" : " joined"));
    }
    bool isRenderBatchable() const override { return batchable; }
    u32 getType() const override { return type; }
    // Refreshes the absolute position at once, so a node registered without an explicit position
    // already stands where the test put it.
    void placeAt(const core::vector3df& position)
    {
        setPosition(position);
        updateAbsolutePositionRecursive(false, true);
    }

    s32 sortKey = -1;
    bool batchable = false;
    // Not a particle system unless a test says so, which keeps nodes out of batch joining by
    // default.
    u32 type = ESNT_UNKNOWN;

private:
    std::string m_name;
    // Borrowed, not owned: the log must outlive the node.
    Log* m_log;
};
using ListNodePtr = boost::intrusive_ptr<CListNode>;

// A driver of `lights` dynamic lights over a 64x64 screen that records the
// stencil shadow and whether colour writes were on when it came.
class CListDriver final : public video::IVideoDriver {
public:
    CListDriver(u16 lights, Log* log) : IVideoDriver(0xFFFFFFFFu), m_log(log)
    {
        // Requested and maximum count are set alike, so `lights` alone decides the limit, 0
        // included.
        video::SDriverLimits limits;
        limits.RequestedDynamicLights = lights;
        limits.MaxDynamicLights = lights;
        init(new video::CScreenRenderTarget(this, core::dimension2di(64, 64)), limits);
    }
    // Released here, while the object is still a CListDriver; once the base destructor runs,
    // virtual calls no longer reach this class.
    ~CListDriver() override { releaseResources(); }
    u32 getDriverType() const override { return 0; }
    void drawStencilShadow(const video::SColor (&corners)[4]) override
    {
        // Reads the colour mask at the moment of the call, so a mask that is switched off and back
        // on around the draw would still be noticed. Only the first corner's alpha is logged.
        m_log->push_back("stencil shadow " + std::to_string(corners[0].getAlpha()) +
                         (getClearValues().ColorMask[0] != 0 ? " colour on" : " colour off"));
    }

private:
    Log* m_log;
};

class RenderListTest : public ::testing::Test {
protected:
    // The returned pointer is borrowed: `made` ends with the call, and the root's hold on its
    // child keeps the node alive.
    CListNode* node(const std::string& name)
    {
        ListNodePtr made(new CListNode(name, &log));
        manager->getRootSceneNode()->addChild(made.get());
        return made.get();
    }
    // A material whose renderer's program has id `programId`.
    video::CMaterial* material(u16 programId)
    {
        tesseltest::SSinglePassRenderer fixture(
            {tesseltest::parameter("Tint", video::ESPS_DIFFUSE_COLOR, video::ESPT_FLOAT4)}, programId);
        // Kept in `materials` so that the returned raw pointer stays valid until the test ends;
        // growth of the vector moves the smart pointers, not the materials.
        materials.push_back(video::CMaterial::allocate(fixture.renderer.get()));
        return materials.back().get();
    }

    // Members are destroyed in reverse order, so the heap goes last and the log outlives the
    // manager and driver that write to it. Keep this order when adding members.
    zktest::tessel::SharedStringHeapScope heap;
    Log log;
    boost::intrusive_ptr<CListDriver> driver{new CListDriver(8, &log)};
    boost::intrusive_ptr<CSceneManager> manager{new CSceneManager(driver.get(), nullptr)};
    std::vector<boost::intrusive_ptr<video::CMaterial>> materials;
};

TEST_F(RenderListTest, ListsAreSortedBeforeTheyAreDrawn)
{
    struct SPart {
        const char* name;
        s32 layer;
        // -1: no material; otherwise the program id of its renderer.
        s32 program;
        // Transparent parts are placed at (x, 0, 0); the camera is at 0.
        f32 x;
        // Shifts the part's place in the distance order: with an offset of 10 the part at x = 2 is
        // drawn before the one at x = 3.
        f32 cameraOffset;
        u32 part;
    };
    struct SCase {
        const char* what;
        u32 pass;
        std::vector<SPart> parts;
        Log drawn;
    };
    // Parts are registered in the order listed. In the two cases that keep registration order,
    // layers 0 and 9 and parts 5 and 1 are chosen so that sorting by falling layer or by rising
    // part would swap them. In the camera offset case plain distance would give "far" first.
    const std::vector<SCase> cases = {
        {"solid layers descend",
         ESNRP_SOLID,
         {{"a", 0, -1, 0, 0, 0}, {"b", 2, -1, 0, 0, 0}, {"c", 1, -1, 0, 0, 0}},
         {"b 0", "c 0", "a 0"}},
        {"alpha test layers descend",
         ESNRP_ALPHA_TEST,
         {{"a", -1, -1, 0, 0, 0}, {"b", 3, -1, 0, 0, 0}},
         {"b 0", "a 0"}},
        {"far transparent part first",
         ESNRP_TRANSPARENT,
         {{"near", 0, -1, 2, 0, 0}, {"far", 0, -1, 3, 0, 0}},
         {"far 0", "near 0"}},
        {"camera offset moves the nearer part first",
         ESNRP_TRANSPARENT,
         {{"near", 0, -1, 2, 10, 0}, {"far", 0, -1, 3, 0, 0}},
         {"near 0", "far 0"}},
        {"transparent layer before distance",
         ESNRP_TRANSPARENT,
         {{"far", 0, -1, 3, 0, 0}, {"near", 1, -1, 2, 0, 0}},
         {"near 0", "far 0"}},
        {"null material first, then by program",
         ESNRP_SOLID,
         {{"nine", 0, 9, 0, 0, 0}, {"none", 0, -1, 0, 0, 0}, {"three", 0, 3, 0, 0, 0}},
         {"none 0", "three 0", "nine 0"}},
        {"shadow parts ascend",
         ESNRP_SHADOW,
         {{"a", 0, -1, 0, 0, 5}, {"b", 0, -1, 0, 0, 1}, {"c", 0, -1, 0, 0, 3}},
         {"b 1", "c 3", "a 5"}},
        {"first list keeps registration order",
         ESNRP_FIRST,
         {{"a", 0, -1, 0, 0, 5}, {"b", 9, -1, 0, 0, 1}},
         {"a 5", "b 1"}},
        {"sky boxes keep registration order",
         ESNRP_SKY_BOX,
         {{"a", 0, -1, 0, 0, 5}, {"b", 9, -1, 0, 0, 1}},
         {"a 5", "b 1"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SPart& p : c.parts) {
            // Nodes of earlier cases stay under the root, but do not disturb later ones: what is
            // drawn comes from the lists, not from the tree.
            CListNode* n = node(p.name);
            n->setRenderingLayer(p.layer);
            n->setCameraOffset(p.cameraOffset);
            const core::vector3df position(p.x, 0, 0);
            ASSERT_TRUE(manager->registerNodeForRendering(
                n, 0, p.program < 0 ? nullptr : material(static_cast<u16>(p.program)), p.part, c.pass, &position));
        }
        log.clear();
        // `true` empties the lists after drawing. The cases share one manager, so a list left
        // filled would leak into the next case.
        manager->renderLists(driver.get(), true);
        EXPECT_EQ(log, c.drawn);
        EXPECT_TRUE(manager->getRenderList(c.pass).empty());
    }
}

TEST_F(RenderListTest, MaterialListsAreOrderedByTheEntryComparisonAndEqualsKeepTheirRegistrationOrder)
{
    // Programs 3 and 5, three tints and two layers over 60 parts; parts of
    // one program and tint are drawn alike and go by their nodes' sort keys
    // (transparent ones by part among equal keys). The list's order must be
    // exactly what a stable sort by the entry comparison gives.
    std::vector<SRenderListEntry> entries;
    // The different moduli mix the sort criteria. For i = 13: sort key 1, program 5, tint 1, part
    // 91 % 11 = 3, no material because 13 % 13 is 0, layer 0 and distance 1.
    for (u32 i = 0; i < 60; ++i) {
        CListNode* n = node("n" + std::to_string(i));
        n->sortKey = static_cast<s32>(i % 4);
        // Each entry gets a material object of its own, so parts can count as alike only through
        // program and tint, not through a shared pointer.
        video::CMaterial* m = material(i % 2 == 0 ? 3 : 5);
        const f32 tint = static_cast<f32>(i % 3);
        m->setParameterVector4(0, 0, core::vector4df(tint, tint, tint, 1));
        SRenderListEntry entry;
        entry.node = n;
        entry.part = (i * 7) % 11;
        entry.material = i % 13 == 0 ? nullptr : m;
        entry.layer = static_cast<s32>(i % 5 == 0);
        entry.distance = static_cast<f32>(i % 6);
        entries.push_back(entry);
    }
    for (const u32 pass : {u32{ESNRP_SOLID}, u32{ESNRP_TRANSPARENT}}) {
        SCOPED_TRACE(pass);
        const bool transparent = pass == ESNRP_TRANSPARENT;
        // The reference order: higher layer first, then, for the transparent pass only, the
        // farther part, and last the entry comparison under test.
        const auto before = [transparent](const SRenderListEntry& a, const SRenderListEntry& b) {
            if (a.layer != b.layer) {
                return a.layer > b.layer;
            }
            if (transparent && a.distance != b.distance) {
                return a.distance > b.distance;
            }
            return isMaterialEntryBefore(a, b, transparent);
        };
        std::vector<SRenderListEntry> expected = entries;
        // stable_sort leaves equal entries in input order, so any tie that sortRenderList reorders
        // shows up as a mismatch below.
        std::stable_sort(expected.begin(), expected.end(), before);
        std::vector<SRenderListEntry> sorted = entries;
        sortRenderList(sorted, pass);
        ASSERT_EQ(sorted.size(), expected.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            // Each node occurs in one entry, so comparing nodes identifies the entry exactly, even
            // among ties.
            EXPECT_EQ(sorted[i].node, expected[i].node) << i;
            EXPECT_EQ(sorted[i].part, expected[i].part) << i;
        }
    }
}

TEST_F(RenderListTest, TheNearestLightsUpToTheDriverLimitAreDrawn)
{
    for (u16 limit : {8, 0}) {
        SCOPED_TRACE(limit);
        // The limit must come from the driver given to renderLists: the manager itself was built
        // with one of 8 lights, yet limit 0 has to draw none.
        boost::intrusive_ptr<CListDriver> limited(new CListDriver(limit, &log));
        // Registered farthest first: light i is at distance 10 - i.
        for (int i = 0; i < 10; ++i) {
            CListNode* light = node("light" + std::to_string(i));
            light->placeAt(core::vector3df(static_cast<f32>(10 - i), 0, 0));
            ASSERT_TRUE(manager->registerNodeForRendering(light, 0, nullptr, 0, ESNRP_LIGHT));
        }
        log.clear();
        manager->renderLists(limited.get(), true);
        Log expected;
        // Nearest first. With limit 8, i runs from 9 down to 2, which leaves out light0 and light1
        // at distances 10 and 9. With limit 0 the loop does not run and the log must be empty.
        for (int i = 9; i > 9 - limit; --i) {
            expected.push_back("light" + std::to_string(i) + " 0");
        }
        EXPECT_EQ(log, expected);
        manager->renderLists(driver.get(), true);
    }
}

TEST_F(RenderListTest, ShadowVolumesAreFollowedByTheStencilShadow)
{
    manager->setShadowColor(video::SColor(90, 0, 0, 0));
    // An empty list draws no stencil shadow.
    manager->renderLists(driver.get(), true);
    EXPECT_TRUE(log.empty());
    CListNode* volume = node("volume");
    manager->registerNodeForRendering(volume, 0, nullptr, 7, ESNRP_SHADOW_VOLUME);
    manager->renderLists(driver.get(), true);
    // One stencil shadow follows the volume, with the alpha of the colour set above and colour
    // writes on by then.
    EXPECT_EQ(log, (Log{"volume 7", "stencil shadow 90 colour on"}));
    EXPECT_EQ(driver->getClearValues().ColorMask[0], 1);
}

TEST_F(RenderListTest, ConsecutiveParticlePartsJoinWhenTheSecondAllowsIt)
{
    CListNode* first = node("first");
    CListNode* second = node("second");
    CListNode* other = node("other");
    // Both are particle systems but only the second is batchable, so the later part of a pair
    // decides whether they join.
    first->type = second->type = ESNT_PARTICLE_SYSTEM;
    second->batchable = true;
    const core::vector3df far(3, 0, 0), middle(2, 0, 0), near(1, 0, 0);
    manager->registerNodeForRendering(other, 0, nullptr, 0, ESNRP_TRANSPARENT, &near);
    manager->registerNodeForRendering(second, 0, nullptr, 2, ESNRP_TRANSPARENT, &middle);
    manager->registerNodeForRendering(first, 0, nullptr, 1, ESNRP_TRANSPARENT, &far);
    manager->renderLists(driver.get(), true);
    // Batch ends are all settled before anything is drawn. "first" is joined because "second"
    // follows it and allows it; "second" is last because "other" is no particle system, and
    // "other" gets no batch call at all. Registration ran near to far, so the drawing order comes
    // from sorting.
    EXPECT_EQ(log, (Log{"end first 1 joined", "end second 2 last", "first 1", "second 2", "other 0"}));
}

TEST_F(RenderListTest, KeptListsDrawAgainAndTheAlternateDrawingEmptiesThem)
{
    CListNode* a = node("a");
    CListNode* b = node("b");
    // Puts a before b in the solid list although b is registered first.
    a->setRenderingLayer(1);
    manager->registerNodeForRendering(b, 0, nullptr, 0, ESNRP_SOLID);
    manager->registerNodeForRendering(a, 0, nullptr, 0, ESNRP_SOLID);
    manager->registerNodeForRendering(a, 0, nullptr, 3, ESNRP_FIRST);
    manager->renderLists(driver.get(), false);
    EXPECT_EQ(manager->getRenderList(ESNRP_SOLID).size(), 2u);
    manager->renderLists(driver.get(), false);
    // Two equal rounds: `false` keeps the lists, and drawing them does not change their order.
    EXPECT_EQ(log, (Log{"a 3", "a 0", "b 0", "a 3", "a 0", "b 0"}));

    // The alternate drawing leaves out the first list.
    log.clear();
    manager->renderListsAlternate(driver.get());
    EXPECT_EQ(log, (Log{"alt a 0", "alt b 0"}));
    EXPECT_TRUE(manager->getRenderList(ESNRP_SOLID).empty());
    // A list that the alternate drawing leaves out is not emptied either, so its entry is still
    // waiting.
    EXPECT_EQ(manager->getRenderList(ESNRP_FIRST).size(), 1u);
    EXPECT_EQ(manager->getCurrentPass(), static_cast<u32>(ESNRP_NONE));
}

// Records what the manager asks of it; its camera is a plain camera node.
class CRecordingProjector final : public IShadowProjector {
public:
    CRecordingProjector(u32 kind, u32 faces, Log* log) : m_kind(kind), m_faces(faces), m_log(log) {}
    u32 getKind() const override { return m_kind; }
    u32 getFaceCount() const override { return m_faces; }
    void selectFace(u32 face) override { m_log->push_back("face " + std::to_string(face)); }
    void begin(video::IVideoDriver*) override { m_log->push_back("begin"); }
    void prepare(video::IVideoDriver*) override { m_log->push_back("prepare"); }
    void end(video::IVideoDriver*) override { m_log->push_back("end"); }
    ICameraSceneNode* getCamera() const override { return m_camera.get(); }
    // Differs from the clear colour the test gives the driver, so a colour that was not put back
    // would be seen.
    video::SColor getClearColor() const override { return video::SColor(1, 2, 3, 4); }

private:
    u32 m_kind;
    u32 m_faces;
    Log* m_log;
    boost::intrusive_ptr<CCameraSceneNode> m_camera{new CCameraSceneNode};
};

TEST_F(RenderListTest, ShadowReceiversAreDrawnOncePerProjectorFace)
{
    struct SCase {
        u32 kind;
        u32 faces;
        Log calls;
    };
    // Kinds 0 and 1 run begin to end once per face and select the face before prepare. Kind 2
    // begins and prepares once and loops over the faces inside. Kind 3 draws face 0 only, even
    // with 5 faces, and kind 4 gets no calls.
    const std::vector<SCase> cases = {
        {0, 2, {"begin", "face 0", "prepare", "r 0", "end", "begin", "face 1", "prepare", "r 0", "end"}},
        {1, 1, {"begin", "face 0", "prepare", "r 0", "end"}},
        {2, 2, {"begin", "prepare", "face 0", "r 0", "face 1", "r 0", "end"}},
        {3, 5, {"begin", "prepare", "face 0", "r 0", "end"}},
        {4, 1, {}},
    };
    const video::SColor clearColor(9, 9, 9, 9);
    driver->setClearColor(clearColor);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new scene per case, since projectors and undrawn receivers would otherwise carry over.
        boost::intrusive_ptr<CSceneManager> scene(new CSceneManager(driver.get(), nullptr));
        boost::intrusive_ptr<CCameraSceneNode> camera(new CCameraSceneNode);
        scene->setActiveCamera(camera.get());
        scene->drawInit(driver.get());
        boost::intrusive_ptr<CRecordingProjector> projector(new CRecordingProjector(c.kind, c.faces, &log));
        scene->addShadowProjector(projector.get());
        ListNodePtr receiver(new CListNode("r", &log));
        scene->getRootSceneNode()->addChild(receiver.get());
        // Without receivers the projectors are not even begun.
        log.clear();
        scene->drawShadowReceivers();
        EXPECT_TRUE(log.empty());

        scene->registerNodeForRendering(receiver.get(), 0, nullptr, 0, ESNRP_SHADOW_RECEIVER);
        scene->drawShadowReceivers();
        EXPECT_EQ(log, c.calls);
        // The projector brings its own camera and clear colour; the scene's camera and the
        // driver's colour must be back in place afterwards.
        EXPECT_EQ(scene->getActiveCamera().get(), camera.get());
        EXPECT_EQ(driver->getClearColor(), clearColor);
        // Kind 4 draws nothing and leaves its receivers in the list; kinds 0 to 3 empty it.
        EXPECT_EQ(scene->getRenderList(ESNRP_SHADOW_RECEIVER).empty(), c.kind <= 3);
    }
}

}  // namespace
}  // namespace tessel::scene
