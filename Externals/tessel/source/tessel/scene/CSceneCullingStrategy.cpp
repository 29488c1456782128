/*
 * Walks the scene graph below a root, tests nodes against the camera's view frustum and hands the
 * visible renderables to the context. A node outside is skipped with its subtree, one fully inside
 * has its subtree registered without more tests, and one that intersects has its own renderables
 * and then its children tested. The counters in m_running are shared by the node tests and the
 * renderable tests of one pass, and are published when cull() ends. Every cull() starts them again
 * from zero.
 */
#include "tessel/scene/CSceneCullingStrategy.h"

#include "SCullingFrustum.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IRenderableVisitor.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SViewFrustum.h"
#include "tessel/scene/SceneGraphLock.h"

namespace tessel::scene {

namespace {

// Both flags are needed for a node (and its subtree) to take part.
constexpr u32 kPassFlags = ESNF_VISIBLE | ESNF_PARENT_VISIBLE;

bool takesPart(const ISceneNode& node)
{
    return (node.getFlags() & kPassFlags) == kPassFlags;
}

// Registers the visible renderables that are not culled.
class CCullingVisitor final : public IRenderableVisitor {
public:
    CCullingVisitor(CSceneCullingStrategy& strategy, ISceneCullingContext& context, const SViewFrustum& frustum)
        : m_strategy(strategy), m_context(context), m_frustum(frustum)
    {
    }

    void visit(ISceneNode& node, u32 index) override
    {
        // Visibility is asked first, so a hidden renderable costs no box test and does not show up
        // in the counters.
        if (node.isRenderableVisible(index) && m_strategy.cullRenderable(m_frustum, node, index) != ECR_OUTSIDE) {
            m_context.registerRenderable(node, index);
        }
    }

private:
    CSceneCullingStrategy& m_strategy;
    ISceneCullingContext& m_context;
    const SViewFrustum& m_frustum;
};

// Registers every visible renderable, untested.
class CRegisteringVisitor final : public IRenderableVisitor {
public:
    explicit CRegisteringVisitor(ISceneCullingContext& context) : m_context(context) {}

    void visit(ISceneNode& node, u32 index) override
    {
        if (node.isRenderableVisible(index)) {
            m_context.registerRenderable(node, index);
        }
    }

private:
    ISceneCullingContext& m_context;
};

}  // namespace

void CSceneCullingStrategy::cull(ISceneCullingContext& context, ISceneNode* root)
{
    m_running = SCounters();
    // A null root means the context's whole scene, also for a null entry in the list given to
    // cullAll().
    if (root == nullptr) {
        root = context.getRootSceneNode();
    }
    // Without a camera nothing can be seen: nothing is registered.
    const SViewFrustum* frustum = context.getActiveViewFrustum();
    if (root != nullptr && frustum != nullptr) {
        runPass(context, *frustum, *root);
    }
    setCounts(m_running.visited, m_running.tested, m_running.culled);
}

void CSceneCullingStrategy::cullAll(ISceneCullingContext& context, ISceneNode* const* roots, u32 rootCount)
{
    // Summed outside m_running because each cull() resets it and publishes only its own counts.
    // Roots that visit 10 and 4 nodes are reported as 14; an empty list reports zeros.
    SCounters sums;
    for (u32 i = 0; i < rootCount; ++i) {
        cull(context, roots[i]);
        sums.visited += getTraversedNodeCount();
        sums.tested += getCullingTestCount();
        sums.culled += getCulledNodeCount();
    }
    setCounts(sums.visited, sums.tested, sums.culled);
}

u32 CSceneCullingStrategy::registerNodeList(CSceneManager& manager, ISceneNode* const* starts, u32 count)
{
    cullAll(manager.getCullingContext(), starts, count);
    return getCulledNodeCount();
}

void CSceneCullingStrategy::registerSubtree(CSceneManager& manager, ISceneNode* start)
{
    cull(manager.getCullingContext(), start);
}

// The two fixed modes are answered without a box test and leave the counters alone.
E_CULLING_RESULT CSceneCullingStrategy::cullNode(const SViewFrustum& frustum, const ISceneNode& node)
{
    const E_CULLING_TYPE mode = node.getCullingMode();
    if (mode == EAC_OFF) {
        // Intersecting rather than inside: inside would register the whole subtree untested,
        // although only this node has culling turned off.
        return ECR_INTERSECTING;
    }
    if (mode == EAC_ALWAYS) {
        return ECR_OUTSIDE;
    }
    return cullBox(frustum, node.getTransformedBoundingBox(), mode);
}

E_CULLING_RESULT CSceneCullingStrategy::cullRenderable(const SViewFrustum& frustum, const ISceneNode& node,
                                                       u32 renderableIndex)
{
    const E_CULLING_TYPE mode = node.getRenderableCullingMode(renderableIndex);
    if (mode == EAC_OFF) {
        return ECR_INTERSECTING;
    }
    if (mode == EAC_ALWAYS) {
        return ECR_OUTSIDE;
    }
    core::aabbox3df box;
    // The box starts empty so that the node fills in a defined value.
    box.setEmpty();
    node.getRenderableTransformedBoundingBox(renderableIndex, box);
    return cullBox(frustum, box, mode);
}

// Gives the common frustum-box mode a shorter path through the frustum prepared once per pass;
// other modes go through cullNode(). This path bypasses cullBox(), so it has to keep the tested
// and culled counts itself.
E_CULLING_RESULT CSceneCullingStrategy::cullNodeInPass(const SCullingFrustum& prepared, const SViewFrustum& frustum,
                                                       const ISceneNode& node)
{
    const E_CULLING_TYPE mode = node.getCullingMode();
    if (mode != EAC_FRUSTUM_BOX) {
        return cullNode(frustum, node);
    }
    ++m_running.tested;
    const E_CULLING_RESULT result = prepared.testFrustumBox(node.getTransformedBoundingBox());
    m_running.culled += result == ECR_OUTSIDE;
    return result;
}

E_CULLING_RESULT CSceneCullingStrategy::cullBox(const SViewFrustum& frustum, const core::aabbox3df& box,
                                                E_CULLING_TYPE mode)
{
    // Renderables are counted here as well as nodes, so tested can exceed visited: one
    // intersecting node with one tested renderable adds 1 to visited and 2 to tested.
    ++m_running.tested;
    const E_CULLING_RESULT result = testCullingMode(frustum, box, mode);
    if (result == ECR_OUTSIDE) {
        ++m_running.culled;
    }
    return result;
}

void CSceneCullingStrategy::runPass(ISceneCullingContext& context, const SViewFrustum& frustum, ISceneNode& root)
{
    SSceneGraphReadLock lock;
    CCullingVisitor visitor(*this, context, frustum);
    const SCullingFrustum prepared(frustum);
    // Starts at the first child: the root itself is neither tested nor registered.
    ISceneNode* node = root.getFirstChild();
    while (node != nullptr) {
        ++m_running.visited;
        // A node that does not take part is treated as outside, which skips its subtree, but it is
        // not counted as culled.
        const E_CULLING_RESULT result = takesPart(*node) ? cullNodeInPass(prepared, frustum, *node) : ECR_OUTSIDE;
        if (result == ECR_INTERSECTING) {
            node->accept(visitor);
        } else if (result == ECR_INSIDE) {
            registerUntested(context, *node);
        }
        // Children are entered only below an intersecting node. Below an inside node they have
        // already been registered, and entering them would register them twice.
        node = ISceneNode::nextInPreOrder(node, result == ECR_INTERSECTING, &root);
    }
}

// Handles the subtree root as well as its descendants. Flags are still checked, so hidden branches
// are left out, but m_running is not touched: the nodes below the root are missing from the
// visited count.
void CSceneCullingStrategy::registerUntested(ISceneCullingContext& context, ISceneNode& subtreeRoot)
{
    CRegisteringVisitor visitor(context);
    ISceneNode* node = &subtreeRoot;
    while (node != nullptr) {
        const bool part = takesPart(*node);
        if (part) {
            node->accept(visitor);
        }
        node = ISceneNode::nextInPreOrder(node, part, &subtreeRoot);
    }
}

}  // namespace tessel::scene
