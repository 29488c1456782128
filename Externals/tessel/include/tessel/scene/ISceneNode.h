#pragma once

#include <string>
#include <vector>

#include <boost/intrusive/list.hpp>
#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/tessel_types.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/scene/IRenderable.h"
#include "zkf/core/Assert.h"

namespace tessel::video {
class CMaterial;
}

namespace tessel::scene {

class CSceneManager;
class IRenderableVisitor;
class ISceneNodeAnimator;
class ITriangleSelector;

// Culling modes, the lowest three bits of a node's flag word.
enum E_CULLING_TYPE : u32 {
    EAC_OFF = 0,             // not tested, partly visible
    EAC_BOX = 1,             // the frustum's box against the node's box
    EAC_FRUSTUM_BOX = 2,     // the frustum's box, then all six planes
    EAC_TESTED_VISIBLE = 3,  // tested and counted, always partly visible
    EAC_FRUSTUM_SIDES = 4,   // the frustum's box, then the far and side planes
    EAC_ALWAYS = 5,          // culled without a test
};

// The names stored files use for culling modes 0 to 4, closed by null.
extern const char* const kCullingTypeNames[6];

enum E_SCENE_NODE_FLAG : u32 {
    ESNF_CULLING_MASK = 0x7,
    ESNF_VISIBLE = 0x8,
    // Set while every ancestor is visible; kept up to date by setVisible and
    // addChild.
    ESNF_PARENT_VISIBLE = 0x10,
    // A relative part changed since the relative matrix was last built.
    ESNF_SCALE_CHANGED = 0x20,
    ESNF_ROTATION_CHANGED = 0x40,
    ESNF_POSITION_CHANGED = 0x80,
    // The absolute matrix must be recomputed. During an update walk it also
    // means "changed in this pass", which makes the children recompute
    // theirs; the walk clears it when it leaves the node.
    ESNF_ABSOLUTE_DIRTY = 0x100,
    // Left out of saved scenes, with its subtree.
    ESNF_DEBUG_OBJECT = 0x200,
    ESNF_BOX_DIRTY = 0x400,
    // getAbsolutePosition answers the centre of the transformed box.
    ESNF_BOUNDING_BOX_POSITION = 0x800,
    // onAnimate runs the animators and the transform walk visits the node.
    ESNF_UPDATE_ENABLED = 0x1000,
    // The animate and transform walks skip the node and its subtree while it
    // is not truly visible (unless forced).
    ESNF_SKIP_WHEN_HIDDEN = 0x2000,
    ESNF_SHADOW_RECEIVER = 0x4000,
    // Identity shortcuts: they spare the matrix products and copies.
    ESNF_RELATIVE_IDENTITY = 0x10000,
    ESNF_POSITION_ZERO = 0x20000,
    ESNF_ROTATION_IDENTITY = 0x40000,
    ESNF_SCALE_ONE = 0x80000,
    ESNF_ABSOLUTE_IDENTITY = 0x100000,

    ESNF_PARTS_CHANGED = ESNF_SCALE_CHANGED | ESNF_ROTATION_CHANGED | ESNF_POSITION_CHANGED,
    ESNF_PARTS_IDENTITY = ESNF_POSITION_ZERO | ESNF_ROTATION_IDENTITY | ESNF_SCALE_ONE,
    // Visible, parent visible, all parts changed, absolute dirty, update
    // enabled, skip when hidden, culling off.
    ESNF_CONSTRUCTION = 0x31F8,
};

// Four characters packed with the first in the lowest byte.
constexpr u32 makeSceneNodeType(char a, char b, char c, char d)
{
    return static_cast<u32>(static_cast<u8>(a)) | static_cast<u32>(static_cast<u8>(b)) << 8 |
           static_cast<u32>(static_cast<u8>(c)) << 16 | static_cast<u32>(static_cast<u8>(d)) << 24;
}
inline constexpr u32 ESNT_UNKNOWN = makeSceneNodeType('u', 'n', 'k', 'n');
// Matches every node in type searches; never a node's own type.
inline constexpr u32 ESNT_ANY = makeSceneNodeType('a', 'n', 'y', '_');
// Particle-system nodes: their transparent parts may be drawn in runs.
inline constexpr u32 ESNT_PARTICLE_SYSTEM = makeSceneNodeType('d', 'a', 'e', 'g');

// Bit of SAttributeReadWriteOptions::Flags: only the transform is exchanged.
inline constexpr u32 kAttributeTransformOnly = 0x10;
// A whole flags word of this value adds the editor attributes.
inline constexpr u32 kAttributeEditorFlags = 2;

using SceneNodeHook = boost::intrusive::list_base_hook<>;

// A node of the scene graph. A node holds one reference to each of its
// children, which sit in an intrusive list whose hook is part of the child;
// the parent pointer does not own. Child lists change only under the
// scene-graph lock held for writing, and are walked under it held for reading.
//
// The transform relative to the parent is kept as three parts (position,
// rotation, scale) and a matrix rebuilt from them lazily; the flag word
// records what changed and which parts are identity, so that the per-frame
// walks skip products and copies they do not need.
class ISceneNode : public IRenderable, public io::IAttributeExchangingObject, public SceneNodeHook {
public:
    using ChildList = boost::intrusive::list<ISceneNode, boost::intrusive::base_hook<SceneNodeHook>>;
    using AnimatorList = std::vector<boost::intrusive_ptr<ISceneNodeAnimator>>;

    // A child-list position whose advance reports a caller that does not
    // hold the scene-graph lock (and advances anyway).
    class ChildIterator {
    public:
        ChildIterator() = default;
        explicit ChildIterator(ChildList::iterator position) : m_position(position) {}

        ISceneNode& operator*() const { return *m_position; }
        ISceneNode* operator->() const { return &*m_position; }
        ChildIterator& operator++();
        bool operator==(const ChildIterator& other) const { return m_position == other.m_position; }

    private:
        ChildList::iterator m_position;
    };

    struct SChildRange {
        ChildIterator first;
        ChildIterator last;
        ChildIterator begin() const { return first; }
        ChildIterator end() const { return last; }
    };

    explicit ISceneNode(s32 id = -1, const core::vector3df& position = core::vector3df(0, 0, 0),
                        const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                        const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~ISceneNode() override;

    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // Detaches the animators before the node goes.
    void onPreDelete() override;

    // --- Drawing (IRenderable) ---
    void render(u32 /*part*/) override {}
    void renderRenderable(u32 part) override { m_renderable->render(part); }
    bool onRegisterSceneNode(u32 /*context*/) override { return true; }
    bool onRegisterRenderable(u32 context) override { return m_renderable->onRegisterSceneNode(context); }
    IRenderable* getRenderable() const { return m_renderable; }
    // Null gives drawing back to the node itself.
    void setRenderable(IRenderable* renderable) { m_renderable = renderable != nullptr ? renderable : this; }
    // Sort key of a part in the render lists; -1 for none.
    virtual s32 getRenderSortKey(u32 /*part*/) const { return -1; }
    // Whether a transparent part ends a run of batchable parts.
    virtual void setRenderBatchEnd(u32 /*part*/, bool /*last*/) {}
    // Whether a particle-system node's parts may join the run of the part
    // before them (its system's batching parameter).
    virtual bool isRenderBatchable() const { return false; }

    // Four characters, the first in the lowest byte.
    virtual u32 getType() const { return ESNT_UNKNOWN; }
    // In the node's own space.
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    // The local box transformed by the absolute matrix, cached until the
    // absolute matrix changes.
    virtual const core::aabbox3df& getTransformedBoundingBox() const;
    void getTransformedBoundingBox(u32 /*selector*/, core::aabbox3df& out) const { out = getTransformedBoundingBox(); }

    // Runs the animators when per-frame update is enabled; time in
    // milliseconds.
    virtual void onAnimate(f32 timeMs);
    // The whole-millisecond step of the landed animation traversal; by
    // default the same as the float form.
    virtual void onAnimate(u32 timeMs) { onAnimate(static_cast<f32>(timeMs)); }
    // A second pass over the animators after every node was animated.
    virtual void onAnimatePost(f32 timeMs);

    // Renderables: nodes that draw something hand each renderable index to
    // the visitor; the queries below answer per index. A plain node has none,
    // so the culling pass never registers it.
    virtual void accept(IRenderableVisitor& /*visitor*/) {}
    virtual bool isRenderableVisible(u32 /*index*/) const { return true; }
    virtual E_CULLING_TYPE getRenderableCullingMode(u32 index) const { return getAutomaticCulling(index); }
    // Grows `box` (empty on entry) by the renderable's transformed box.
    virtual void getRenderableTransformedBoundingBox(u32 index, core::aabbox3df& box) const;

    // --- Identity ---
    const std::string& getName() const { return m_name; }
    virtual void setName(const std::string& name) { m_name = name; }
    void setName(const char* name) { setName(std::string(name != nullptr ? name : "")); }
    virtual s32 getID() const { return m_id; }
    virtual void setID(s32 id) { m_id = id; }
    virtual const char* getUID() const { return ""; }
    virtual const char* getScopeID() const { return ""; }

    // --- Children ---
    ISceneNode* getParent() const { return m_parent; }
    CSceneManager* getSceneManager() const { return m_sceneManager; }

    // Plain edits: on the scene manager's thread once the node belongs to
    // one (another thread is reported, and the edit is made anyway).
    // addChild takes a reference to `child` and moves it here from its old
    // parent. It refuses null, the node itself and its own ancestors (a cycle
    // would make every walk endless).
    virtual bool addChild(ISceneNode* child) { return addChildImpl(child, false); }
    // Gives up the reference to a child of this node; false for any other.
    virtual bool removeChild(ISceneNode* child) { return removeChildImpl(child, false); }
    virtual void removeAll();
    // Detaches the node from its parent.
    virtual bool remove();
    // Forced edits skip the thread check: the caller vouches for the thread.
    virtual bool addChildForced(ISceneNode* child) { return addChildImpl(child, true); }
    virtual void removeAllForced();
    virtual bool removeForced();
    // Deferred edits may come from any thread: on the main thread they are
    // made at once (forced), elsewhere they are queued on the scene-edit
    // task queue and keep both nodes alive until they run.
    virtual void addChildDeferred(ISceneNode* child);
    virtual void removeAllDeferred();
    virtual void removeDeferred();

    // Advancing these checks the scene-graph lock.
    SChildRange getChildren();
    bool hasChildren() const { return !m_children.empty(); }
    // Unchecked neighbours for walks that already hold the lock.
    ISceneNode* getFirstChild();
    ISceneNode* getNextSibling();

    // The node after `node` in a pre-order walk of the subtree of
    // `subtreeRoot`, entering the children of `node` only when `descend` is
    // set; null after the last one. Needs no stack; the caller holds the
    // scene-graph lock.
    static ISceneNode* nextInPreOrder(ISceneNode* node, bool descend, const ISceneNode* subtreeRoot);

    // --- Searches over the subtree, the node itself first, pre-order ---
    // Names, UIDs and scope ids compare ignoring ASCII case; ESNT_ANY
    // matches every type.
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromName(const char* name);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromId(s32 id);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromUID(const char* uid);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromScopeID(const char* scopeId);
    boost::intrusive_ptr<ISceneNode> getSceneNodeFromType(u32 type);
    // Appends every match; answers the number of nodes looked at.
    s32 getSceneNodesFromType(u32 type, std::vector<boost::intrusive_ptr<ISceneNode>>& out);

    // --- Animators ---
    virtual void addAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimator(ISceneNodeAnimator* animator);
    virtual void removeAnimators();
    const AnimatorList& getAnimators() const { return m_animators; }

    // --- Materials, collision, attachment ---
    virtual video::CMaterial* getMaterial(u32 /*index*/) const { return nullptr; }
    virtual u32 getMaterialCount() const { return 0; }
    virtual void setTriangleSelector(ITriangleSelector* selector);
    ITriangleSelector* getTriangleSelector() const { return m_triangleSelector.get(); }
    // An opaque object kept for the owner; clones share it.
    void setAttachment(IReferenceCounted* attachment) { m_attachment = attachment; }
    IReferenceCounted* getAttachment() const { return m_attachment.get(); }

    // --- Flags and culling ---
    u32 getFlags() const { return m_flags; }
    E_CULLING_TYPE getCullingMode() const { return static_cast<E_CULLING_TYPE>(m_flags & ESNF_CULLING_MASK); }
    void setCullingMode(E_CULLING_TYPE mode)
    {
        m_flags = (m_flags & ~static_cast<u32>(ESNF_CULLING_MASK)) | (static_cast<u32>(mode) & ESNF_CULLING_MASK);
    }
    // The culling mode as node types see it; the selector is what accept
    // handed the visitor (0 for every engine node type).
    virtual void setAutomaticCulling(u32 /*selector*/, E_CULLING_TYPE mode) { setCullingMode(mode); }
    virtual E_CULLING_TYPE getAutomaticCulling(u32 /*selector*/) const { return getCullingMode(); }
    void setBoundingBoxPositioning(bool on) { setFlagBits(ESNF_BOUNDING_BOX_POSITION, on); }
    bool isDebugObject() const { return (m_flags & ESNF_DEBUG_OBJECT) != 0; }
    void setIsDebugObject(bool on) { setFlagBits(ESNF_DEBUG_OBJECT, on); }
    virtual void setIsShadowReceiver(bool /*on*/) {}
    virtual bool isShadowReceiver() const { return false; }
    // For the walks: sets or clears bits of the flag word directly.
    void setFlagBits(u32 bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }

    u32 getExtraFlags() const { return m_extraFlags; }
    void setExtraFlags(u32 flags) { m_extraFlags = flags; }
    // Bit `index` of the extra flags; an index of 32 or more is the caller's
    // mistake and answers false.
    bool testExtraFlag(u32 index) const
    {
        ZKF_ASSERT_MSG(index < 32, "extra flag %u of a 32-bit set", index);
        return index < 32 && ((m_extraFlags >> index) & 1u) != 0;
    }

    // --- Visibility ---
    // The node's own visible flag.
    bool isVisible() const { return (m_flags & ESNF_VISIBLE) != 0; }
    // Visible and every ancestor visible.
    bool isTrulyVisible() const
    {
        return (m_flags & (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) == (ESNF_VISIBLE | ESNF_PARENT_VISIBLE);
    }
    bool isTrulyVisible(u32 /*selector*/) const { return isTrulyVisible(); }
    // When the node's effective visibility changes, its descendants' parent
    // visible flags follow, and each descendant whose own state flips hears
    // of it (the node itself does not).
    virtual void setVisible(bool visible);
    virtual void onVisibilityChanged(bool /*trulyVisible*/) {}

    // --- Transform ---
    const core::vector3df& getPosition() const { return m_position; }
    virtual void setPosition(const core::vector3df& position);
    const core::quaternion& getRotation() const { return m_rotation; }
    virtual void setRotation(const core::quaternion& rotation);
    const core::vector3df& getScale() const { return m_scale; }
    virtual void setScale(const core::vector3df& scale);
    // False only when position, rotation and scale are all identity.
    bool hasRelativeTransform() const { return (m_flags & ESNF_PARTS_IDENTITY) != ESNF_PARTS_IDENTITY; }
    // Brought up to date first.
    const core::matrix4& getRelativeTransformation();
    // Takes the parts from `matrix` and keeps the matrix exactly as given.
    void setRelativeTransformation(const core::matrix4& matrix);

    const core::matrix4& getAbsoluteTransformation() const { return m_absoluteTransformation; }
    // Sets the absolute matrix and derives the relative parts from it and
    // the parent's absolute matrix; the children must recompute.
    void setAbsoluteTransformation(const core::matrix4& transformation);
    core::vector3df getAbsolutePosition() const;
    // Recomputes the absolute matrix when this node or its parent is marked
    // dirty; answers whether it did.
    virtual bool updateAbsolutePosition();
    // The transform walk over the subtree (`force` visits every node), or
    // this node alone, marking its children when its matrix changed.
    void updateAbsolutePositionRecursive(bool recursive, bool force);
    // Marks every direct child dirty, under the write lock.
    void markChildrenDirty();

    virtual void setCameraOffset(f32 offset) { m_cameraOffset = offset; }
    virtual f32 getCameraOffset() const { return m_cameraOffset; }
    virtual void setRenderingLayer(s32 layer) { m_renderingLayer = layer; }
    virtual s32 getRenderingLayer() const { return m_renderingLayer; }

    // --- Copies and attributes ---
    // A copy of the node and its subtree; null for node types that are not
    // copied (cameras).
    virtual boost::intrusive_ptr<ISceneNode> clone() { return nullptr; }
    // Copies this node's state from `source` into a freshly made copy:
    // transform, flags, selector, attachment, clones of the children and of
    // the animators. The scene manager stays unset.
    void cloneMembers(ISceneNode* source);

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // --- Scene manager ---
    // Gives this node and its subtree `manager`, then tells the manager's
    // processors.
    virtual void setSceneManager(CSceneManager* manager);
    // Cameras recompute their aspect ratio here.
    virtual void onSceneManagerChanged() {}

protected:
    virtual bool addChildImpl(ISceneNode* child, bool force);
    // For node types that make their absolute matrix themselves (camera
    // facing nodes): keeps `transformation` as it is, drops the identity
    // shortcut and marks the world box out of date.
    void storeAbsoluteTransformation(const core::matrix4& transformation)
    {
        m_absoluteTransformation = transformation;
        m_flags = (m_flags & ~static_cast<u32>(ESNF_ABSOLUTE_IDENTITY)) | ESNF_BOX_DIRTY;
    }
    // Stores the rotation alone, marking nothing: for nodes whose rotation
    // only reports where they face (cameras that follow a target).
    void setRotationQuietly(const core::quaternion& rotation) { m_rotation = rotation; }
    virtual bool removeChildImpl(ISceneNode* child, bool force);

private:
    // Brings the parent-visible flags of the descendants in line with this
    // node's effective visibility.
    void propagateParentVisible();
    void updateRelativeTransformation();
    void setSceneManagerRecursive(CSceneManager* manager);
    // Whether the calling thread may make a plain edit.
    bool checkEditThread() const;

    core::matrix4 m_absoluteTransformation;
    core::matrix4 m_relativeTransformation;
    core::vector3df m_position;
    core::quaternion m_rotation;
    core::vector3df m_scale;
    // Written by const getTransformedBoundingBox behind ESNF_BOX_DIRTY.
    mutable core::aabbox3df m_transformedBox;
    ISceneNode* m_parent = nullptr;
    ChildList m_children;
    AnimatorList m_animators;
    s32 m_id;
    CSceneManager* m_sceneManager = nullptr;
    IRenderable* m_renderable;
    boost::intrusive_ptr<ITriangleSelector> m_triangleSelector;
    // The culling word is written by const getTransformedBoundingBox too
    // (ESNF_BOX_DIRTY).
    mutable u32 m_flags = ESNF_CONSTRUCTION;
    boost::intrusive_ptr<IReferenceCounted> m_attachment;
    f32 m_cameraOffset = 0.0f;
    s32 m_renderingLayer = 0;
    u32 m_extraFlags = 0;
    std::string m_name;
};

}  // namespace tessel::scene
