#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/scene/ESceneNodeRenderPass.h"
#include "tessel/scene/ISceneCullingContext.h"
#include "tessel/scene/IShadowProjector.h"
#include "tessel/scene/SRenderListEntry.h"
#include "tessel/video/SColor.h"

namespace tessel::io {
class IFileSystem;
class IReadFile;
class IWriteFile;
class IXMLReader;
class IXMLWriter;
}  // namespace tessel::io
namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

class CCollisionManager;
class ICameraSceneNode;
class ISceneNode;
class ISceneNodeFactory;
class ISceneProcessor;
class ISceneUserDataSerializer;
class IShadowProjector;

// Something that gets one update call at the end of the next frame's
// update, then is dropped.
class IOneShotUpdatable : public virtual IReferenceCounted {
public:
    virtual void update(u32 flags, f32 deltaMs) = 0;
};

// The owner of one scene: the node tree under its root, the active camera,
// the render lists that nodes fill each frame, its processors and node
// factories. The game calls update and drawAll once per frame from the
// manager's own thread (the one that made it); every tree of every manager
// shares the process-wide scene-graph lock.
class CSceneManager : public io::IAttributeExchangingObject {
public:
    // The two services are only held for the host.
    CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem, ISceneProcessor* processor,
                  IReferenceCounted* firstService, IReferenceCounted* secondService);
    CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem, ISceneProcessor* processor);
    // With a new default processor.
    CSceneManager(video::IVideoDriver* driver, io::IFileSystem* fileSystem);
    ~CSceneManager() override;

    CSceneManager(const CSceneManager&) = delete;
    CSceneManager& operator=(const CSceneManager&) = delete;

    boost::intrusive_ptr<ISceneNode>& getRootSceneNode() { return m_rootSceneNode; }
    boost::intrusive_ptr<ICameraSceneNode>& getActiveCamera() { return m_activeCamera; }
    // Tells the processors when the camera changes.
    void setActiveCamera(ICameraSceneNode* camera);
    video::IVideoDriver* getVideoDriver() const { return m_driver.get(); }
    // The driver of the frame being drawn (drawInit sets it).
    video::IVideoDriver* getCurrentDriver() const { return m_currentDriver; }
    io::IFileSystem* getFileSystem() const { return m_fileSystem.get(); }
    CCollisionManager* getCollisionManager() const { return m_collisionManager.get(); }
    // The thread that made the manager; plain tree edits belong to it.
    u32 getOwnerThreadId() const { return m_ownerThread; }

    // --- Processors and factories ---
    void addSceneProcessor(ISceneProcessor* processor);
    const std::vector<boost::intrusive_ptr<ISceneProcessor>>& getSceneProcessors() const { return m_processors; }
    void addSceneNodeFactory(ISceneNodeFactory* factory);
    u32 getSceneNodeFactoryCount() const { return static_cast<u32>(m_factories.size()); }
    // A node made by the factories (last added first) under `parent` (the
    // root when null); null when no factory knows the type.
    boost::intrusive_ptr<ISceneNode> addSceneNode(const char* typeName, ISceneNode* parent = nullptr);

    // --- Searches from `start` (the root when null) ---
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromId(s32 id, ISceneNode* start = nullptr);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromUID(const char* uid, ISceneNode* start = nullptr);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromName(const char* name, ISceneNode* start = nullptr);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromType(u32 type, ISceneNode* start = nullptr);
    s32 getSceneNodesFromType(u32 type, std::vector<boost::intrusive_ptr<ISceneNode>>& out,
                              ISceneNode* start = nullptr);

    // --- Notifications from the nodes, passed on to every processor ---
    void onNodeChanged(ISceneNode* parent, ISceneNode* node);
    void onVisibilityChanged(ISceneNode* node);
    void onSceneManagerChanged(CSceneManager* manager, ISceneNode* node);

    // --- The frame ---
    // Animators and absolute transforms. An elapsed time of exactly
    // kReadTimer reads the engine timer instead (the delta then clamped to
    // 0..5000 ms).
    static constexpr f32 kReadTimer = -123456.0f;
    void update(f32 elapsedMs, bool postAnimateOnly = false);
    // Fans the root's children out as tasks of the update queue.
    void setThreadedUpdate(bool on) { m_threadedUpdate = on; }
    bool isThreadedUpdate() const { return m_threadedUpdate; }
    // The animate walk from `node` with the last frame delta.
    void animateSubtree(ISceneNode* node);
    // Runs queued update tasks and the calling thread's framework handlers
    // until neither has work; with `wait`, also until no worker runs one.
    void runPendingUpdateTasks(bool wait);
    void addOneShotUpdatable(IOneShotUpdatable* updatable);

    void drawAll(ISceneNode* start = nullptr, bool skipRegistration = false, bool clearLists = true);
    void drawAll(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes, bool skipRegistration = false,
                 bool clearLists = true);
    void drawInit(video::IVideoDriver* driver);
    void setupCamera();
    void registerSceneNodes(ISceneNode* start);
    void registerSceneNodes(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes);
    // Registration without culling or processors.
    void registerSceneNodeSubtree(ISceneNode* start);
    void registerSceneNodeSubtrees(std::vector<boost::intrusive_ptr<ISceneNode>>& nodes);
    // Draws the shadow-receiver list once per face of every shadow
    // projector, from the projector's camera.
    void drawShadowReceivers();
    // Sorts and draws the lists in their fixed order: first, camera, light
    // (cut to the driver's dynamic-light limit), solid, alpha test, sky
    // box, shadow volume (followed by the stencil shadow), shadow,
    // transparent. Without `clearLists` the lists stay for another draw.
    void renderLists(video::IVideoDriver* driver, bool clearLists);
    // The same without the first list, through each renderable's second
    // draw operation; lists are emptied.
    void renderListsAlternate(video::IVideoDriver* driver);
    void addShadowProjector(IShadowProjector* projector);
    u32 getShadowProjectorCount() const { return static_cast<u32>(m_shadowProjectors.size()); }

    // Puts one part of a node into the list of `pass`; false for a code
    // above ESNRP_FIRST and for a second entry of a node in the camera
    // pass. `position` (or the node's absolute position) sorts transparent
    // parts; a layer of kNodeLayer means the node's rendering layer.
    static constexpr s32 kNodeLayer = 0x7FFFFFFF;
    bool registerNodeForRendering(ISceneNode* node, u32 context, video::CMaterial* material, u32 part, u32 pass,
                                  const core::vector3df* position = nullptr, s32 layer = kNodeLayer);
    const std::vector<SRenderListEntry>& getRenderList(u32 pass) const;
    // The 64-bit key the lists sort materials by, for `technique` of
    // `material`: from most to least significant the pass-0 program id,
    // the texture hash, the render-state hash and the value hash (stale
    // hashes are brought up to date first); equal keys do not make equal
    // state (see areMaterialsDrawnAlike). 0 for no material.
    static u64 getMaterialSortKey(const video::CMaterial* material, u8 technique);
    // Whether draws with `a` and with `b` (each in its current technique)
    // run under the same driver state, so that they may share one draw:
    // equal keys and equal passes, render states and parameter values.
    static bool areMaterialsDrawnAlike(const video::CMaterial* a, const video::CMaterial* b);
    // The pass being drawn; ESNRP_NONE outside drawing.
    u32 getCurrentPass() const { return m_currentPass; }
    // While a list is drawn: the entry being drawn and the one after it
    // (node null after the last).
    struct SDrawnEntry {
        ISceneNode* node = nullptr;
        u32 part = 0;
        s32 layer = 0;
    };
    const SDrawnEntry& getCurrentEntry() const { return m_currentEntry; }
    const SDrawnEntry& getNextEntry() const { return m_nextEntry; }
    const core::vector3df& getCameraPosition() const { return m_cameraPosition; }
    void setTransparentAsSolid(bool on) { m_transparentAsSolid = on; }
    // Nodes removed from their parents after the next drawing.
    void addToRemovalQueue(ISceneNode* node);

    // Empties the tree (the root stays) and drops the shadow projectors.
    void clear();

    void setShadowColor(video::SColor color);
    video::SColor getShadowColor(u32 corner) const { return m_shadowColors[corner & 3]; }
    void setAmbientLight(const video::SColorf& color) { m_ambientLight = color; }
    const video::SColorf& getAmbientLight() const { return m_ambientLight; }

    // Statistics of the last frame, in the order nodes tested, culled,
    // post-animated, animated, looked at by registration.
    enum E_STATISTIC : u32 {
        ES_TESTED = 0,
        ES_CULLED = 1,
        ES_POST_ANIMATED = 2,
        ES_ANIMATED = 3,
        ES_VISITED = 4,
        ES_COUNT = 5,
    };
    u32 getStatistic(E_STATISTIC which) const { return which < ES_COUNT ? m_statistics[which] : 0; }
    u32 getFrameCounter() const { return m_frameCounter; }
    f32 getFrameDelta() const { return m_frameDelta; }
    f32 getSceneTime() const { return m_sceneTime; }

    // The culling pass's view of this manager.
    ISceneCullingContext& getCullingContext() { return m_cullingContext; }

    // --- Scene files (UTF-16 XML) ---
    // The tree under the root, debug objects left out; false when the file
    // cannot be made or no XML writer can be had for it.
    bool saveScene(const char* fileName, ISceneUserDataSerializer* serializer = nullptr);
    bool saveScene(io::IWriteFile* file, ISceneUserDataSerializer* serializer = nullptr);
    // Adds the file's nodes to the tree (it is not cleared first); false
    // when the file cannot be opened or parsed, or nests its nodes deeper
    // than kMaxSceneFileDepth (the nodes read before the fault stay).
    bool loadScene(const char* fileName, ISceneUserDataSerializer* serializer = nullptr);
    bool loadScene(io::IReadFile* file, ISceneUserDataSerializer* serializer = nullptr);
    // Each level of nesting is one call deep on the stack: a hostile file
    // must not be able to overflow it.
    static constexpr u32 kMaxSceneFileDepth = 256;

    // "Name" and "Id" of the root, and "AmbientLight".
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    class CCullingContext final : public ISceneCullingContext {
    public:
        explicit CCullingContext(CSceneManager& manager) : m_manager(manager) {}
        const SViewFrustum* getActiveViewFrustum() override;
        ISceneNode* getRootSceneNode() override;
        void registerRenderable(ISceneNode& node, u32 renderableIndex) override;

    private:
        CSceneManager& m_manager;
    };

    void updateThreaded(f32 delta);
    void processRemovalQueue();
    void sizeParticleBuffers();
    // `alternate` draws through renderRenderable instead of render.
    void drawList(std::vector<SRenderListEntry>& list, u32 pass, bool clearList, bool alternate = false);
    void renderListsImpl(video::IVideoDriver* driver, bool clearLists, bool alternate);
    void drawShadowVolumes(video::IVideoDriver* driver, bool clearLists, bool alternate);
    void markParticleRuns();
    void writeSceneNode(io::IXMLWriter* writer, ISceneNode* node, ISceneUserDataSerializer* serializer);
    // False once the nesting limit was passed.
    bool readSceneNode(io::IXMLReader* reader, ISceneNode* parent, ISceneUserDataSerializer* serializer, u32 depth);

    boost::intrusive_ptr<ISceneNode> m_rootSceneNode;
    CCullingContext m_cullingContext{*this};
    video::IVideoDriver* m_currentDriver;
    boost::intrusive_ptr<video::IVideoDriver> m_driver;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
    boost::intrusive_ptr<IReferenceCounted> m_firstService;
    boost::intrusive_ptr<IReferenceCounted> m_secondService;
    boost::intrusive_ptr<CCollisionManager> m_collisionManager;
    std::vector<boost::intrusive_ptr<ISceneProcessor>> m_processors;
    // One list per pass code; pass 3 has none (its parts go to 4, 5 or 9).
    std::vector<SRenderListEntry> m_renderLists[ESNRP_NONE];
    std::vector<boost::intrusive_ptr<IShadowProjector>> m_shadowProjectors;
    SDrawnEntry m_currentEntry;
    SDrawnEntry m_nextEntry;
    std::vector<boost::intrusive_ptr<IOneShotUpdatable>> m_oneShotUpdatables;
    std::vector<boost::intrusive_ptr<ISceneNode>> m_removalQueue;
    std::vector<boost::intrusive_ptr<ISceneNodeFactory>> m_factories;
    boost::intrusive_ptr<ICameraSceneNode> m_activeCamera;
    core::vector3df m_cameraPosition;
    video::SColor m_shadowColors[4];
    video::SColorf m_ambientLight{0.0f, 0.0f, 0.0f, 0.0f};
    u32 m_currentPass = ESNRP_NONE;
    f32 m_sceneTime;
    u32 m_frameCounter = 0;
    f32 m_frameDelta = 0.0f;
    u32 m_statistics[ES_COUNT] = {};
    bool m_transparentAsSolid = false;
    bool m_threadedUpdate = false;
    u32 m_ownerThread;
};

}  // namespace tessel::scene
