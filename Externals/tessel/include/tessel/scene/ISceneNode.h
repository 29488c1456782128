#pragma once

#include <string>

#include <boost/intrusive/list.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

class IRenderableVisitor;

// Culling modes, the lowest three bits of a node's flag word.
enum E_CULLING_TYPE : u32 {
    EAC_OFF = 0,             // not tested, partly visible
    EAC_BOX = 1,             // the frustum's box against the node's box
    EAC_FRUSTUM_BOX = 2,     // the frustum's box, then all six planes
    EAC_TESTED_VISIBLE = 3,  // tested and counted, always partly visible
    EAC_FRUSTUM_SIDES = 4,   // the frustum's box, then the far and side planes
    EAC_ALWAYS = 5,          // culled without a test
};

enum E_SCENE_NODE_FLAG : u32 {
    ESNF_CULLING_MASK = 0x7,
    ESNF_VISIBLE = 0x8,
    // Set while every ancestor is visible; kept up to date by setVisible and
    // addChild.
    ESNF_PARENT_VISIBLE = 0x10,
    // getAbsolutePosition answers the centre of the transformed box.
    ESNF_BOUNDING_BOX_POSITION = 0x800,
};

using SceneNodeHook = boost::intrusive::list_base_hook<>;

// A node of the scene graph. A node holds one reference to each of its
// children, which sit in an intrusive list whose hook is part of the child;
// the parent pointer does not own. Child lists change only under the
// scene-graph lock held for writing, and are walked under it held for reading.
class ISceneNode : public IReferenceCounted, public SceneNodeHook {
public:
    using ChildList = boost::intrusive::list<ISceneNode, boost::intrusive::base_hook<SceneNodeHook>>;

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

    ISceneNode();
    ~ISceneNode() override;

    ISceneNode(const ISceneNode&) = delete;
    ISceneNode& operator=(const ISceneNode&) = delete;

    // Four characters, the first in the lowest byte.
    virtual u32 getType() const = 0;
    // In the node's own space.
    virtual const core::aabbox3df& getBoundingBox() const = 0;
    virtual core::aabbox3df getTransformedBoundingBox() const;
    virtual void onAnimate(u32 /*timeMs*/) {}

    // Renderables: nodes that draw something hand each renderable index to
    // the visitor; the queries below answer per index. A plain node has none.
    virtual void accept(IRenderableVisitor& /*visitor*/) {}
    virtual bool isRenderableVisible(u32 /*index*/) const { return true; }
    virtual E_CULLING_TYPE getRenderableCullingMode(u32 /*index*/) const { return getCullingMode(); }
    // Grows `box` (empty on entry) by the renderable's transformed box.
    virtual void getRenderableTransformedBoundingBox(u32 index, core::aabbox3df& box) const;

    ISceneNode* getParent() const { return m_parent; }

    // Takes a reference to `child` and moves it here from its old parent.
    // Refuses null, the node itself and its own ancestors (a cycle would
    // make every walk endless).
    bool addChild(ISceneNode* child);
    // Gives up the reference to a child of this node; false for any other.
    bool removeChild(ISceneNode* child);
    void removeAll();
    // Detaches the node from its parent.
    bool remove();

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

    u32 getFlags() const { return m_flags; }
    E_CULLING_TYPE getCullingMode() const { return static_cast<E_CULLING_TYPE>(m_flags & ESNF_CULLING_MASK); }
    void setCullingMode(E_CULLING_TYPE mode)
    {
        m_flags = (m_flags & ~static_cast<u32>(ESNF_CULLING_MASK)) | (static_cast<u32>(mode) & ESNF_CULLING_MASK);
    }
    void setBoundingBoxPositioning(bool on) { setFlagBits(ESNF_BOUNDING_BOX_POSITION, on); }

    u32 getExtraFlags() const { return m_extraFlags; }
    void setExtraFlags(u32 flags) { m_extraFlags = flags; }
    // Bit `index` of the extra flags; an index of 32 or more is the caller's
    // mistake and answers false.
    bool testExtraFlag(u32 index) const
    {
        ZKF_ASSERT_MSG(index < 32, "extra flag %u of a 32-bit set", index);
        return index < 32 && ((m_extraFlags >> index) & 1u) != 0;
    }

    // The node's own visible flag.
    bool isVisible() const { return (m_flags & ESNF_VISIBLE) != 0; }
    // Visible and every ancestor visible.
    bool isTrulyVisible() const
    {
        return (m_flags & (ESNF_VISIBLE | ESNF_PARENT_VISIBLE)) == (ESNF_VISIBLE | ESNF_PARENT_VISIBLE);
    }
    // When the node's effective visibility changes, its descendants' parent
    // visible flags follow.
    void setVisible(bool visible);

    const std::string& getName() const { return m_name; }
    void setName(const char* name) { m_name = name != nullptr ? name : ""; }

    const core::matrix4& getAbsoluteTransformation() const { return m_absoluteTransformation; }
    void setAbsoluteTransformation(const core::matrix4& transformation) { m_absoluteTransformation = transformation; }
    core::vector3df getAbsolutePosition() const;

private:
    void setFlagBits(u32 bits, bool on) { m_flags = on ? (m_flags | bits) : (m_flags & ~bits); }
    // Brings the parent-visible flags of the descendants in line with this
    // node's effective visibility.
    void propagateParentVisible();

    ISceneNode* m_parent = nullptr;
    ChildList m_children;
    u32 m_flags = ESNF_VISIBLE | ESNF_PARENT_VISIBLE | static_cast<u32>(EAC_BOX);
    u32 m_extraFlags = 0;
    std::string m_name;
    core::matrix4 m_absoluteTransformation;
};

}  // namespace tessel::scene
