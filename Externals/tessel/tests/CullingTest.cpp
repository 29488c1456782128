/*
 * Checks the culling decisions for single boxes and then whole passes over small scene graphs.
 * Test nodes carry freely chosen boxes and modes, and a recording context supplies the frustum and
 * root and notes what the strategy registers. The expected names and counters show how a pass
 * walks: an outside node drops its subtree, an inside one registers its subtree untested, and one
 * across has its renderables and children tested in turn. A last comparison feeds awkward and
 * random boxes to both the pass and the plain mode test, which must agree.
 */
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CSceneCullingStrategy.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SViewFrustum.h"
#include "tessel/scene/SceneCulling.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tessel::scene {
namespace {

using core::aabbox3df;

// The cube [-1, 1]^3 with outward planes; near (plane 1) faces -z.
SViewFrustum unitFrustum()
{
    // Points with a positive plane value are outside: for the far plane z 1.5 gives 1.5 - 1 = 0.5.
    // The bounding box matches the planes here; tests that need the two to differ replace it.
    SViewFrustum frustum;
    frustum.planes[SViewFrustum::VF_FAR_PLANE] = core::plane3df(0, 0, 1, -1);
    frustum.planes[SViewFrustum::VF_NEAR_PLANE] = core::plane3df(0, 0, -1, -1);
    frustum.planes[SViewFrustum::VF_LEFT_PLANE] = core::plane3df(-1, 0, 0, -1);
    frustum.planes[SViewFrustum::VF_RIGHT_PLANE] = core::plane3df(1, 0, 0, -1);
    frustum.planes[SViewFrustum::VF_BOTTOM_PLANE] = core::plane3df(0, -1, 0, -1);
    frustum.planes[SViewFrustum::VF_TOP_PLANE] = core::plane3df(0, 1, 0, -1);
    frustum.boundingBox = aabbox3df(-1, -1, -1, 1, 1, 1);
    return frustum;
}

aabbox3df emptyBox()
{
    aabbox3df box;
    box.setEmpty();
    return box;
}

struct SModeCase {
    const char* what;
    aabbox3df box;
    E_CULLING_TYPE mode;
    E_CULLING_RESULT expected;
};

TEST(Culling, BoxTestsPerMode)
{
    // A frustum box larger than the planes, so that box and plane tests differ.
    SViewFrustum frustum = unitFrustum();
    // Boxes between 1 and 3 units out are now inside the frustum box but behind a plane, which
    // tells the modes apart.
    frustum.boundingBox = aabbox3df(-3, -3, -3, 3, 3, 3);
    // The frustum box is checked first and can reject by itself; the planes then decide. Box mode
    // stops at the frustum box, so a box at 2 to 2.5 counts as inside although it is behind three
    // planes. Touching at x 3 still overlaps. The modes that don't test give a fixed answer
    // wherever the box lies: "off" is far outside yet intersecting, "always" is in the middle yet
    // outside.
    const SModeCase cases[] = {
        {"inside all planes", {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, EAC_FRUSTUM_BOX, ECR_INSIDE},
        {"behind the far plane only", {-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 2.5f}, EAC_FRUSTUM_BOX, ECR_OUTSIDE},
        {"behind one plane, across others", {-5, -5, 1.5f, 5, 5, 2.5f}, EAC_FRUSTUM_BOX, ECR_OUTSIDE},
        {"across the right plane", {0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f}, EAC_FRUSTUM_BOX, ECR_INTERSECTING},
        {"outside the frustum box", {4, 4, 4, 5, 5, 5}, EAC_FRUSTUM_BOX, ECR_OUTSIDE},
        {"across the near plane", {-0.5f, -0.5f, -1.5f, 0.5f, 0.5f, 0.5f}, EAC_FRUSTUM_BOX, ECR_INTERSECTING},
        // The sides test leaves near, top and bottom out.
        {"sides: across the near plane", {-0.5f, -0.5f, -1.5f, 0.5f, 0.5f, 0.5f}, EAC_FRUSTUM_SIDES, ECR_INSIDE},
        {"sides: above the top plane", {-0.5f, 1.5f, -0.5f, 0.5f, 2.5f, 0.5f}, EAC_FRUSTUM_SIDES, ECR_INSIDE},
        {"sides: behind the left plane", {-2.5f, -0.5f, -0.5f, -1.5f, 0.5f, 0.5f}, EAC_FRUSTUM_SIDES, ECR_OUTSIDE},
        {"sides: outside the frustum box", {4, 4, 4, 5, 5, 5}, EAC_FRUSTUM_SIDES, ECR_OUTSIDE},
        {"box: inside the frustum box", {2, 2, 2, 2.5f, 2.5f, 2.5f}, EAC_BOX, ECR_INSIDE},
        {"box: overlapping", {2, 2, 2, 4, 4, 4}, EAC_BOX, ECR_INTERSECTING},
        {"box: touching", {3, -1, -1, 4, 1, 1}, EAC_BOX, ECR_INTERSECTING},
        {"box: apart", {3.5f, -1, -1, 4, 1, 1}, EAC_BOX, ECR_OUTSIDE},
        {"empty box in box mode", emptyBox(), EAC_BOX, ECR_INSIDE},
        {"empty box in frustum mode", emptyBox(), EAC_FRUSTUM_BOX, ECR_OUTSIDE},
        {"off", {10, 10, 10, 11, 11, 11}, EAC_OFF, ECR_INTERSECTING},
        {"tested but visible", {10, 10, 10, 11, 11, 11}, EAC_TESTED_VISIBLE, ECR_INTERSECTING},
        {"always", {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}, EAC_ALWAYS, ECR_OUTSIDE},
        {"unused mode 6", {10, 10, 10, 11, 11, 11}, static_cast<E_CULLING_TYPE>(6), ECR_INTERSECTING},
    };
    for (const SModeCase& c : cases) {
        EXPECT_EQ(testCullingMode(frustum, c.box, c.mode), c.expected) << c.what;
    }
}

// A node with `renderables` renderables, each with its own mode and box.
class CCullNode final : public ISceneNode {
public:
    // Renderable 0 is made here, visible and inside the unit frustum whatever the node's own box.
    // A node placed outside can thus still hold something that would pass its own test.
    CCullNode(const char* name, const aabbox3df& box, E_CULLING_TYPE mode) : m_box(box)
    {
        setName(name);
        setCullingMode(mode);
        addRenderable(aabbox3df(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), EAC_FRUSTUM_BOX, true);
    }
    void addRenderable(const aabbox3df& box, E_CULLING_TYPE mode, bool visible)
    {
        SRenderable renderable;
        renderable.box = box;
        renderable.mode = mode;
        renderable.visible = visible;
        m_renderables.push_back(renderable);
    }
    // Packs the four letters with the first in the lowest byte.
    u32 getType() const override { return 'c' | 'u' << 8 | 'l' << 16 | 'l' << 24; }
    const aabbox3df& getBoundingBox() const override { return m_box; }
    void accept(IRenderableVisitor& visitor) override
    {
        // Visits hidden renderables too; leaving them out is up to the visitor's side, through
        // isRenderableVisible.
        for (u32 i = 0; i < m_renderables.size(); ++i) {
            visitor.visit(*this, i);
        }
    }
    bool isRenderableVisible(u32 index) const override { return m_renderables[index].visible; }
    E_CULLING_TYPE getRenderableCullingMode(u32 index) const override { return m_renderables[index].mode; }
    void getRenderableTransformedBoundingBox(u32 index, aabbox3df& box) const override
    {
        // Grows the caller's box instead of replacing it, so the caller must pass an empty one to
        // get this renderable's box alone. The box goes out untransformed, which holds as long as
        // the test nodes stay unmoved.
        box.addInternalBox(m_renderables[index].box);
    }

    struct SRenderable {
        aabbox3df box;
        E_CULLING_TYPE mode = EAC_OFF;
        bool visible = true;
    };
    // Public so that tests can change a renderable's box or mode after the node is built.
    std::vector<SRenderable> m_renderables;

private:
    aabbox3df m_box;
};

using NodePtr = boost::intrusive_ptr<CCullNode>;

// Stands between the strategy and the tests: it answers the pass's questions and writes down the
// registrations in the order they come.
class CRecordingContext final : public ISceneCullingContext {
public:
    // A null frustum is how the context reports that there is no camera.
    const SViewFrustum* getActiveViewFrustum() override { return hasCamera ? &frustum : nullptr; }
    ISceneNode* getRootSceneNode() override { return root.get(); }
    void registerRenderable(ISceneNode& node, u32 index) override
    {
        // Entries read as name and index, so the first renderable of "inside" becomes "inside#0".
        std::string entry = node.getName();
        entry += '#';
        entry += std::to_string(index);
        registered.push_back(entry);
    }

    SViewFrustum frustum = unitFrustum();
    bool hasCamera = true;
    // The root only holds the tree together: passes start with its children, and it appears
    // neither in the list nor in the counters.
    NodePtr root{new CCullNode("root", aabbox3df(), EAC_OFF)};
    std::vector<std::string> registered;
};

const aabbox3df kInside(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
// Reaches over the right plane, from x 0.5 to 1.5, and lies within all the others.
const aabbox3df kAcross(0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f);
const aabbox3df kOutside(5, 5, 5, 6, 6, 6);

// The parent and the returned pointer both hold the node, so a test can go on changing it while it
// sits in the tree.
NodePtr add(ISceneNode* parent, const char* name, const aabbox3df& box, E_CULLING_TYPE mode = EAC_FRUSTUM_BOX)
{
    NodePtr node(new CCullNode(name, box, mode));
    parent->addChild(node.get());
    return node;
}

TEST(Culling, CountersOfSingleDecisions)
{
    const SViewFrustum frustum = unitFrustum();
    boost::intrusive_ptr<CSceneCullingStrategy> strategy(new CSceneCullingStrategy);
    CRecordingContext context;
    // The first pass is run without a camera, so it visits nothing and serves only to reset the
    // counts.
    context.hasCamera = false;

    NodePtr always(new CCullNode("always", kInside, EAC_ALWAYS));
    NodePtr off(new CCullNode("off", kOutside, EAC_OFF));
    NodePtr tested(new CCullNode("tested", kOutside, EAC_TESTED_VISIBLE));
    NodePtr outside(new CCullNode("outside", kOutside, EAC_FRUSTUM_BOX));
    strategy->cull(context);  // starts the counts of a pass at zero
    EXPECT_EQ(strategy->cullNode(frustum, *always), ECR_OUTSIDE);
    EXPECT_EQ(strategy->cullNode(frustum, *off), ECR_INTERSECTING);
    EXPECT_EQ(strategy->cullNode(frustum, *tested), ECR_INTERSECTING);
    EXPECT_EQ(strategy->cullNode(frustum, *outside), ECR_OUTSIDE);
    // A renderable is judged by its own mode and box, not by its node's. The node lies outside,
    // but its renderable's box fits in the frustum box, so box mode finds it inside.
    outside->m_renderables[0].mode = EAC_ALWAYS;
    EXPECT_EQ(strategy->cullRenderable(frustum, *outside, 0), ECR_OUTSIDE);
    outside->m_renderables[0].mode = EAC_BOX;
    EXPECT_EQ(strategy->cullRenderable(frustum, *outside, 0), ECR_INSIDE);

    // Only the tested decisions were counted; the next pass reports them.
    context.hasCamera = true;
    // Zero roots means there is nothing to walk, and the decisions made one by one above must not
    // show up in `tested`.
    strategy->cullAll(context, nullptr, 0);
    EXPECT_EQ(strategy->getCounters().tested, 0u);
}

TEST(Culling, PassSkipsOutsideSubtreesAndRegistersInsideOnesWhole)
{
    CRecordingContext context;
    ISceneNode* root = context.root.get();
    // inside { inChild { inGrandchild }, hiddenChild { underHidden } }
    NodePtr inside = add(root, "inside", kInside);
    // Placed outside on purpose: it is still registered in the full pass, because a node inside
    // the frustum vouches for its whole subtree.
    NodePtr inChild = add(inside.get(), "inChild", kOutside);
    NodePtr inGrandchild = add(inChild.get(), "inGrandchild", kOutside);
    NodePtr hiddenChild = add(inside.get(), "hiddenChild", kInside);
    NodePtr underHidden = add(hiddenChild.get(), "underHidden", kInside);
    hiddenChild->setVisible(false);
    // outside { outChild }
    NodePtr outside = add(root, "outside", kOutside);
    // Would pass on its own, but its parent is outside and the pass never gets to it.
    NodePtr outChild = add(outside.get(), "outChild", kInside);
    // across { acrossChild, acrossOut }, with a second renderable that is culled
    // and a third that is hidden.
    NodePtr across = add(root, "across", kAcross);
    // Indices count from the renderable made by the constructor, so this is across#1 and the
    // hidden one after it across#2. Only the first is culled by a test; the hidden one isn't
    // tested at all.
    across->addRenderable(kOutside, EAC_FRUSTUM_BOX, true);
    across->addRenderable(kInside, EAC_FRUSTUM_BOX, false);
    NodePtr acrossChild = add(across.get(), "acrossChild", kAcross);
    NodePtr acrossOut = add(across.get(), "acrossOut", kOutside);
    // never { neverChild }: culled untested.
    NodePtr never = add(root, "never", kInside, EAC_ALWAYS);
    NodePtr neverChild = add(never.get(), "neverChild", kInside);
    // hidden { hiddenUnder }: skipped for its flags, but reached.
    NodePtr hidden = add(root, "hidden", kInside);
    NodePtr hiddenUnder = add(hidden.get(), "hiddenUnder", kInside);
    hidden->setVisible(false);

    boost::intrusive_ptr<CSceneCullingStrategy> strategy(new CSceneCullingStrategy);
    strategy->cull(context);

    // Parents come before their children and siblings keep the order in which they were added, so
    // the comparison covers order as well as content.
    EXPECT_EQ(context.registered,
              (std::vector<std::string>{"inside#0", "inChild#0", "inGrandchild#0", "across#0", "acrossChild#0"}));
    // Reached: inside, outside, across, acrossChild, acrossOut, never, hidden.
    EXPECT_EQ(strategy->getCounters().visited, 7u);
    // Node tests: inside, outside, across, acrossChild, acrossOut; renderable
    // tests: across's first two, acrossChild's one.
    EXPECT_EQ(strategy->getCounters().tested, 8u);
    // outside, acrossOut, across's second renderable.
    EXPECT_EQ(strategy->getCounters().culled, 3u);
    // The pass must have let go of any scene graph lock it took.
    EXPECT_FALSE(isSceneGraphLocked());

    // A pass from a given root; then the sums over two roots.
    context.registered.clear();
    // A given root is only a starting point: its children are tested but it is not registered
    // itself, so across#0 is missing this time.
    strategy->cull(context, across.get());
    EXPECT_EQ(context.registered, (std::vector<std::string>{"acrossChild#0"}));
    EXPECT_EQ(strategy->getCounters().visited, 2u);

    // Under inside: inChild (tested, culled) and hiddenChild (reached only).
    ISceneNode* roots[] = {across.get(), inside.get()};
    // The counters add up over both roots. Under `across`, two nodes and one renderable are tested
    // and one node is culled. Under `inside`, inChild now has to pass its own test and fails it,
    // since the pass no longer comes through its parent.
    strategy->cullAll(context, roots, 2);
    EXPECT_EQ(strategy->getCounters().visited, 2u + 2u);
    EXPECT_EQ(strategy->getCounters().tested, 3u + 1u);
    EXPECT_EQ(strategy->getCounters().culled, 1u + 1u);
}

// The pass decides each node exactly as the mode's own test does, for plain,
// touching, empty, infinite, signed-zero and not-a-number boxes and for a
// spread of random ones. A node's renderable lies outside, so a node found
// inside is registered whole and one found across is not registered at all.
TEST(Culling, PassDecidesLikeTheModeTest)
{
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    std::vector<aabbox3df> boxes = {
        kInside,
        kAcross,
        kOutside,
        emptyBox(),
        {1, -1, -1, 2, 1, 1},
        {-1, -1, -1, 1, 1, 1},
        {-0.0f, -0.0f, -0.0f, 0.0f, 0.0f, 0.0f},
        {-inf, -inf, -inf, inf, inf, inf},
        {-inf, -0.5f, -0.5f, -0.9f, 0.5f, 0.5f},
        {nan, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f},
        {-0.5f, -0.5f, -0.5f, 0.5f, nan, 0.5f},
        {nan, nan, nan, nan, nan, nan},
    };
    // The fixed seed keeps the same generator sequence for every run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<f32> position(-2.5f, 2.5f);
    std::uniform_real_distribution<f32> size(0.0f, 1.5f);
    for (int i = 0; i < 400; ++i) {
        const f32 x = position(rng), y = position(rng), z = position(rng);
        // Sizes are never negative, so each random box has its minimum below or at its maximum.
        // The order in which the three sizes are drawn is up to the compiler, which does no harm
        // because the expected results come from the same boxes.
        boxes.emplace_back(x, y, z, x + size(rng), y + size(rng), z + size(rng));
    }
    // Planes leaning inwards, a frustum box that differs from them, normals
    // with negative zeros; then one with a not-a-number normal component.
    SViewFrustum leaning = unitFrustum();
    // The leaning normals keep unit length: 0.8 * 0.8 + 0.6 * 0.6 = 1.
    leaning.planes[SViewFrustum::VF_LEFT_PLANE] = core::plane3df(-0.8f, 0, -0.6f, -1);
    leaning.planes[SViewFrustum::VF_TOP_PLANE] = core::plane3df(0, 0.6f, 0.8f, -1);
    leaning.planes[SViewFrustum::VF_BOTTOM_PLANE] = core::plane3df(-0.0f, -1, -0.0f, -1);
    leaning.boundingBox = aabbox3df(-1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f);
    SViewFrustum broken = leaning;
    broken.planes[SViewFrustum::VF_RIGHT_PLANE] = core::plane3df(nan, 0, 0, -1);
    constexpr E_CULLING_TYPE kModes[] = {EAC_FRUSTUM_BOX, EAC_FRUSTUM_SIDES, EAC_BOX};
    for (int run = 0; run < 6; ++run) {
        // Runs 0 to 2 take the leaning frustum through the three modes and runs 3 to 5 the broken
        // one: run 4 is the broken frustum with the sides test.
        const E_CULLING_TYPE mode = kModes[run % 3];
        CRecordingContext context;
        context.frustum = run < 3 ? leaning : broken;
        std::vector<NodePtr> nodes;
        std::vector<std::string> expected;
        u32 culled = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            const std::string name = std::to_string(i);
            nodes.push_back(add(context.root.get(), name.c_str(), boxes[i], mode));
            // At 5 to 6 on each axis it is beyond the frustum box of 1.5, so its own test culls it
            // in every run. Only a node found inside, whose renderables go untested, can get it
            // registered.
            nodes.back()->m_renderables[0].box = kOutside;
            // The pass tests the box in world space (an infinite box turns into
            // not-a-number there).
            switch (testCullingMode(context.frustum, nodes.back()->getTransformedBoundingBox(), mode)) {
            case ECR_INSIDE:
                expected.push_back(name + "#0");
                break;
            case ECR_OUTSIDE:
            case ECR_INTERSECTING:
                // One cull either way: an outside node ends there, and a node across passes on to
                // its single renderable, which is culled.
                ++culled;  // the node itself, or its renderable
                break;
            }
        }
        boost::intrusive_ptr<CSceneCullingStrategy> strategy(new CSceneCullingStrategy);
        strategy->cull(context);
        EXPECT_EQ(context.registered, expected) << "run " << run;
        EXPECT_EQ(strategy->getCounters().culled, culled) << "run " << run;
        // The nodes are all direct children of the root, so each is reached exactly once whatever
        // its result.
        EXPECT_EQ(strategy->getCounters().visited, u32(boxes.size()));
    }
}

TEST(Culling, WithoutACameraNothingIsRegistered)
{
    CRecordingContext context;
    context.hasCamera = false;
    // Would be registered if there were a camera, so the empty list comes from the null frustum
    // and not from the box.
    NodePtr node = add(context.root.get(), "node", kInside);
    boost::intrusive_ptr<CSceneCullingStrategy> strategy(new CSceneCullingStrategy);
    strategy->cull(context);
    EXPECT_TRUE(context.registered.empty());
    // The pass must stop before it reaches a single node, not merely register nothing.
    EXPECT_EQ(strategy->getCounters().visited, 0u);
}

}  // namespace
}  // namespace tessel::scene
