/*
 * Owns the scene tree and drives each frame: update() advances time and animates nodes, and
 * drawAll() sets up the camera, collects what is to be drawn and renders the lists. Scene
 * processors do the animating and the collecting; the manager animates by itself only when none of
 * them handles the update. Nodes come back through registerNodeForRendering(), which picks a list
 * and computes the sort values from the camera position, so the camera has to be set up before
 * registration. Counters gathered along the way last until drawInit() clears them.
 */
#include "tessel/scene/CSceneManager.h"

#include <algorithm>

#include "tessel/collada/ps/CParticleSystemBufferManager.h"
#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/io/IAttributes.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CDefaultSceneNodeFactory.h"
#include "tessel/scene/CDefaultSceneProcessor.h"
#include "tessel/scene/CSceneManagerRootNode.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNodeFactory.h"
#include "tessel/scene/ISceneProcessor.h"
#include "tessel/scene/SCameraFrustum.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/scene/SceneTaskQueues.h"
#include "tessel/scene/SceneWalkVisitors.h"
#include "tessel/scene/walkSubtree.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/Clock.h"
#include "zkf/core/ProfilerScope.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadRegistry.h"
#include "zkf/mem/EphemeralTypedAllocator.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskGroupScope.h"
#include "zkf/task/TaskManager.h"

namespace tessel::scene {

namespace {

// After a long pause the animation advances by at most five seconds instead of jumping over the
// whole gap.
constexpr f32 kMaxTimerDeltaMs = 5000.0f;
// How long the update wait helps the texture queue before it looks at its
// own tasks again.
constexpr u64 kTextureHelpMicroseconds = 5;

zkf::debugger::ProfilerCategory& sceneCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE);
}

// One root child's subtree, animated on whichever thread runs the task.
class CUpdateSubtreeRunnable final : public zkf::Runnable {
public:
    // Holds a plain pointer, so the node must outlive the task. updateThreaded() sees to that by
    // waiting for its tasks while holding the read lock.
    CUpdateSubtreeRunnable(ISceneNode* node, f32 delta) : m_node(node), m_delta(delta) {}
    void Run() override
    {
        SAnimateVisitor visitor{m_delta, false};
        walkSubtree(m_node, visitor);
    }

private:
    ISceneNode* m_node;
    f32 m_delta;
};

// Registration without culling: truly visible nodes, entering those whose
// registration asks for it.
struct SRegisterSubtreeVisitor {
    static constexpr bool kClearsDirty = false;
    bool visit(ISceneNode& node) const { return node.isTrulyVisible() && node.onRegisterRenderable(0); }
    bool isDone() const { return false; }
};

}  // namespace

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem, ISceneProcessor* processor,
                             IReferenceCounted* firstService, IReferenceCounted* secondService)
    : m_currentDriver(driver),
      m_driver(driver),
      m_fileSystem(fileSystem),
      m_firstService(firstService),
      m_secondService(secondService),
      m_sceneTime(static_cast<f32>(os::Timer::getTime())),
      m_ownerThread(zkf::Thread::GetCurrentThreadId())
{
    if (processor != nullptr) {
        m_processors.emplace_back(processor);
    }
    if (driver != nullptr) {
        // Read, changed and written back, so the other clear values keep what the driver had.
        video::SClearValues values = driver->getClearValues();
        values.ClearStencil = 127;
        driver->setClearValues(values);
    }
    m_rootSceneNode = new CSceneManagerRootNode(this);
    m_collisionManager = new CCollisionManager(this, driver);
    // First in the list and therefore the last one asked, since addSceneNode() goes through the
    // factories backwards.
    m_factories.emplace_back(new CDefaultSceneNodeFactory(this, fileSystem));
    setShadowColor(video::SColor(150, 0, 0, 0));
}

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem, ISceneProcessor* processor)
    : CSceneManager(driver, fileSystem, processor, nullptr, nullptr)
{
}

CSceneManager::CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem)
    : CSceneManager(driver, fileSystem, boost::intrusive_ptr<ISceneProcessor>(new CDefaultSceneProcessor).get())
{
}

CSceneManager::~CSceneManager()
{
    // Comes first, while the tree is still whole, since the queued nodes have to be detached from
    // their parents.
    processRemovalQueue();
    m_collisionManager = nullptr;
    m_firstService = nullptr;
    m_secondService = nullptr;
    m_activeCamera = nullptr;
    m_factories.clear();
    // The tree is emptied before the root is released, so nodes that are still referenced
    // elsewhere do not stay attached to it.
    m_rootSceneNode->removeAllForced();
    m_rootSceneNode = nullptr;
    m_driver = nullptr;
}

// A null camera is accepted; registerSceneNodes() then collects nothing. Setting the current
// camera again notifies nobody.
void CSceneManager::setActiveCamera(ICameraSceneNode* camera)
{
    if (camera == m_activeCamera.get()) {
        return;
    }
    // Stored before the loop, so processors that ask the manager already see the new camera.
    m_activeCamera = camera;
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->onActiveCameraChanged(*this);
    }
}

void CSceneManager::addSceneProcessor(ISceneProcessor* processor)
{
    if (processor != nullptr) {
        m_processors.emplace_back(processor);
    }
}

void CSceneManager::addSceneNodeFactory(ISceneNodeFactory* factory)
{
    if (factory != nullptr) {
        m_factories.emplace_back(factory);
    }
}

boost::intrusive_ptr<ISceneNode> CSceneManager::addSceneNode(const char* typeName, ISceneNode* parent)
{
    if (typeName == nullptr) {
        return nullptr;
    }
    if (parent == nullptr) {
        parent = m_rootSceneNode.get();
    }
    // The factory added last is asked first and can thus take over a type name that an earlier one
    // also knows. The first non-null node wins, and null comes back if no factory knows the name.
    for (auto it = m_factories.rbegin(); it != m_factories.rend(); ++it) {
        if (boost::intrusive_ptr<ISceneNode> node = (*it)->addSceneNode(typeName, parent)) {
            return node;
        }
    }
    return nullptr;
}

// Like the other lookups below, it searches from the root when start is null.
boost::intrusive_ptr<ISceneNode> CSceneManager::getSceneNodeFromId(s32 id, ISceneNode* start)
{
    return (start != nullptr ? start : m_rootSceneNode.get())->getSceneNodeFromId(id);
}

boost::intrusive_ptr<ISceneNode> CSceneManager::getSceneNodeFromUID(const char* uid, ISceneNode* start)
{
    return (start != nullptr ? start : m_rootSceneNode.get())->getSceneNodeFromUID(uid);
}

boost::intrusive_ptr<ISceneNode> CSceneManager::getSceneNodeFromName(const char* name, ISceneNode* start)
{
    return (start != nullptr ? start : m_rootSceneNode.get())->getSceneNodeFromName(name);
}

boost::intrusive_ptr<ISceneNode> CSceneManager::getSceneNodeFromType(u32 type, ISceneNode* start)
{
    return (start != nullptr ? start : m_rootSceneNode.get())->getSceneNodeFromType(type);
}

s32 CSceneManager::getSceneNodesFromType(u32 type, std::vector<boost::intrusive_ptr<ISceneNode>>& out,
                                         ISceneNode* start)
{
    return (start != nullptr ? start : m_rootSceneNode.get())->getSceneNodesFromType(type, out);
}

void CSceneManager::onNodeChanged(ISceneNode* parent, ISceneNode* node)
{
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->onNodeChanged(parent, node);
    }
}

void CSceneManager::onVisibilityChanged(ISceneNode* node)
{
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->onVisibilityChanged(node);
    }
}

void CSceneManager::onSceneManagerChanged(CSceneManager* manager, ISceneNode* node)
{
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->onSceneManagerChanged(manager, node);
    }
}

// Advances the scene by elapsedMs, or by the time since the last update if kReadTimer is passed.
// One-shot updatables run at the end, after the nodes have been animated.
void CSceneManager::update(f32 elapsedMs, bool postAnimateOnly)
{
    ++m_frameCounter;
    f32 delta = elapsedMs;
    if (elapsedMs == kReadTimer) {
        const f32 now = static_cast<f32>(os::Timer::getTime());
        // The lower bound covers a clock that went backwards. With m_sceneTime at 4000 and the
        // timer at 12000, the delta is 5000 but the scene time still becomes 12000, so the lost
        // time is not made up later.
        delta = std::clamp(now - m_sceneTime, 0.0f, kMaxTimerDeltaMs);
        m_sceneTime = now;
    } else {
        m_sceneTime += elapsedMs;
    }
    // Kept for animateSubtree() and for sizeParticleBuffers(), which run outside the update.
    m_frameDelta = delta;

    bool handled = false;
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        // All processors are called, even after one has reported that it handled the update. One
        // success is enough to skip the walk below, which would animate the nodes a second time.
        if (processor->update(*this, postAnimateOnly)) {
            handled = true;
            m_statistics[postAnimateOnly ? ES_POST_ANIMATED : ES_ANIMATED] += processor->getUpdatedCount();
        }
    }
    if (!handled) {
        if (postAnimateOnly) {
            // This visitor takes the absolute scene time, whereas SAnimateVisitor takes the delta.
            SAnimatePostVisitor visitor{m_sceneTime};
            m_statistics[ES_POST_ANIMATED] += static_cast<u32>(walkSubtree(m_rootSceneNode.get(), visitor));
        } else if (m_threadedUpdate) {
            updateThreaded(delta);
        } else {
            SAnimateVisitor visitor{delta, false};
            m_statistics[ES_ANIMATED] += static_cast<u32>(walkSubtree(m_rootSceneNode.get(), visitor));
        }
    }

    std::vector<boost::intrusive_ptr<IOneShotUpdatable>> updatables;
    // Swapped out before the calls, so an updatable may add itself or others again: the additions
    // go to the emptied member list and run in the next update, and this loop's vector does not
    // change under it.
    updatables.swap(m_oneShotUpdatables);
    for (const boost::intrusive_ptr<IOneShotUpdatable>& updatable : updatables) {
        updatable->update(0, delta);
    }
}

// Animates the root's children in parallel and returns once the task group is no longer busy. The
// read lock is held throughout, because the tasks follow the links of the graph.
void CSceneManager::updateThreaded(f32 delta)
{
    zkf::TaskGroupScope group;
    group.Push();
    SSceneGraphReadLock lock;
    zkf::TaskManager& updates = getSceneUpdateTaskManager();
    updates.WakeAllWorkers();
    // One task per root child: subtrees of different children are animated
    // concurrently, so their animators must leave other subtrees alone.
    for (ISceneNode* child = m_rootSceneNode->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
        zkf::Runnable* runnable = zkf::EphemeralNew<CUpdateSubtreeRunnable>(child, delta);
        zkf::Task* task = runnable != nullptr ? new zkf::Task(runnable, true) : nullptr;
        if (task == nullptr) {
            // No ephemeral memory left: this subtree is animated here.
            zkf::EphemeralDelete(runnable);
            SAnimateVisitor visitor{delta, false};
            walkSubtree(child, visitor);
            continue;
        }
        updates.PostTask(task, false);
    }
    updates.WakeAllWorkers();
    group.Pop();

    zkf::debugger::ProfilerScope wait("[Tessel] updateTaskGroup::Wait", nullptr, sceneCategory());
    zkf::TaskManager& textures = getTextureLoadingTaskManager();
    // The waiting thread helps out instead of sleeping. It runs texture tasks for about five
    // microseconds, looking at the clock after each one, so a long task can overrun. If time ran
    // out it checks the group again first; otherwise it drains the update tasks and yields.
    while (group.IsBusy()) {
        const u64 start = zkf::GetMicroseconds();
        bool timedOut = false;
        while (textures.RunOneTask()) {
            if (zkf::GetMicroseconds() - start >= kTextureHelpMicroseconds) {
                timedOut = true;
                break;
            }
        }
        if (timedOut) {
            continue;
        }
        while (updates.RunOneTask()) {}
        zkf::Thread::Yield();
    }
    // The root is not visited, but its children have seen its mark.
    m_rootSceneNode->setFlagBits(ESNF_ABSOLUTE_DIRTY, false);
}

// Applies the delta of the latest update to one subtree, so that it moves in step with the rest of
// the scene.
void CSceneManager::animateSubtree(ISceneNode* node)
{
    SAnimateVisitor visitor{m_frameDelta, false};
    walkSubtree(node, visitor);
}

// Runs queued update tasks on the calling thread. With wait false it returns after a round that
// found nothing to do; with wait true it goes on until the manager reports no more work.
void CSceneManager::runPendingUpdateTasks(bool wait)
{
    zkf::TaskManager& updates = getSceneUpdateTaskManager();
    zkf::ThreadRegistry* registry = zkf::ThreadRegistry::GetInstance();
    for (;;) {
        bool worked = false;
        while (updates.RunOneTask()) {
            worked = true;
        }
        if (registry != nullptr && registry->UpdateHandlers()) {
            worked = true;
        }
        // A finished task or handler may have queued more, so both sources are looked at again
        // before giving up.
        if (worked) {
            continue;
        }
        if (!wait || !updates.HasWork()) {
            return;
        }
        zkf::Thread::Yield();
    }
}

void CSceneManager::addOneShotUpdatable(IOneShotUpdatable* updatable)
{
    if (updatable != nullptr) {
        m_oneShotUpdatables.emplace_back(updatable);
    }
}

// The order is fixed: drawInit() selects the driver and clears the counters, setupCamera()
// supplies the position for the sort distances, and only then are nodes registered. With
// skipRegistration the lists and the camera position stay as they were.
void CSceneManager::drawAll(ISceneNode* start, bool skipRegistration, bool clearLists)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::drawAll", nullptr, sceneCategory());
    SSceneGraphReadLock lock;
    drawInit(m_driver.get());
    if (!skipRegistration) {
        setupCamera();
        registerSceneNodes(start);
    }
    drawShadowReceivers();
    renderLists(m_currentDriver, clearLists);
    m_currentPass = ESNRP_NONE;
}

void CSceneManager::drawAll(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes, bool skipRegistration,
                            bool clearLists)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::drawAll SSceneNodeArray&", nullptr, sceneCategory());
    SSceneGraphReadLock lock;
    // Keeps the driver already in use, whereas the overload above goes back to m_driver.
    drawInit(m_currentDriver);
    if (!skipRegistration) {
        setupCamera();
        registerSceneNodes(nodes);
    }
    drawShadowReceivers();
    renderLists(m_currentDriver, clearLists);
    m_currentPass = ESNRP_NONE;
}

void CSceneManager::drawInit(video::IVideoDriver* driver)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::drawInit", nullptr, sceneCategory());
    m_currentDriver = driver;
    // Also clears the animation counts that update() added, so they must be read before drawing
    // starts.
    std::fill(std::begin(m_statistics), std::end(m_statistics), 0u);
}

void CSceneManager::setupCamera()
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::setupCamera", nullptr, sceneCategory());
    // Without a camera, distances are measured from the origin instead of from the last camera's
    // position.
    m_cameraPosition = core::vector3df(0, 0, 0);
    if (!m_activeCamera) {
        return;
    }
    // The camera registers itself here, ahead of any walk. If a walk reaches it again,
    // registerNodeForRendering() turns down the second camera entry.
    m_activeCamera->onRegisterRenderable(0);
    m_cameraPosition = m_activeCamera->getAbsolutePosition();
}

void CSceneManager::registerSceneNodes(ISceneNode* start)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::registerSceneNodes", nullptr, sceneCategory());
    // Without a camera the lists get no entries and the particle buffers are not sized either.
    if (!m_activeCamera) {
        return;
    }
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->registerSceneNodes(*this, start);
        m_statistics[ES_VISITED] += processor->getVisitedCount();
        m_statistics[ES_TESTED] += processor->getTestedCount();
        m_statistics[ES_CULLED] += processor->getCulledCount();
    }
    sizeParticleBuffers();
}

void CSceneManager::registerSceneNodes(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes)
{
    if (!m_activeCamera) {
        return;
    }
    // Processors take an array of plain pointers. The references in nodes keep the nodes alive
    // during the calls.
    std::vector<ISceneNode*> starts;
    starts.reserve(nodes.size());
    for (const boost::intrusive_ptr<ISceneNode>& node : nodes) {
        starts.push_back(node.get());
    }
    for (const boost::intrusive_ptr<ISceneProcessor>& processor : m_processors) {
        processor->registerSceneNodes(*this, starts.data(), static_cast<u32>(starts.size()));
        m_statistics[ES_VISITED] += processor->getVisitedCount();
        m_statistics[ES_TESTED] += processor->getTestedCount();
        m_statistics[ES_CULLED] += processor->getCulledCount();
    }
    sizeParticleBuffers();
}

// Walks the graph directly, without processors, culling or the need for an active camera. It adds
// nothing to the visited, tested and culled counts.
void CSceneManager::registerSceneNodeSubtree(ISceneNode* start)
{
    SRegisterSubtreeVisitor visitor;
    walkSubtree(start != nullptr ? start : m_rootSceneNode.get(), visitor);
    sizeParticleBuffers();
}

void CSceneManager::registerSceneNodeSubtrees(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes)
{
    for (const boost::intrusive_ptr<ISceneNode>& node : nodes) {
        registerSceneNodeSubtree(node.get());
    }
}

void CSceneManager::sizeParticleBuffers()
{
    // Before the driver has measured a frame rate (and on the null driver)
    // the last update's delta stands in: 1000 / 0 would be infinite.
    const u32 framesPerSecond = m_currentDriver != nullptr ? m_currentDriver->getFPS() : 0;
    // 50 frames a second give 20 milliseconds.
    const f32 frameMs = framesPerSecond >= 1 ? 1000.0f / static_cast<f32>(framesPerSecond) : m_frameDelta;
    collada::ps::CParticleSystemBufferManager::getInstance().update(frameMs);
}

// Resolves the pass, fills in the sort values which that pass uses and appends the entry. Returns
// false without adding anything for a null node, a pass above ESNRP_FIRST or a camera that is
// already listed. The entry stores plain node and material pointers, so both must stay alive while
// the lists are in use.
bool CSceneManager::registerNodeForRendering(ISceneNode* node, u32 /*context*/, video::CMaterial* material, u32 part,
                                             u32 pass, const core::vector3df* position, s32 layer)
{
    if (pass > ESNRP_FIRST || node == nullptr) {
        return false;
    }
    if (pass == ESNRP_CAMERA) {
        // Only the camera pass is checked for duplicates. In the other passes a node may appear
        // several times, for example once for each of its parts.
        std::vector<SRenderListEntry>& cameras = m_renderLists[ESNRP_CAMERA];
        for (const SRenderListEntry& entry : cameras) {
            if (entry.node == node) {
                return false;
            }
        }
    }
    if (pass == ESNRP_AUTOMATIC) {
        // Alpha-tested parts go with the solid ones until materials tell
        // their first pass's alpha test.
        pass = material != nullptr && material->isBlendEnabled() ? ESNRP_TRANSPARENT : ESNRP_SOLID;
    }
    // Comes after the automatic choice, so that it also catches parts which were only just found
    // to be transparent.
    if (pass == ESNRP_TRANSPARENT && m_transparentAsSolid) {
        pass = ESNRP_SOLID;
    }
    SRenderListEntry entry;
    entry.node = node;
    entry.part = part;
    entry.material = material;
    if (pass == ESNRP_TRANSPARENT) {
        // kNodeLayer is the marker for using the node's own layer. The layer argument counts only
        // for transparent entries; solid and light entries take the node's layer.
        entry.layer = layer == kNodeLayer ? node->getRenderingLayer() : layer;
        const core::vector3df where = position != nullptr ? *position : node->getAbsolutePosition();
        // The distance is squared and the offset is added to the square: a node at (3, 4, 0) seen
        // from the origin with an offset of 10 gets 35, not 15.
        entry.distance = node->getCameraOffset() + where.getDistanceFromSQ(m_cameraPosition);
    } else if (pass == ESNRP_SOLID || pass == ESNRP_ALPHA_TEST) {
        entry.layer = node->getRenderingLayer();
    } else if (pass == ESNRP_LIGHT) {
        const core::vector3df where = node->getAbsolutePosition();
        const core::aabbox3df& box = node->getBoundingBox();
        const f64 dx = static_cast<f64>(where.X) - m_cameraPosition.X;
        const f64 dy = static_cast<f64>(where.Y) - m_cameraPosition.Y;
        const f64 dz = static_cast<f64>(where.Z) - m_cameraPosition.Z;
        const f64 ex = static_cast<f64>(box.MaxEdge.X) - box.MinEdge.X;
        const f64 ey = static_cast<f64>(box.MaxEdge.Y) - box.MinEdge.Y;
        const f64 ez = static_cast<f64>(box.MaxEdge.Z) - box.MinEdge.Z;
        // Squared distance to the camera minus half the squared box diagonal, so of two lights
        // equally far away the larger one gets the smaller key. At distance 10 a box with edges of
        // 2 gives 100 - 6 = 94, and one with edges of 20 gives 100 - 600 = -500. In f64 even a box
        // at the limits of f32 can be squared without overflow.
        entry.key = dx * dx + dy * dy + dz * dz - 0.5 * (ex * ex + ey * ey + ez * ez);
        entry.layer = node->getRenderingLayer();
    }
    m_renderLists[pass].push_back(entry);
    return true;
}

const std::vector<SRenderListEntry>& CSceneManager::getRenderList(u32 pass) const
{
    // An invalid pass gets the automatic list. Registration never adds to that one, since
    // automatic entries are moved to the solid or transparent list first.
    return m_renderLists[pass < ESNRP_NONE ? pass : ESNRP_AUTOMATIC];
}

// Postpones the removal, so a node can be given up while a walk is still using its links. The
// queue holds a reference until then.
void CSceneManager::addToRemovalQueue(ISceneNode* node)
{
    if (node != nullptr) {
        m_removalQueue.emplace_back(node);
    }
}

void CSceneManager::processRemovalQueue()
{
    std::vector<boost::intrusive_ptr<ISceneNode>> queue;
    // Removing a node may queue others. They go into the emptied member queue and wait for the
    // next call, so the loop's own vector does not change.
    queue.swap(m_removalQueue);
    for (const boost::intrusive_ptr<ISceneNode>& node : queue) {
        node->remove();
    }
}

// Empties the tree but keeps the root. The active camera and the nodes in the removal queue are
// still referenced afterwards.
void CSceneManager::clear()
{
    m_rootSceneNode->removeAllForced();
    m_shadowProjectors.clear();
}

void CSceneManager::setShadowColor(video::SColor color)
{
    std::fill(std::begin(m_shadowColors), std::end(m_shadowColors), color);
}

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/) const
{
    if (out == nullptr) {
        return;
    }
    out->addString("Name", m_rootSceneNode->getName().c_str());
    out->addInt("Id", m_rootSceneNode->getID());
    out->addColorf("AmbientLight", m_ambientLight);
}

// Reads the three values that serializeAttributes() writes and puts the rest of the root back to
// fixed defaults: identity transform, visible, not culled, no debug object.
void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* /*options*/)
{
    if (in == nullptr) {
        return;
    }
    ISceneNode* root = m_rootSceneNode.get();
    root->setName(in->getString("Name"));
    root->setID(in->getInt("Id"));
    m_ambientLight = in->getColorf("AmbientLight");
    root->setPosition(core::vector3df(0, 0, 0));
    root->setRotation(core::quaternion(0, 0, 0, 1));
    root->setScale(core::vector3df(1, 1, 1));
    root->setVisible(true);
    root->setCullingMode(EAC_OFF);
    root->setIsDebugObject(false);
    // Comes last, because the absolute positions depend on the transform that was just reset.
    root->updateAbsolutePositionRecursive(false, false);
}

// Null without an active camera, which makes the culling pass register nothing. Otherwise the
// frustum belongs to the camera and is valid only as long as the camera is.
const SViewFrustum* CSceneManager::CCullingContext::getActiveViewFrustum()
{
    ICameraSceneNode* camera = m_manager.m_activeCamera.get();
    return camera != nullptr ? &camera->getViewFrustum() : nullptr;
}

ISceneNode* CSceneManager::CCullingContext::getRootSceneNode()
{
    return m_manager.m_rootSceneNode.get();
}

// The frame's registration asks the renderable for what it draws now; a
// node's own onRegisterRenderable (every level of a level-of-detail node,
// say) serves registerSceneNodeSubtree only.
void CSceneManager::CCullingContext::registerRenderable(ISceneNode& node, u32 renderableIndex)
{
    node.getRenderable()->onRegisterSceneNode(renderableIndex);
}

}  // namespace tessel::scene
